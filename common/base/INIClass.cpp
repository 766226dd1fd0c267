#include "base/INIClass.h"

#include "base/ReplaceFile.h"
#include "base/WholeFile.h"
#include "base/Windows1252.h"

#include <QFile>
#include <QList>

#include <algorithm>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace br {

namespace {

// Room for the system's error text, as the message buffer had.
constexpr int ErrorTextBufferSize = 255;

// How a file's bytes are read. A settings file is written by whatever editor
// its owner has: UTF-8 on Linux (with or without a byte order mark), Windows-1252
// on Windows. The coding is decided for the whole file: UTF-8 when it starts
// with the byte order mark, or when it is valid UTF-8 and has bytes beyond
// ASCII; Windows-1252 otherwise. Windows-1252 reads every byte but five; a
// file holding one of them (or a file marked UTF-8 that is not) cannot be
// read, and badByte says where.
struct FileCoding
{
    bool utf8 = false;
    qsizetype bom = 0;      // length of the byte order mark
    qsizetype badByte = -1; // the first byte neither coding reads, or -1
};

// Where the bytes from `from` stop being well-formed UTF-8 (overlong forms,
// surrogates and code points beyond U+10FFFF are not), or -1.
qsizetype firstBadUtf8(const QByteArray &bytes, qsizetype from)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = from;
    while (i < n) {
        const uchar c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            cp = c & 0x07;
        } else {
            return i;
        }
        if (i + length > n)
            return i;
        for (int k = 1; k < length; ++k) {
            const uchar d = p[i + k];
            if ((d & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return i;
        i += length;
    }
    return -1;
}

FileCoding detectCoding(const QByteArray &bytes)
{
    FileCoding coding;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        coding.utf8 = true;
        coding.bom = 3;
        coding.badByte = firstBadUtf8(bytes, 3);
        return coding;
    }
    const auto high = [](char c) { return uchar(c) >= 0x80; };
    if (std::none_of(bytes.begin(), bytes.end(), high))
        return coding;
    if (firstBadUtf8(bytes, 0) < 0) {
        coding.utf8 = true;
        return coding;
    }
    // The five bytes Windows-1252 leaves undefined.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes.at(i));
        if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) {
            coding.badByte = i;
            break;
        }
    }
    return coding;
}

// The number of the line (from 1) that holds the byte at `offset`; CR LF,
// LF and a lone CR each end a line, as the reader reads them.
qsizetype lineNumberAt(const QByteArray &bytes, qsizetype offset)
{
    qsizetype line = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        if (bytes.at(i) == '\n' || (bytes.at(i) == '\r' && (i + 1 >= bytes.size() || bytes.at(i + 1) != '\n')))
            ++line;
    }
    return line;
}

// What the owner is told of a file that cannot be read.
QString unreadableText(const QString &fileName, const QByteArray &bytes, const FileCoding &coding)
{
    const qsizetype line = lineNumberAt(bytes, coding.badByte);
    const QString why = coding.bom
                            ? QStringLiteral("linje %1 er ikke UTF-8, enda filen begynner med merket for UTF-8 (BOM)")
                                  .arg(line)
                            : QStringLiteral("linje %1 har tegn som verken er UTF-8 eller Windows-1252").arg(line);
    return QStringLiteral("Innstillingsfilen '%1' kan ikke leses: %2. Lagre filen som UTF-8 i et tekstprogram og "
                          "start programmet på nytt.")
        .arg(fileName, why);
}

QString decodeText(const QByteArray &bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : fromWindows1252(bytes);
}

enum class LineKind { Blank, Comment, Section, Entry };

struct IniLine
{
    QString text;   // the line as written, without its line end
    QByteArray end; // "\r\n", "\n", "\r", or empty for a last line without one
    LineKind kind = LineKind::Blank;
    QString name;   // section name or key, blanks dropped
    QString value;  // text after the first "=", blanks dropped
    bool hasEquals = false;
};

struct IniFile
{
    QList<IniLine> lines;
    FileCoding coding; // written back as read

