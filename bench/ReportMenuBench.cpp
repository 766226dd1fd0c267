// The report menus over a shop's register: the price list and the shelf
// labels of 100,000 products (shuffled numbers, random EAN-13 bar codes,
// Norwegian descriptions in mixed case, two tax codes, twenty product price
// groups) with 200,000 price rules held without VAT (40 customers' own price
// lists of 4,500 products each, a price for everyone on a fifth of the
// products, a discount per customer group and product group). Each label
// shows the price a sale gives the product. For each report:
// - the first page in the preview: the menu item chosen to the preview
//   window shown with its first page drawn, the whole road the operator
//   waits (the item's own pause of 0.2 s included, and printed apart);
// - the whole document to PDF on the same set-up (the report control with
//   destination 2): its time and the PDF's size;
// - for both, the peak resident memory of the process while it ran (the
//   peak is reset before each; the resident size before the first report
//   is printed as the base).
// Each is run in rounds, price list and labels alternating, and printed as
// the median with the lowest and highest round.
//
//   report_menu_bench [rounds] [products]
//
// BR_BENCH_DIR names the folder for the database (default: a temporary folder).

#include "backoffice/BackOfficeMenu.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"
#include "db/TextCollation.h"
#include "prompt/OperatorPrompt.h"
#include "report/FrmReportPreview.h"
#include "report/ReportControl.h"
#include "report/ReportEngine.h"
#include "report/ReportOutput.h"
#include "report/ReportTemplate.h"
#include "sale/SalePrices.h"
#include "db/Database.h"
#include "BenchMachine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace br;

namespace {

std::mt19937 rng(20240614);
int below(int n) { return int(rng() % unsigned(n)); }
template <class T, std::size_t N>
const T &pick(const T (&list)[N])
{
    return list[below(int(N))];
}

void check(int rc, sqlite3 *h, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(h));
        std::exit(2);
    }
}

QString mixedCase(const QString &text)
{
    switch (below(6)) {
    case 0: return text.toUpper();
    case 1: return text.toLower();
    default: return text;
    }
}

QString productDescription()
{
    static const char *const adjectives[] = {"Røkt", "Kaldrøkt", "Varmrøkt", "Gravet", "Fersk", "Frossen",
                                             "Økologisk", "Grov", "Lett", "Ekstra", "Søt", "Hjemmelaget",
                                             "Norsk", "Italiensk", "Spansk", "Fin"};
    static const char *const nouns[] = {
        "laks", "ørret", "makrell", "sild", "torsk", "skinke", "pølse", "bacon", "kylling", "kjøttdeig",
        "brunost", "gulost", "smør", "melk", "fløte", "rømme", "yoghurt", "brød", "knekkebrød", "flatbrød",
        "lefse", "epler", "pærer", "bananer", "jordbær", "blåbær", "bringebær", "tyttebær", "poteter",
        "gulrøtter", "løk", "hvitløk", "agurk", "tomater", "paprika", "brokkoli", "kål", "sjokolade", "kjeks",
        "boller", "kaffe", "te", "juice", "saft", "syltetøy", "honning", "ris", "pasta", "mel", "sukker"};
    static const char *const sizes[] = {"100g", "200g", "250g", "400g", "500g", "1kg", "0,5l", "1l", "1,5l",
                                        "6 stk", "12 stk"};
    QString d;
    if (below(2)) {
        d = QString::fromUtf8(pick(adjectives)) + QLatin1Char(' ') + QString::fromUtf8(pick(nouns));
    } else {
        d = QString::fromUtf8(pick(nouns));
        d[0] = d[0].toUpper();
    }
    if (below(3) == 0)
        d += QStringLiteral(" med ") + QString::fromUtf8(pick(nouns));
    return mixedCase(d + QLatin1Char(' ') + QString::fromUtf8(pick(sizes)));
}

QString ean13()
{
    int sum = 0;
    QString out;
    for (int i = 0; i < 12; ++i) {
        const int digit = i == 0 ? 7 : below(10);
        sum += digit * (i % 2 ? 3 : 1);
        out += QChar(u'0' + digit);
    }
    out += QChar(u'0' + (10 - sum % 10) % 10);
    return out;
}

