#pragma once

#include <QString>
#include <QStringList>

#include <memory>

namespace br {

// Reader and writer of one settings file in the private-profile format
// ("[Section]" lines and "Key=Value" lines, CR LF; a lone LF or
// a lone CR ends a line too, and NUL bytes at the end of the file are no
// line). Section and key names match without regard to case; blanks around
// names and values are dropped; the first of two equal keys (or sections)
// counts; lines starting with ";" are comments. A missing file reads as a
// file without sections.
// The file is read as its owner's editor wrote it, decided for the whole
// file: UTF-8 when it starts with the byte order mark or is valid UTF-8 with
// bytes beyond ASCII, Windows-1252 otherwise. A file holding a byte neither
// reads (one of the five Windows-1252 leaves undefined, or a file marked
// UTF-8 that is not) reads as no file, and the reason names the file and
// the line (Unreadable()). A write keeps the file's coding and its mark; a
// new file, or one of ASCII only, is written in Windows-1252.
// No operation throws: each reports false and leaves the reason in
// LastErrorDescription(), which keeps the last failure until the next one.
class INIClass
{
    struct Index; // what the reads need of the file

public:
    // Size of ReadValue's buffer in characters: a longer value arrives cut to
    // one character less than this.
    static constexpr int TillValueBufferSize = 1024;
    static constexpr int ServerValueBufferSize = 255;
    // ReadSection and Enum_SectionNames fill a buffer of this many characters
    // with "key=value\0" (or "name\0") entries and a closing "\0". Entries
    // are taken whole while their total stays within the size less two; the
    // rest of the section is left out, as a too-small buffer cuts it.
    static constexpr int SectionBufferSize = 32767;

    explicit INIClass(int valueBufferSize = TillValueBufferSize);

    // The size of ReadValue's buffer this object was made with.
    int ValueBufferSize() const { return m_valueBufferSize; }

    QString FileName() const;
    // No test is made of the path; "\" separates folders as "/" does.
    void setFileName(const QString &New_FileName);
    QString LastErrorDescription() const;
    // errno of the failing file operation; 0 when the failure had none.
    int LastErrorCode() const;

    // True when a non-empty value was read into psValue; psValue is left
    // unchanged otherwise. One pair of matching quotes (" or ') around the
    // value is dropped; the value ends at a NUL. A buffer size below 2 reads
    // nothing.
    bool ReadValue(const QString &psSection, const QString &psKey, QString &psValue);
    // Keys and values of the section in file order, values as written (quotes
    // kept); true when it held anything. A line without "=" gives the line as
    // key and an empty value.
    bool ReadSection(const QString &psSection, QStringList &psKeys, QStringList &psValues);
    // Replaces the value of the key in place, or adds the key at the end of
    // the section, or adds the section right after the file's last line
    // (creating the file). Added lines take the file's own line end (CR LF
    // in a new file). The rest of the file is kept byte for byte, but for
    // NUL bytes at its end, which are dropped.
    bool WriteValue(const QString &psSection, const QString &psKey, const QString &psValue);
    // Replaces the section's lines from its header to its last key by the
    // given pairs, or adds the section at the end of the file.
    bool WriteSection(const QString &psSection, const QStringList &psKeys, const QStringList &psValues);
    bool Enum_SectionNames(QStringList &psSectionNames);

    // The file as it is now, read once, for reading many keys of one moment
    // (the settings read at start): its ReadValue gives what ReadValue on
    // the file gives, without reading the file again. A file that cannot be
    // read gives a snapshot without sections, and the reason stays in
    // LastErrorDescription().
    class Snapshot
    {
    public:
        bool ReadValue(const QString &psSection, const QString &psKey, QString &psValue) const;
        // Why the file could not be read although it is there, naming the
        // file and its line, for the owner; empty when it was read or is
        // missing.
        QString Unreadable() const { return m_unreadable; }

    private:
        friend class INIClass;
        std::shared_ptr<const Index> m_index;
        QString m_unreadable;
        int m_valueBufferSize = 0;
    };
    Snapshot ReadFile();

private:
    // The file read and indexed in one pass over its bytes: nullptr, with
    // the reason stored, when it cannot be read.
    std::shared_ptr<const Index> readIndex();
    static bool readValue(const Index &index, int valueBufferSize, const QString &psSection, const QString &psKey,
                          QString &psValue);

    bool HasFileName();
    void storeUnreadable(const QString &text);
    // Stores the errno of the failing operation and its system text;
    // 0 stores "An unknown error has occured".
    void StoreLastError(int code);
    bool hasNoLineBreaks(const QStringList &texts);

    QString m_FileName;
    int m_LastErrorCode = 0;
    QString m_LastErrorDescription;
    QString m_unreadable;
    int m_valueBufferSize;
};

} // namespace br
