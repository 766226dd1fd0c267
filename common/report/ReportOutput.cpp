#include "report/ReportOutput.h"

#include "print/EscPos.h"
#include "report/ReportEngine.h"
#include "report/ReportError.h"
#include "base/Windows1252.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace br {

namespace {

struct PageGeometry
{
    QSizeF sizeMm;
    double marginMm;
    bool roll; // one page as long as the report
};

PageGeometry geometryOf(const QString &page)
{
    const QString p = page.toLower();
    if (p == QLatin1String("a4"))
        return {{210, 297}, 15, false};
    if (p == QLatin1String("a4landscape"))
        return {{297, 210}, 15, false};
    if (p == QLatin1String("roll58"))
        return {{58, 0}, 3, true};
    return {{80, 0}, 4, true};
}

void needGui()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw ReportError(ReportError::OutputError, QStringLiteral("Rapporter på sider krever et vindusprogram."));
}

} // namespace

// The pages' lines and the font that fits the template's width on them.
struct ReportPageLayout
{
    std::vector<QStringList> pages;
    QFont font;
    double lineHeight = 0; // device units
    QSizeF pageSize;       // device units
    double margin = 0;
};

namespace {

using Layout = ReportPageLayout;

Layout layOut(const ReportRun &run, QPaintDevice *device, double unitsPerMm)
{
    const ReportTemplate &t = run.layout();
    const PageGeometry g = geometryOf(t.page);
    Layout l;
    l.margin = g.marginMm * unitsPerMm;
    const double textWidth = g.sizeMm.width() * unitsPerMm - 2 * l.margin;
    l.font = QFont(t.font);
    l.font.setStyleHint(QFont::Monospace);
    l.font.setPointSizeF(t.fontSize);
    QFontMetricsF metrics(l.font, device);
    const double wanted = metrics.horizontalAdvance(QString(t.width, QLatin1Char('M')));
    if (wanted > textWidth) {
        l.font.setPointSizeF(t.fontSize * textWidth / wanted);
        metrics = QFontMetricsF(l.font, device);
    }
    l.lineHeight = metrics.lineSpacing();

    const QStringList body = run.body();
    if (g.roll) {
        const QStringList all = run.pageHeader(1) + body + run.pageFooter(1);
        l.pages.push_back(all);
        l.pageSize = QSizeF(g.sizeMm.width() * unitsPerMm, 2 * l.margin + std::max<qsizetype>(1, all.size()) * l.lineHeight);
        return l;
    }
    l.pageSize = QSizeF(g.sizeMm.width() * unitsPerMm, g.sizeMm.height() * unitsPerMm);
    const int perPage = std::max(1, int((l.pageSize.height() - 2 * l.margin) / l.lineHeight));
    qsizetype next = 0;
    int page = 1;
    do {
        const QStringList head = run.pageHeader(page);
        const QStringList foot = run.pageFooter(page);
        const int room = std::max(1, perPage - int(head.size() + foot.size()));
        QStringList lines = head;
        lines += body.mid(next, room);
        next += room;
        while (lines.size() < perPage - foot.size())
            lines << QString();
        lines += foot;
        l.pages.push_back(lines);
        ++page;
    } while (next < body.size());
    return l;
}

void paintPage(QPainter &painter, const Layout &l, const QStringList &lines)
{
    painter.setFont(l.font);
    painter.setPen(Qt::black);
    const QFontMetricsF metrics(l.font, painter.device());
    double y = l.margin + metrics.ascent();
    for (const QString &line : lines) {
        painter.drawText(QPointF(l.margin, y), line);
        y += l.lineHeight;
    }
}

} // namespace

QByteArray reportTextFile(const ReportRun &run)
{
    QByteArray out;
    for (const QString &line : run.textLines())
        out += toWindows1252(line) + "\r\n";
    return out;
}

QByteArray reportPdf(const ReportRun &run)
{
    needGui();
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        constexpr int Dpi = 720;
        writer.setResolution(Dpi);
        writer.setTitle(run.layout().title);
        writer.setCreator(QStringLiteral("BrastelPOS"));
        const double unitsPerMm = Dpi / 25.4;
        const Layout l = layOut(run, &writer, unitsPerMm);
        writer.setPageSize(QPageSize(QSizeF(l.pageSize.width() / unitsPerMm, l.pageSize.height() / unitsPerMm),
                                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (size_t i = 0; i < l.pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            paintPage(painter, l, l.pages[i]);
        }
    }
    return pdf;
}

std::vector<QImage> reportImages(const ReportRun &run, int dotsPerInch)
{
    const ReportPageImages pages(run, dotsPerInch);
    std::vector<QImage> images;
    for (int i = 0; i < pages.count(); ++i)
        images.push_back(pages.page(i));
    return images;
}

ReportPageImages::ReportPageImages(const ReportRun &run, int dotsPerInch) : m_dotsPerInch(dotsPerInch)
{
    needGui();
    QImage probe(1, 1, QImage::Format_RGB32);
    probe.setDotsPerMeterX(int(dotsPerInch / 0.0254));
    probe.setDotsPerMeterY(int(dotsPerInch / 0.0254));
    m_layout = std::make_shared<const Layout>(layOut(run, &probe, dotsPerInch / 25.4));
}

int ReportPageImages::count() const
{
    return int(m_layout->pages.size());
}

QImage ReportPageImages::page(int index) const
{
    const Layout &l = *m_layout;
    QImage image(l.pageSize.toSize(), QImage::Format_RGB32);
    image.setDotsPerMeterX(int(m_dotsPerInch / 0.0254));
    image.setDotsPerMeterY(int(m_dotsPerInch / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    paintPage(painter, l, l.pages.at(size_t(index)));
    painter.end();
    return image;
}

QByteArray reportEscPos(const ReportRun &run, int copies)
{
    QByteArray copy = EscPos::NordicCodePage;
    // Laid out on the characters the printer prints, each one a byte.
    for (const QString &line : run.textLines(ReportCharacters::Printed)) {
        if (!line.isEmpty())
            copy += ConvertNordicChars(line);
        copy += '\n';
    }
    copy += EscPos::FeedAndCut;
    QByteArray out = EscPos::Initialize;
    for (int i = 0; i < std::max(1, copies); ++i)
        out += copy;
    return out;
}

} // namespace br
