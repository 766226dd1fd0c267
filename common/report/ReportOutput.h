#pragma once

#include <QByteArray>
#include <QImage>
#include <QStringList>

#include <memory>
#include <vector>

namespace br {

class ReportRun;
struct ReportPageLayout;

// The outputs of a report run, all drawn from its lines of text.

// The text file: Windows-1252, CR LF after every line.
QByteArray reportTextFile(const ReportRun &run);

// The lines as pages: the template's page size (a receipt roll is one page
// as long as the report), the page header and footer on every page, a
// monospaced font no larger than the template's and small enough for its
// width. These need a QGuiApplication (fonts); ReportError 20536 without one.
QByteArray reportPdf(const ReportRun &run);
std::vector<QImage> reportImages(const ReportRun &run, int dotsPerInch = 96);

// The same pages laid out as they are asked for and each drawn when it is
// shown, so that a preview of a long report shows its first page before the
// rest is laid out, and holds its lines, not a picture of every page. The run
// must outlive it.
class ReportPageImages
{
public:
    // Lays out the first page.
    explicit ReportPageImages(const ReportRun &run, int dotsPerInch = 96);
    // The pages laid out so far; all of them once complete.
    int count() const;
    bool complete() const;
    // Lays out up to `pages` more; whether any are still to come.
    bool layOutMore(int pages);
    void layOutAll();
    QImage page(int index) const;

private:
    std::shared_ptr<ReportPageLayout> m_layout;
    int m_dotsPerInch;
};

// For a receipt printer's raw queue: each copy as ESC/POS text in the Nordic
// code page, fed to the cutter and cut. The lines are laid out on what the
// printer prints (ReportCharacters::Printed): each as wide on paper as the
// layout gives it, and text from data never carries a device command.
QByteArray reportEscPos(const ReportRun &run, int copies);

} // namespace br