void fill(const QString &path, int products)
{
    sqlite3 *h = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &h), h, "open");
    registerTextFunctions(h); // the collation the text columns name
    check(sqlite3_exec(h,
                       "BEGIN; DELETE FROM Tax; "
                       "INSERT INTO Tax (TaxCode, Description, Rate) VALUES (3, 'Høy sats', 25); "
                       "INSERT INTO Tax (TaxCode, Description, Rate) VALUES (5, 'Næringsmidler', 15); "
                       "UPDATE Options SET GrossPrices = 0, TopText1 = 'Brastel Kolonial'",
                       nullptr, nullptr, nullptr),
          h, "tax");
    sqlite3_stmt *p = nullptr;
    check(sqlite3_prepare_v2(h,
                             "INSERT INTO Products (ID, BarCode, Description, Price, CostPrice, StockBalance, VATCode, "
                             "ProdPrGr, ProdPrG2, Status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0)",
                             -1, &p, nullptr),
          h, "products");
    std::vector<int> numbers(900000);
    for (int i = 0; i < 900000; ++i)
        numbers[size_t(i)] = 100000 + i;
    std::shuffle(numbers.begin(), numbers.end(), rng);
    numbers.resize(size_t(products));
    for (int id : numbers) {
        const std::string sid = std::to_string(id);
        const std::string bar = ean13().toStdString();
        const std::string desc = productDescription().toStdString();
        sqlite3_bind_text(p, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 2, bar.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(p, 3, desc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(p, 4, 10 + below(99000) / 100.0);
        sqlite3_bind_double(p, 5, 5 + below(50000) / 100.0);
        sqlite3_bind_double(p, 6, below(500));
        sqlite3_bind_int(p, 7, below(3) ? 5 : 3);
        sqlite3_bind_int(p, 8, 1 + below(20));
        check(sqlite3_step(p), h, "product");
        sqlite3_reset(p);
    }
    sqlite3_finalize(p);

    check(sqlite3_prepare_v2(h,
                             "INSERT INTO PriceMatrix (ProdNo, CustNo, CustPrGr, CustPrG2, ProdPrGr, ProdPrG2, R1, R2, "
                             "R3, R4, R5, R6, FrDt, ToDt, SalePr, CstPr, SaleDcP, SaleDcAm, Fixed, Status) "
                             "VALUES (?, ?, ?, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, ?, 0, ?, 0, 0, 0)",
                             -1, &p, nullptr),
          h, "rules");
    const auto rule = [&](const std::string &product, int customer, int customerGroup, int productGroup,
                          double price, double discount) {
        sqlite3_bind_text(p, 1, product.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(p, 2, customer);
        sqlite3_bind_int(p, 3, customerGroup);
        sqlite3_bind_int(p, 4, productGroup);
        sqlite3_bind_double(p, 5, price);
        sqlite3_bind_double(p, 6, discount);
        check(sqlite3_step(p), h, "rule");
        sqlite3_reset(p);
    };
    const auto anyProduct = [&] { return std::to_string(numbers[size_t(below(products))]); };
    for (int customer = 0; customer < 40; ++customer)
        for (int i = 0; i < 4500; ++i)
            rule(anyProduct(), 10001 + customer, 0, 0, 8 + below(80000) / 100.0, 0);
    for (int i = 0; i < products / 5; ++i)
        rule(std::to_string(numbers[size_t(i)]), 0, 0, 0, 8 + below(80000) / 100.0, 0);
    for (int customerGroup = 1; customerGroup <= 5; ++customerGroup)
        for (int productGroup = 1; productGroup <= 20; ++productGroup)
            rule(std::string(), 0, customerGroup, productGroup, 0, 5 + below(20));
    sqlite3_finalize(p);
    check(sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr), h, "commit");
    sqlite3_close(h);
}

void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

double memoryMB(const char *which)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(which))
            return line.mid(int(std::strlen(which))).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The preview shown: the time it took and its pages; closed at once.
class BenchPrompt : public OperatorPrompt
{
public:
    QElapsedTimer started;
    double shownMs = 0;
    int pages = 0;
    bool pageDrawn = false;

    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon, const QString &) override
    {
        std::fprintf(stderr, "  box: %s\n", qPrintable(text));
        return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &, const QString &, const QString &, bool) override
    {
        return std::nullopt;
    }
    void showForm(Form &form, bool) override
    {
        auto *preview = dynamic_cast<FrmReportPreview *>(&form);
        if (!preview)
            return;
        pageDrawn = !preview->currentImage().isNull();
        shownMs = double(started.nsecsElapsed()) / 1e6;
        pages = preview->pageCount();
        preview->unload();
    }
};

struct Report
{
    const char *label;
    const char *file;
    void (*item)();
    std::vector<double> firstPageMs, firstPageMB, pdfMs, pdfMB;
    int pages = 0;
    qint64 pdfBytes = 0;
};

