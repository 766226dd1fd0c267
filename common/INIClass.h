#pragma once

#include <QString>
#include <QStringList>

namespace br {

// Reader and writer of one settings file in the private-profile format
// ("[Section]" lines and "Key=Value" lines, Windows-1252, CR LF).
// No operation throws: each reports false and leaves the reason in
// LastErrorDescription().
class INIClass
{
public:
    // Size of ReadValue's buffer in characters: a longer value arrives cut to
    // one character less than this.
    static constexpr int TillValueBufferSize = 1024;
    static constexpr int ServerValueBufferSize = 255;

    explicit INIClass(int valueBufferSize = TillValueBufferSize);

    QString FileName() const;
    void setFileName(const QString &New_FileName);
    QString LastErrorDescription() const;
    int LastErrorCode() const;

    // True when a non-empty value was read into psValue; psValue is left
    // unchanged otherwise.
    bool ReadValue(const QString &psSection, const QString &psKey, QString &psValue);
    // Keys and values of the section in file order; true when it held anything.
    bool ReadSection(const QString &psSection, QStringList &psKeys, QStringList &psValues);
    bool WriteValue(const QString &psSection, const QString &psKey, const QString &psValue);
    // Replaces the whole section by the given pairs.
    bool WriteSection(const QString &psSection, const QStringList &psKeys, const QStringList &psValues);
    bool Enum_SectionNames(QStringList &psSectionNames);

private:
    bool HasFileName();
    void StoreLastError(int code = 0, const QString &systemText = QString());

    QString m_FileName;
    int m_LastErrorCode = 0;
    QString m_LastErrorDescription;
    int m_valueBufferSize;
};

} // namespace br
