#include "INIClass.h"

#include "ReplaceFile.h"
#include "WholeFile.h"
#include "Windows1252.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace br {

namespace {

// Room for the system's error text, as the message buffer had.
constexpr int ErrorTextBufferSize = 255;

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

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

QString trimBlanks(const QString &s)
{
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && isBlank(s.at(from)))
        ++from;
    while (to > from && isBlank(s.at(to - 1)))
        --to;
    return s.mid(from, to - from);
}

void classify(IniLine &line)
{
    const QString t = trimBlanks(line.text);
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
            line.name = trimBlanks(t.mid(1, close - 1));
            return;
        }
        // No closing bracket: a key line, as Windows reads it.
    }
    line.kind = LineKind::Entry;
    const qsizetype eq = t.indexOf(u'=');
    line.hasEquals = eq >= 0;
    line.name = line.hasEquals ? trimBlanks(t.left(eq)) : t;
    line.value = line.hasEquals ? trimBlanks(t.mid(eq + 1)) : QString();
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
    qsizetype start = 0;
    while (start < size) {
        qsizetype textEnd = start;
        while (textEnd < size && bytes.at(textEnd) != '\r' && bytes.at(textEnd) != '\n')
            ++textEnd;
        QByteArray end;
        if (textEnd < size) {
            const bool crlf = bytes.at(textEnd) == '\r' && textEnd + 1 < size && bytes.at(textEnd + 1) == '\n';
            end = crlf ? QByteArrayLiteral("\r\n") : QByteArray(1, bytes.at(textEnd));
        }
        file.lines.append(makeLine(fromWindows1252(bytes.mid(start, textEnd - start)), end));
        start = textEnd + end.size();
    }
    return file;
}

QByteArray serialize(const IniFile &file)
{
    QByteArray bytes;
    for (const IniLine &l : file.lines) {
        bytes += toWindows1252(l.text);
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

QString stripQuotes(const QString &value)
{
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == u'"' || q == u'\'') && value.back() == q)
            return value.mid(1, value.size() - 2);
    }
    return value;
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
QByteArray localPath(const QString &fileName)
{
    QString path = fileName;
    path.replace(u'\\', u'/');
    return QFile::encodeName(path);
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

bool INIClass::ReadValue(const QString &psSection, const QString &psKey, QString &psValue)
{
    if (!HasFileName())
        return false;
    // A buffer without room for one character and its NUL takes nothing.
    if (m_valueBufferSize < 2) {
        StoreLastError(0);
        return false;
    }
    QByteArray bytes;
    if (const int err = readWholeFile(localPath(m_FileName), bytes)) {
        StoreLastError(err);
        return false;
    }
    const IniFile file = parse(bytes);
    const qsizetype header = findSection(file, psSection);
    if (header >= 0) {
        const qsizetype end = sectionEnd(file, header);
        for (qsizetype i = header + 1; i < end; ++i) {
            const IniLine &l = file.lines.at(i);
            if (l.kind != LineKind::Entry || !sameName(l.name, psKey))
                continue;
            QString value = stripQuotes(l.value);
            // The caller's text ends at the buffer's first NUL.
            if (const qsizetype nul = value.indexOf(QChar(0)); nul >= 0)
                value.truncate(nul);
            value.truncate(m_valueBufferSize - 1);
            if (value.isEmpty())
                break;
            psValue = value;
            return true;
        }
    }
    StoreLastError(0);
    return false;
}

bool INIClass::ReadSection(const QString &psSection, QStringList &psKeys, QStringList &psValues)
{
    if (!HasFileName())
        return false;
    QByteArray bytes;
    if (const int err = readWholeFile(localPath(m_FileName), bytes)) {
        StoreLastError(err);
        return false;
    }
    const IniFile file = parse(bytes);
    QStringList keys;
    QStringList values;
    QList<qsizetype> lengths;
    const qsizetype header = findSection(file, psSection);
    if (header >= 0) {
        const qsizetype end = sectionEnd(file, header);
        for (qsizetype i = header + 1; i < end; ++i) {
            const IniLine &l = file.lines.at(i);
            if (l.kind != LineKind::Entry)
                continue;
            keys.append(l.name);
            values.append(l.value);
            lengths.append(l.name.size() + (l.hasEquals ? 1 + l.value.size() : 0));
        }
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
    const QByteArray path = localPath(m_FileName);
    QByteArray bytes;
    if (const int err = readWholeFile(path, bytes); err != 0 && err != ENOENT) {
        StoreLastError(err);
        return false;
    }
    IniFile file = parse(bytes);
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
                while (v < l.text.size() && isBlank(l.text.at(v)))
                    ++v;
                prefix = l.text.left(v);
            } else {
                prefix = l.text;
                while (!prefix.isEmpty() && isBlank(prefix.back()))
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
    const QByteArray path = localPath(m_FileName);
    QByteArray bytes;
    if (const int err = readWholeFile(path, bytes); err != 0 && err != ENOENT) {
        StoreLastError(err);
        return false;
    }
    IniFile file = parse(bytes);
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
    QByteArray bytes;
    if (const int err = readWholeFile(localPath(m_FileName), bytes)) {
        StoreLastError(err);
        return false;
    }
    const IniFile file = parse(bytes);
    QStringList names;
    QList<qsizetype> lengths;
    for (const IniLine &l : file.lines) {
        if (l.kind == LineKind::Section && !l.name.isEmpty()) {
            names.append(l.name);
            lengths.append(l.name.size());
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