QString cell(const std::vector<double> &samples, const char *format)
{
    const bench::Spread s = bench::spreadOf(samples);
    return QString::asprintf(format, s.median) + QString::asprintf(" (") + QString::asprintf(format, s.low) +
           QStringLiteral("..") + QString::asprintf(format, s.high) + QStringLiteral(")");
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // pages are drawn with fonts
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int products = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;

    QTemporaryDir tmp;
    const QString folder = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    QDir::setCurrent(folder);
    std::printf("Report menu benchmark in %s, %d products, %d rounds\n", qPrintable(folder), products, rounds);
    bench::printMachine("At the start", folder);

    Report reports[] = {{"Price list", "Pricelist.rpt", mnuReportsPriceList_Click, {}, {}, {}, {}},
                        {"Shelf labels", "labels.rpt", mnuReportsLabels_Click, {}, {}, {}, {}}};
    for (const Report &r : reports) {
        QFile::remove(QDir(folder).filePath(QString::fromLatin1(r.file)));
        QFile::copy(QStringLiteral(BR_REPORT_DIR "/") + r.file, QDir(folder).filePath(QString::fromLatin1(r.file)));
    }

    GlobalState &g = gs();
    g.Datapath = folder;
    g.AppTitle = QStringLiteral("Kasse 1");
    const QString path = DatabasePath();
    QFile::remove(path);
    CreateNewDatabase(path);
    QElapsedTimer fillTime;
    fillTime.start();
    fill(path, products);
    std::printf("Filled in %.1f s\n", double(fillTime.elapsed()) / 1000);
    OpenConnections();
    OpenTables();

    std::printf("Resident before the first report: %.0f MB\n", memoryMB("VmRSS:"));
    BenchPrompt prompt;
    setPrompt(&prompt);
    for (int round = 0; round < rounds; ++round) {
        for (Report &r : reports) {
            resetPeakMemory();
            prompt.started.start();
            prompt.shownMs = 0;
            r.item();
            if (prompt.shownMs == 0 || !prompt.pageDrawn)
                std::fprintf(stderr, "%s: no first page\n", r.label);
            r.firstPageMs.push_back(prompt.shownMs);
            r.firstPageMB.push_back(memoryMB("VmHWM:"));
            r.pages = prompt.pages;

            ReportControl &report = CrystalReport();
            report.begin();
            report.ReportFileName = QString::fromLatin1(r.file);
            report.setDataFiles(0, g.Datapath + QStringLiteral("\\BrastelPOS.mdb"));
            report.Functions = saleReportFunctions();
            report.OwnConnection = true;
            report.Destination = 2;
            report.PrintFileName = QDir(folder).filePath(QStringLiteral("bench.pdf"));
            resetPeakMemory();
            QElapsedTimer t;
            t.start();
            report.PrintReport(2);
            r.pdfMs.push_back(double(t.nsecsElapsed()) / 1e6);
            r.pdfMB.push_back(memoryMB("VmHWM:"));
            r.pdfBytes = QFileInfo(report.PrintFileName).size();
        }
    }
    setPrompt(nullptr);

    std::printf("\n%-13s %6s  %-30s %-24s %-30s %-24s %9s\n", "report", "pages", "first page in preview, ms",
                "peak resident, MB", "whole document to PDF, ms", "peak resident, MB", "PDF, MB");
    for (const Report &r : reports)
        std::printf("%-13s %6d  %-30s %-24s %-30s %-24s %9.1f\n", r.label, r.pages,
                    qPrintable(cell(r.firstPageMs, "%.0f")), qPrintable(cell(r.firstPageMB, "%.0f")),
                    qPrintable(cell(r.pdfMs, "%.0f")), qPrintable(cell(r.pdfMB, "%.0f")),
                    double(r.pdfBytes) / 1e6);
    std::printf("(the first page includes the item's pause of 200 ms before the report starts)\n\n");

    // Where the first page's time goes, once per report: the query with its
    // rows read, the lines of the whole document laid out in pages, and the
    // first page drawn.
    std::printf("%-13s %12s %14s %14s\n", "report", "query, ms", "layout, ms", "page 1, ms");
    for (const Report &r : reports) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(r.file)));
        file.open(QIODevice::ReadOnly);
        const ReportTemplate layout = parseReportTemplate(QString::fromUtf8(file.readAll()), QString::fromLatin1(r.file));
        Database own;
        own.open(path, Database::OpenMode::ReadOnly);
        QElapsedTimer t;
        t.start();
        const ReportRun run(layout, {}, QString(), own, saleReportFunctions());
        const double query = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const ReportPageImages pages(run);
        const double laidOut = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const QImage first = pages.page(0);
        std::printf("%-13s %12.0f %14.0f %14.0f\n", r.label, query, laidOut, double(t.nsecsElapsed()) / 1e6);
        own.Close();
    }
    std::printf("\n");
    bench::printMachine("At the end", folder);
    CloseTables();
    CloseConnections();
    return 0;
}