    // Line end for lines we add: the file's own, CR LF for a new file.
    QByteArray lineEnd() const
    {
        for (const IniLine &l : lines) {
            if (!l.end.isEmpty())
                return l.end;
        }
        return QByteArrayLiteral("\r\n");
    }
};

bool isIniBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

QString trimIniBlanks(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isIniBlank(s.at(from)))
        ++from;
    while (to > from && isIniBlank(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

void classify(IniLine &line)
{
    const QString t = trimIniBlanks(line.text);
    if (t.isEmpty()) {
        line.kind = LineKind::Blank;
        return;
    }
    if (t.startsWith(u';')) {
        line.kind = LineKind::Comment;
        return;
    }
    if (t.startsWith(u'[')) {
        const qsizetype close = t.lastIndexOf(u']');
        if (close > 0) {
            line.kind = LineKind::Section;
            line.name = trimIniBlanks(t.mid(1, close - 1));
            return;
        }
        // No closing bracket: a key line, as Windows reads it.
    }
    line.kind = LineKind::Entry;
    const qsizetype eq = t.indexOf(u'=');
    line.hasEquals = eq >= 0;
    line.name = line.hasEquals ? trimIniBlanks(t.left(eq)) : t;
    line.value = line.hasEquals ? trimIniBlanks(t.mid(eq + 1)) : QString();
}

IniLine makeLine(const QString &text, const QByteArray &end)
{
    IniLine line;
    line.text = text;
    line.end = end;
    classify(line);
    return line;
}

// Lines end in CR LF, LF or a lone CR, as the Windows profile calls read
// them. A run of NUL bytes at the end of the file (a file cut short by a
// crash, or space the file system gave it) holds no line.
IniFile parse(const QByteArray &bytes)
{
    qsizetype size = bytes.size();
    while (size > 0 && bytes.at(size - 1) == '\0')
        --size;
    IniFile file;
    file.coding = detectCoding(bytes);
    qsizetype start = file.coding.bom;
    while (start < size) {
        qsizetype textEnd = start;
        while (textEnd < size && bytes.at(textEnd) != '\r' && bytes.at(textEnd) != '\n')
            ++textEnd;
        QByteArray end;
        if (textEnd < size) {
            const bool crlf = bytes.at(textEnd) == '\r' && textEnd + 1 < size && bytes.at(textEnd + 1) == '\n';
            end = crlf ? QByteArrayLiteral("\r\n") : QByteArray(1, bytes.at(textEnd));
        }
        file.lines.append(makeLine(decodeText(bytes.mid(start, textEnd - start), file.coding.utf8), end));
        start = textEnd + end.size();
    }
    return file;
}

QByteArray serialize(const IniFile &file)
{
    QByteArray bytes;
    if (file.coding.bom)
        bytes += QByteArrayLiteral("\xEF\xBB\xBF");
    for (const IniLine &l : file.lines) {
        bytes += file.coding.utf8 ? l.text.toUtf8() : toWindows1252(l.text);
        bytes += l.end;
    }
    return bytes;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the first header of the section, or -1.
qsizetype findSection(const IniFile &file, const QString &section)
{
    for (qsizetype i = 0; i < file.lines.size(); ++i) {
        const IniLine &l = file.lines.at(i);
        if (l.kind == LineKind::Section && sameName(l.name, section))
            return i;
    }
    return -1;
}

// One past the section's last line: the next header or the end of the file.
qsizetype sectionEnd(const IniFile &file, qsizetype header)
{
    qsizetype i = header + 1;
    while (i < file.lines.size() && file.lines.at(i).kind != LineKind::Section)
        ++i;
    return i;
}

// The section's last key line, or the header when it has none. Comments and
// blank lines after it stay where they are: they usually introduce the next
// section.
qsizetype lastEntry(const IniFile &file, qsizetype header)
{
    qsizetype last = header;
    const qsizetype end = sectionEnd(file, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (file.lines.at(i).kind == LineKind::Entry)
            last = i;
    }
    return last;
}

// A new section's header follows the file's last line directly, without a
// blank line before it, as the Windows profile calls write it.
void appendSection(IniFile &file, const QString &section, const QByteArray &eol)
{
    if (!file.lines.isEmpty() && file.lines.back().end.isEmpty())
        file.lines.back().end = eol;
    file.lines.append(makeLine(u'[' + section + u']', eol));
}

// Keeps the entries that fit whole in the section buffer: each takes its
// length and one NUL, and two places stay for the closing NUL and the cut.
qsizetype entriesThatFit(const QList<qsizetype> &lengths)
{
    qsizetype total = 0;
    qsizetype n = 0;
    for (const qsizetype len : lengths) {
        total += len + 1;
        if (total > INIClass::SectionBufferSize - 2)
            break;
        ++n;
    }
    return n;
}

// Backslashes separate folders in paths written for Windows.
QByteArray iniLocalPath(const QString &fileName)
{
    QString path = fileName;
    path.replace(u'\\', u'/');
    return QFile::encodeName(path);
}

} // namespace

// What the read operations need of a file, made in one pass over its bytes. No read ever gives more than the
// section buffer holds, so names and values are kept only that far (with
// their whole length, and a value's last character for its quotes): a huge
// line costs its reading, not its copies.
constexpr qsizetype KeptChars = INIClass::SectionBufferSize;

struct KeptText
{
    QString head;        // the first KeptChars characters
    qsizetype size = 0;  // the whole length
    QChar last;          // the last character
};

struct IndexedEntry
{
    KeptText name;
    bool hasEquals = false;
    KeptText value;
};

struct IndexedSection
{
    KeptText name;
    QList<IndexedEntry> entries;
};

static bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

static KeptText keep(const char *from, qsizetype size, bool utf8)
{
    KeptText t;
    if (!utf8) {
        t.size = size;
        t.head = fromWindows1252(QByteArray::fromRawData(from, std::min(size, KeptChars)));
        if (size > 0)
            t.last = fromWindows1252(QByteArray::fromRawData(from + size - 1, 1)).at(0);
        return t;
    }
    // Lengths count characters as the reads give them (UTF-16 units): a
    // byte that starts a character counts one, a four-byte one two.
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = uchar(from[i]);
        if ((c & 0xC0) != 0x80)
            t.size += c >= 0xF0 ? 2 : 1;
    }
    // At most four bytes a character; a cut inside one is moved before it.
    qsizetype cut = std::min(size, KeptChars * 4);
    while (cut < size && cut > 0 && (uchar(from[cut]) & 0xC0) == 0x80)
        --cut;
    t.head = QString::fromUtf8(from, cut).left(KeptChars);
    // Only a quote is asked of the last character, and a quote is one byte.
    if (size > 0)
        t.last = uchar(from[size - 1]) < 0x80 ? QChar(QLatin1Char(from[size - 1])) : QChar(0xFFFD);
    return t;
}

// The bytes between blanks at both ends.
static std::pair<const char *, qsizetype> trimmedBytes(const char *from, const char *to)
{
    while (from < to && isBlankByte(*from))
        ++from;
    while (to > from && isBlankByte(to[-1]))
        --to;
    return {from, to - from};
}

// The lines as parse() reads them, classified as classify() does.
struct INIClass::Index
{
    QList<IndexedSection> sections; // in file order

    Index(const QByteArray &bytes, const FileCoding &coding)
    {
        const bool utf8 = coding.utf8;
        const char *data = bytes.constData();
        qsizetype size = bytes.size();
        while (size > 0 && data[size - 1] == '\0')
            --size;
        qsizetype start = coding.bom;
        IndexedSection *current = nullptr;
        while (start < size) {
            const char *lf = static_cast<const char *>(std::memchr(data + start, '\n', size_t(size - start)));
            const char *cr = static_cast<const char *>(std::memchr(data + start, '\r', size_t((lf ? lf - data : size) - start)));
            const qsizetype textEnd = (cr ? cr : lf ? lf : data + size) - data;
            const auto [t, n] = trimmedBytes(data + start, data + textEnd);
            start = textEnd;
            if (start < size)
                start += data[start] == '\r' && start + 1 < size && data[start + 1] == '\n' ? 2 : 1;
            if (n == 0 || t[0] == ';')
                continue;
            if (t[0] == '[') {
                qsizetype close = n - 1;
                while (close > 0 && t[close] != ']')
                    --close;
                if (close > 0) {
                    const auto [name, length] = trimmedBytes(t + 1, t + close);
                    sections.append(IndexedSection{keep(name, length, utf8), {}});
                    current = &sections.back();
                    continue;
                }
            }
            if (!current)
                continue; // an entry before any section belongs to none
            IndexedEntry e;
            const char *eq = static_cast<const char *>(std::memchr(t, '=', size_t(n)));
            e.hasEquals = eq != nullptr;
            if (eq) {
                const auto [name, nameLength] = trimmedBytes(t, eq);
                const auto [value, valueLength] = trimmedBytes(eq + 1, t + n);
                e.name = keep(name, nameLength, utf8);
                e.value = keep(value, valueLength, utf8);
            } else {
                e.name = keep(t, n, utf8);
            }
            current->entries.append(std::move(e));
        }
    }
};

namespace {

bool sameKept(const KeptText &kept, const QString &name)
{
    return kept.size == name.size() && kept.head.compare(name, Qt::CaseInsensitive) == 0;
}

} // namespace

INIClass::INIClass(int valueBufferSize)
    : m_valueBufferSize(valueBufferSize)
{
}

QString INIClass::FileName() const
{
    return m_FileName;
}

void INIClass::setFileName(const QString &New_FileName)
{
    m_FileName = New_FileName;
}

QString INIClass::LastErrorDescription() const
{
    return m_LastErrorDescription;
}

int INIClass::LastErrorCode() const
{
    return m_LastErrorCode;
}

bool INIClass::HasFileName()
{
    if (m_FileName.isEmpty()) {
        m_LastErrorDescription = QStringLiteral("No filename specified");
        return false;
    }
    return true;
}

void INIClass::StoreLastError(int code)
{
    m_LastErrorCode = code;
    if (code != 0)
        m_LastErrorDescription = QString::fromLocal8Bit(std::strerror(code)).left(ErrorTextBufferSize - 1);
    else
        m_LastErrorDescription = QStringLiteral("An unknown error has occured");
}

// A line break or NUL in a name or value would turn into lines of its own
// (or cut the entry) and change other settings of the file.
bool INIClass::hasNoLineBreaks(const QStringList &texts)
{
    for (const QString &t : texts) {
        if (t.contains(u'\r') || t.contains(u'\n') || t.contains(QChar(0))) {
            m_LastErrorDescription = QStringLiteral("Section, key and value must not contain line breaks");
            return false;
        }
    }
    return true;
}

std::shared_ptr<const INIClass::Index> INIClass::readIndex()
{
    QByteArray bytes;
    m_unreadable.clear();
    if (const int err = readWholeFile(iniLocalPath(m_FileName), bytes)) {
        StoreLastError(err);
        return nullptr;
    }
    const FileCoding coding = detectCoding(bytes);
    if (coding.badByte >= 0) {
        storeUnreadable(unreadableText(m_FileName, bytes, coding));
        return nullptr;
    }
    return std::make_shared<const Index>(bytes, coding);
}

void INIClass::storeUnreadable(const QString &text)
{
    m_LastErrorCode = EILSEQ;
    m_LastErrorDescription = text;
    m_unreadable = text;
}

bool INIClass::readValue(const Index &index, int valueBufferSize, const QString &psSection, const QString &psKey,
                         QString &psValue)
{
    // A buffer without room for one character and its NUL takes nothing.
    if (valueBufferSize < 2)
        return false;
    for (const IndexedSection &section : index.sections) {
        if (!sameKept(section.name, psSection))
            continue;
        for (const IndexedEntry &e : section.entries) {
            if (!sameKept(e.name, psKey))
                continue;
            // One pair of matching quotes around the whole value is dropped.
            QString value = e.value.head;
            if (e.value.size >= 2 && (value.front() == u'"' || value.front() == u'\'') && e.value.last == value.front()) {
                value.remove(0, 1);
                if (e.value.size <= KeptChars)
                    value.chop(1);
            }
            // The caller's text ends at the buffer's first NUL.
            if (const qsizetype nul = value.indexOf(QChar(0)); nul >= 0)
                value.truncate(nul);
            value.truncate(valueBufferSize - 1);
            if (value.isEmpty())
                return false;
            psValue = value;
            return true;
        }
        return false; // the first section of the name counts
    }
    return false;
}

bool INIClass::ReadValue(const QString &psSection, const QString &psKey, QString &psValue)
{
    if (!HasFileName())
        return false;
    if (m_valueBufferSize < 2) {
        StoreLastError(0);
        return false;
    }
    const std::shared_ptr<const Index> index = readIndex();
    if (!index)
        return false;
    if (readValue(*index, m_valueBufferSize, psSection, psKey, psValue))
        return true;
    StoreLastError(0);
    return false;
}

INIClass::Snapshot INIClass::ReadFile()
{
    Snapshot snapshot;
    snapshot.m_valueBufferSize = m_valueBufferSize;
    if (HasFileName()) {
        snapshot.m_index = readIndex();
        snapshot.m_unreadable = m_unreadable;
    }
    return snapshot;
}

bool INIClass::Snapshot::ReadValue(const QString &psSection, const QString &psKey, QString &psValue) const
{
    return m_index && readValue(*m_index, m_valueBufferSize, psSection, psKey, psValue);
}

bool INIClass::ReadSection(const QString &psSection, QStringList &psKeys, QStringList &psValues)
{
    if (!HasFileName())
        return false;
    const std::shared_ptr<const Index> index = readIndex();
    if (!index)
        return false;
    QStringList keys;
    QStringList values;
    QList<qsizetype> lengths;
    for (const IndexedSection &section : index->sections) {
        if (!sameKept(section.name, psSection))
            continue;
        for (const IndexedEntry &e : section.entries) {
            lengths.append(e.name.size + (e.hasEquals ? 1 + e.value.size : 0));
            // An entry longer than the buffer is never taken: what is kept of it will do.
            keys.append(e.name.head);
            values.append(e.value.head);
        }
        break;
    }
    const qsizetype n = entriesThatFit(lengths);
    if (n == 0) {
        StoreLastError(0);
        return false;
    }
    psKeys = keys.mid(0, n);
    psValues = values.mid(0, n);
    return true;
}

bool INIClass::WriteValue(const QString &psSection, const QString &psKey, const QString &psValue)
{
    if (!HasFileName())
        return false;
    if (!hasNoLineBreaks({psSection, psKey, psValue}))
        return false;
    const QByteArray path = iniLocalPath(m_FileName);
    QByteArray bytes;
    if (const int err = readWholeFile(path, bytes); err != 0 && err != ENOENT) {
        StoreLastError(err);
        return false;
    }
    IniFile file = parse(bytes);
    // Windows-1252 gives back the bytes it does not define; a file marked
    // UTF-8 that is not would be written back changed.
    if (file.coding.bom && file.coding.badByte >= 0) {
        storeUnreadable(unreadableText(m_FileName, bytes, file.coding));
        return false;
    }
    const QByteArray eol = file.lineEnd();
    const qsizetype header = findSection(file, psSection);
    if (header < 0) {
        appendSection(file, psSection, eol);
        file.lines.append(makeLine(psKey + u'=' + psValue, eol));
    } else {
        const qsizetype end = sectionEnd(file, header);
        qsizetype found = -1;
        for (qsizetype i = header + 1; i < end && found < 0; ++i) {
            const IniLine &l = file.lines.at(i);
            if (l.kind == LineKind::Entry && sameName(l.name, psKey))
                found = i;
        }
        if (found >= 0) {
            // Keep the key and the spacing around "=" as the file has them.
            IniLine &l = file.lines[found];
            QString prefix;
            const qsizetype eq = l.text.indexOf(u'=');
            if (eq >= 0) {
                qsizetype v = eq + 1;
                while (v < l.text.size() && isIniBlank(l.text.at(v)))
                    ++v;
                prefix = l.text.left(v);
            } else {
                prefix = l.text;
                while (!prefix.isEmpty() && isIniBlank(prefix.back()))
                    prefix.chop(1);
                prefix += u'=';
            }
            l = makeLine(prefix + psValue, l.end);
        } else {
            const qsizetype after = lastEntry(file, header);
            if (file.lines.at(after).end.isEmpty())
                file.lines[after].end = eol;
            file.lines.insert(after + 1, makeLine(psKey + u'=' + psValue, eol));
        }
    }
    ReplaceFailure failure;
    if (!replaceFile(QFile::decodeName(path), serialize(file), &failure)) {
        StoreLastError(failure.code);
        return false;
    }
    return true;
}

bool INIClass::WriteSection(const QString &psSection, const QStringList &psKeys, const QStringList &psValues)
{
    if (!HasFileName())
        return false;
    if (psKeys.size() != psValues.size()) {
        m_LastErrorDescription = QStringLiteral("Key array and Value array must be of the same size");
        return false;
    }
    if (!hasNoLineBreaks(QStringList{psSection} + psKeys + psValues))
        return false;
    const QByteArray path = iniLocalPath(m_FileName);
    QByteArray bytes;
    if (const int err = readWholeFile(path, bytes); err != 0 && err != ENOENT) {
        StoreLastError(err);
        return false;
    }
    IniFile file = parse(bytes);
    // Windows-1252 gives back the bytes it does not define; a file marked
    // UTF-8 that is not would be written back changed.
    if (file.coding.bom && file.coding.badByte >= 0) {
        storeUnreadable(unreadableText(m_FileName, bytes, file.coding));
        return false;
    }
    const QByteArray eol = file.lineEnd();
    QList<IniLine> entries;
    for (qsizetype i = 0; i < psKeys.size(); ++i)
        entries.append(makeLine(psKeys.at(i) + u'=' + psValues.at(i), eol));

    qsizetype header = findSection(file, psSection);
    if (header < 0) {
        appendSection(file, psSection, eol);
        header = file.lines.size() - 1;
    } else {
        const qsizetype last = lastEntry(file, header);
        // The last replaced line may have been the file's last, without a line end.
        const QByteArray lastEnd = file.lines.at(last).end;
        file.lines.remove(header + 1, last - header);
        if (!entries.isEmpty() && header + 1 == file.lines.size())
            entries.back().end = lastEnd;
        if (file.lines.at(header).end.isEmpty() && !entries.isEmpty())
            file.lines[header].end = eol;
    }
    for (qsizetype i = 0; i < entries.size(); ++i)
        file.lines.insert(header + 1 + i, entries.at(i));
    ReplaceFailure failure;
    if (!replaceFile(QFile::decodeName(path), serialize(file), &failure)) {
        StoreLastError(failure.code);
        return false;
    }
    return true;
}

bool INIClass::Enum_SectionNames(QStringList &psSectionNames)
{
    if (!HasFileName())
        return false;
    const std::shared_ptr<const Index> index = readIndex();
    if (!index)
        return false;
    QStringList names;
    QList<qsizetype> lengths;
    for (const IndexedSection &section : index->sections) {
        if (section.name.size > 0) {
            names.append(section.name.head);
            lengths.append(section.name.size);
        }
    }
    const qsizetype n = entriesThatFit(lengths);
    if (n == 0) {
        StoreLastError(0);
        return false;
    }
    psSectionNames = names.mid(0, n);
    return true;
}

} // namespace br
