/*
 * Collects printed lines in one shared TextPrinter and hands them to the print system as a single
 * job, at EndDoc or when another printer is made current. The queue decides the form:
 * escPosDocument builds the bytes for a raw queue, textPdfDocument the pages for any other. Each
 * line keeps the font name and X position it was printed with. The byte form turns the name into
 * font commands and ignores the position; the PDF form draws at the position in one fixed point
 * size.
 */
#include "devices/Printer.h"

#include "devices/CustomerDisplay.h"
#include "print/PrintSystem.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <utility>

namespace br {

namespace {

const QString ControlFont = QStringLiteral("control");
constexpr double TwipsPerPoint = 20.0;
constexpr double DefaultPointSize = 10.0;

bool isControlFont(const QString &font)
{
    return font.compare(ControlFont, Qt::CaseInsensitive) == 0;
}

// A receipt-printer device font: FontA or FontB with width and height factors.
struct DeviceFont
{
    int font = 0;   // 0 font A, 1 font B
    int width = 1;  // 1..8
    int height = 1; // 1..8
    bool operator==(const DeviceFont &) const = default;
};

// "FontB12" gives font B, width 1, height 2. A name that does not match the whole pattern, such as
// "Arial", falls back to font A at single size.
DeviceFont deviceFont(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^Font([AB])([1-8])([1-8])$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return {};
    return {m.captured(1).toUpper() == QLatin1String("B") ? 1 : 0, m.captured(2).toInt(), m.captured(3).toInt()};
}

QByteArray fontCommands(const DeviceFont &f)
{
    QByteArray out("\x1bM", 2);
    out += char(f.font);
    out += QByteArray("\x1d!", 2);
    // Width goes in the high four bits and height in the low four, each less one: width 1 and
    // height 2 give 0x01, width 2 and height 1 give 0x10.
    out += char(((f.width - 1) << 4) | (f.height - 1));
    return out;
}

// Empties the job before send runs, so an exception from send cannot leave lines behind to go out
// again with the next job.
std::vector<PrintedLine> takeLines(std::vector<PrintedLine> &lines)
{
    std::vector<PrintedLine> out;
    std::swap(out, lines);
    return out;
}

void send(QString device, const std::vector<PrintedLine> &lines)
{
    PrintSystem &system = printSystem();
    // Until one is made current, the print system's default printer is the current one.
    if (device.isEmpty())
        device = system.defaultPrinter();
    if (device.isEmpty())
        throw PrintError(QStringLiteral("Ingen skriver er valgt, og utskriftssystemet har ingen standardskriver."));
    if (system.isRawQueue(device))
        system.submit(device, QStringLiteral("BrastelPOS"), escPosDocument(lines), DocumentFormat::Raw, 1);
    else
        system.submit(device, QStringLiteral("BrastelPOS"), textPdfDocument(lines), DocumentFormat::Pdf, 1);
}

TextPrinter &thePrinter()
{
    static TextPrinter printer;
    return printer;
}

} // namespace

void TextPrinter::setCurrent(const QString &deviceName)
{
    if (deviceName == m_device)
        return;
    if (!m_lines.empty()) {
        // The new printer is made current before the old job is sent, so the change holds even
        // when send throws.
        const QString previous = m_device;
        m_device = deviceName;
        send(previous, takeLines(m_lines));
        return;
    }
    m_device = deviceName;
}

void TextPrinter::Print(const QString &line)
{
    m_lines.push_back({line, m_font, CurrentX});
    CurrentX = 0;
    // One line is 10 * 1.2 * 20 = 240 twips, whatever the font. CurrentY is not stored with the
    // line; the PDF works out its own vertical positions.
    CurrentY += DefaultPointSize * 1.2 * TwipsPerPoint;
}

void TextPrinter::EndDoc()
{
    // The position returns to the top even when there is no job or sending fails. The font name
    // carries over to the next job.
    CurrentX = 0;
    CurrentY = 0;
    if (m_lines.empty())
        return;
    send(m_device, takeLines(m_lines));
}

TextPrinter &Printer()
{
    return thePrinter();
}

void resetPrinter()
{
    // Assigns into the existing object, so references obtained from Printer() stay valid.
    thePrinter() = TextPrinter();
}

QStringList Printers()
{
    return printSystem().printerNames();
}

QByteArray escPosDocument(const std::vector<PrintedLine> &lines)
{
    QByteArray out = EscPos::Initialize;
    // Set at the first text line, so a job of control letters alone, such as a drawer opening,
    // carries no code page command.
    bool codePageSet = false;
    // Starts as font A at single size, so a first line in that font needs no command. Control
    // lines leave it untouched, and the next text line in the same font repeats nothing.
    DeviceFont current;
    for (const PrintedLine &line : lines) {
        if (isControlFont(line.fontName)) {
            // Letters act in the order they stand and must be upper case; other characters are
            // skipped, and no line feed follows.
            for (const QChar c : line.text) {
                if (c == QLatin1Char('A'))
                    out += EscPos::DrawerKick;
                else if (c == QLatin1Char('P'))
                    out += EscPos::FeedAndCut;
            }
            continue;
        }
        if (!codePageSet) {
            out += EscPos::NordicCodePage;
            codePageSet = true;
        }
        const DeviceFont font = deviceFont(line.fontName);
        if (!(font == current)) {
            out += fontCommands(font);
            current = font;
        }
        if (!line.text.isEmpty())
            out += ConvertNordicChars(line.text);
        out += '\n';
    }
    return out;
}

QByteArray textPdfDocument(const std::vector<PrintedLine> &lines)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw PrintError(QStringLiteral("Utskrift på en vanlig skriver krever et vindusprogram."));
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the painter and then the writer before pdf is returned, since the
        // PDF is complete only once painting has ended.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(1440); // one unit a twip
        writer.setTitle(QStringLiteral("BrastelPOS"));
        QPainter painter(&writer);
        const double pageHeight = painter.viewport().height();
        const double top = 720; // half an inch
        double y = top;
        for (const PrintedLine &line : lines) {
            if (isControlFont(line.fontName))
                continue;
            // Looser than deviceFont: a name that merely begins with "Font" gets the monospaced
            // face. Size factors are not applied, so "FontA12" is drawn at 10 points like the
            // rest.
            const bool device = line.fontName.startsWith(QLatin1String("Font"), Qt::CaseInsensitive);
            QFont font(device ? QStringLiteral("DejaVu Sans Mono") : line.fontName);
            if (device)
                font.setStyleHint(QFont::Monospace);
            font.setPointSizeF(DefaultPointSize);
            painter.setFont(font);
            // Measured for the writer, so heights come in page units. The ascent added to y gives
            // the baseline that drawText expects.
            const QFontMetricsF metrics(font, &writer);
            if (y + metrics.height() > pageHeight - top) {
                writer.newPage();
                y = top;
            }
            // A control character in the text is a blank on the page, not a
            // line break or a box.
            painter.drawText(QPointF(720 + line.x, y + metrics.ascent()), BlankControlCharacters(line.text));
            y += metrics.height() + 6;
        }
    }
    return pdf;
}

} // namespace br
