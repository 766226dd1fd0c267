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

#include <deque>
#include <limits>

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

// The font that fits the template's width on its pages, and the pages' lines
// as they are laid out: one page at a time from the run's lines, so that the
// first page is there before the rest of the report is rendered.
struct ReportPageLayout
{
    ReportPageLayout(const ReportRun &run, QPaintDevice *device, double unitsPerMm);

    bool complete() const { return m_complete; }
    // Lays out the next page; false once every page is laid out.
    bool layOutPage();

    std::vector<QStringList> pages;
    QFont font;
    double lineHeight = 0; // device units
    QSizeF pageSize;       // device units
    double margin = 0;

private:
    // Fills the waiting lines with the next rows' until there are `lines`
    // or the body is at its end.
    void pull(qsizetype lines);

    const ReportRun &m_run;
    ReportRun::BodyLines m_body;
    QStringList m_waiting; // rendered, not yet on a page
    // How many of the waiting lines each step of the body gave, in order:
    // the report header, a row with the group headers and footers around
    // it, the report footer. A step's lines go on one page where they fit
    // on one: a label or a row of two lines is not cut in two by a page.
    std::deque<qsizetype> m_steps;
    bool m_roll = false;
    int m_perPage = 1;
    bool m_complete = false;
};

ReportPageLayout::ReportPageLayout(const ReportRun &run, QPaintDevice *device, double unitsPerMm)
    : m_run(run), m_body(run)
{
    const ReportTemplate &t = run.layout();
    const PageGeometry g = geometryOf(t.page);
    m_roll = g.roll;
    margin = g.marginMm * unitsPerMm;
    const double textWidth = g.sizeMm.width() * unitsPerMm - 2 * margin;
    font = QFont(t.font);
    font.setStyleHint(QFont::Monospace);
    font.setPointSizeF(t.fontSize);
    QFontMetricsF metrics(font, device);
    const double wanted = metrics.horizontalAdvance(QString(t.width, QLatin1Char('M')));
    if (wanted > textWidth) {
        font.setPointSizeF(t.fontSize * textWidth / wanted);
        metrics = QFontMetricsF(font, device);
    }
    lineHeight = metrics.lineSpacing();
    pageSize = QSizeF(g.sizeMm.width() * unitsPerMm, g.sizeMm.height() * unitsPerMm);
    m_perPage = std::max(1, int((pageSize.height() - 2 * margin) / lineHeight));
}

void ReportPageLayout::pull(qsizetype lines)
{
    while (m_waiting.size() < lines && !m_body.atEnd()) {
        const qsizetype before = m_waiting.size();
        m_body.next(m_waiting);
        if (m_waiting.size() > before)
            m_steps.push_back(m_waiting.size() - before);
    }
}

bool ReportPageLayout::layOutPage()
{
    if (m_complete)
        return false;
    const int page = int(pages.size()) + 1;
    if (m_roll) {
        // A roll is one page as long as the report.
        pull(std::numeric_limits<qsizetype>::max());
        const QStringList all = m_run.pageHeader(1) + m_waiting + m_run.pageFooter(1);
        m_waiting.clear();
        m_steps.clear();
        pageSize.setHeight(2 * margin + std::max<qsizetype>(1, all.size()) * lineHeight);
        pages.push_back(all);
        m_complete = true;
        return true;
    }
    const QStringList head = m_run.pageHeader(page);
    const QStringList foot = m_run.pageFooter(page);
    const int room = std::max(1, m_perPage - int(head.size() + foot.size()));
    pull(room);
    // Whole steps while they fit; a step taller than a page fills the page
    // and goes on on the next.
    qsizetype take = 0;
    while (!m_steps.empty()) {
        const qsizetype step = m_steps.front();
        if (take + step <= room) {
            take += step;
            m_steps.pop_front();
            continue;
        }
        if (take == 0) {
            take = room;
            m_steps.front() -= room;
        }
        break;
    }
    QStringList lines = head;
    lines += m_waiting.mid(0, take);
    m_waiting.remove(0, take);
    while (lines.size() < m_perPage - foot.size())
        lines << QString();
    lines += foot;
    pages.push_back(std::move(lines));
    // Another page only for lines still to come: rows that render none
    // leave none.
    pull(1);
    m_complete = m_waiting.isEmpty();
    return true;
}

namespace {

using Layout = ReportPageLayout;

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
        Layout l(run, &writer, unitsPerMm);
        // The pages are drawn as they are laid out: a roll's length is known
        // once its one page is.
        l.layOutPage();
        writer.setPageSize(QPageSize(QSizeF(l.pageSize.width() / unitsPerMm, l.pageSize.height() / unitsPerMm),
                                     QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        for (bool first = true; first || l.layOutPage(); first = false) {
            if (!first)
                writer.newPage();
            paintPage(painter, l, l.pages.back());
            l.pages.back().clear(); // drawn: its lines are not needed again
        }
    }
    return pdf;
}

std::vector<QImage> reportImages(const ReportRun &run, int dotsPerInch)
{
    ReportPageImages pages(run, dotsPerInch);
    pages.layOutAll();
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
    m_layout = std::make_shared<Layout>(run, &probe, dotsPerInch / 25.4);
    m_layout->layOutPage();
}

int ReportPageImages::count() const
{
    return int(m_layout->pages.size());
}

bool ReportPageImages::complete() const
{
    return m_layout->complete();
}

bool ReportPageImages::layOutMore(int pages)
{
    for (int i = 0; i < pages && m_layout->layOutPage(); ++i) {
    }
    return !m_layout->complete();
}

void ReportPageImages::layOutAll()
{
    while (m_layout->layOutPage()) {
    }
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
