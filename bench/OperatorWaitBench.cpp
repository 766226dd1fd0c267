// Every wait the operator meets from the till's menus and keys on a big shop:
// 100,000 products each with a price for everyone and a customer's price
// (200,000 rules), 50,000 customers and 100,000 sales of history (600,000
// lines, the last day's 300 sales not settled), filled by BigShop.
//
// The till is opened as the program opens it, its main window shown
// (offscreen unless QT_QPA_PLATFORM names another platform), and each wait is
// opened as the operator opens it: a key pressed in the product box, or a
// menu item's action triggered. The time runs from the key or the item to
// the next thing the operator sees with its content drawn: a window (its
// events handled, then drawn if nothing had drawn it), or a box (a message or
// a question, answered by the bench). A box answered or a window closed
// starts the next step of the same wait, up to the sale screen drawn again;
// each step is a row. Whether the hourglass was shown during the step is
// printed beside it (the sign a cashier gets where a step cannot be quick).
//
// Each round opens every wait once, in the order of the table; a round
// before them warms the caches. Figures: milliseconds, the median of the
// rounds with the lowest and highest round.
//
//   operator_wait_bench [rounds] [--only TEXT]
//   BR_BENCH_DIR names the folder for the database (default: a temporary one).

#include "BenchMachine.h"
#include "BenchTill.h"
#include "BigShop.h"

#include "app/TillRoutines.h"
#include "base/Clock.h"
#include "core/Connections.h"
#include "core/GlobalState.h"
#include "core/NewDatabase.h"
#include "db/Database.h"
#include "db/DbConnection.h"
#include "db/TextCollation.h"
#include "form/Controls.h"
#include "prompt/Hourglass.h"
#include "sale/FrmMain.h"
#include "sale/MainWindowRoutines.h"
#include "salemodel/SaleModel.h"
#include "tillui/FrmMainView.h"
#include "tillui/TillViews.h"
#include "ui/QtOperatorPrompt.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace br;

namespace {

int rounds = bench::sized(5, 1);

// --- The steps of one wait ---

struct Step
{
    QString what;     // what ended it: a window's name, a box's text
    double ms = 0;
    bool hourglass = false;
    double pausedMs = 0; // of ms, the till's own pauses (Pause), which block it
};

// The system's clock, counting the pauses the till makes.
class PauseCountingClock : public SystemClock
{
public:
    double pausedMs = 0;
    void sleep(double seconds) override
    {
        QElapsedTimer t;
        t.start();
        SystemClock::sleep(seconds);
        pausedMs += double(t.nsecsElapsed()) / 1e6;
    }
};
PauseCountingClock pauseClock;

// Counts the paintings of each top-level window since the last mark.
class PaintWatch : public QObject
{
public:
    std::map<QWidget *, int> paints;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            if (auto *w = qobject_cast<QWidget *>(watched))
                ++paints[w->window()];
        return false;
    }
};

PaintWatch *paintWatch = nullptr;
bool hourglassShown = false;

class Probe
{
public:
    std::vector<Step> steps;
    bool running = false;

    void start()
    {
        steps.clear();
        running = true;
        resume();
    }
    // A step begins: at the key, or as a box is answered or a window closed.
    void resume()
    {
        pauseClock.pausedMs = 0;
        paintWatch->paints.clear();
        hourglassShown = Hourglass::shown();
        m_clock.start();
    }
    // `window` is drawn (when nothing drew it while its events were handled)
    // and the step ends.
    void shown(const QString &what, QWidget *window)
    {
        if (!running)
            return;
        QCoreApplication::processEvents();
        if (window && paintWatch->paints[window] == 0)
            window->repaint();
        steps.push_back({what, double(m_clock.nsecsElapsed()) / 1e6, hourglassShown || Hourglass::shown(),
                         pauseClock.pausedMs});
    }
    void asked(const QString &what)
    {
        if (running)
            steps.push_back({what, double(m_clock.nsecsElapsed()) / 1e6, hourglassShown || Hourglass::shown(),
                             pauseClock.pausedMs});
    }

private:
    QElapsedTimer m_clock;
};

Probe probe;

// --- The operator: answers and what to do in each window ---

struct Script
{
    // Input boxes: the answer, or nullopt (cancelled). Message boxes: the
    // button; by default the one Escape gives.
    std::function<std::optional<QString>(const QString &prompt, const QString &defaultText)> input;
    std::function<MsgResult(const QString &text, MsgButtons buttons)> box;
    // In a modal window once it is shown; by default it is closed (unloaded).
    std::function<void(Form &)> inWindow;
};

QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.size() > 46 ? text.left(43) + QStringLiteral("...") : text;
}

class BenchPrompt : public QtOperatorPrompt
{
public:
    Script script;
    std::vector<Form *> modeless;
    bool verbose = false;

    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon, const QString &) override
    {
        probe.asked(QStringLiteral("box \"%1\"").arg(oneLine(text)));
        const MsgResult answer = script.box ? script.box(text, buttons) : escapeAnswer(buttons);
        if (verbose)
            std::fprintf(stderr, "    box: %s -> %d\n", qPrintable(text), int(answer));
        probe.resume();
        return answer;
    }
    MsgResult messageBoxWithDefault(const QString &text, MsgButtons buttons, MsgIcon icon, const QString &title,
                                    MsgResult) override
    {
        return messageBox(text, buttons, icon, title);
    }
    std::optional<QString> inputBox(const QString &question, const QString &, const QString &defaultText,
                                    bool) override
    {
        probe.asked(QStringLiteral("input \"%1\"").arg(oneLine(question)));
        std::optional<QString> answer = script.input ? script.input(question, defaultText) : std::nullopt;
        if (verbose)
            std::fprintf(stderr, "    input: %s -> %s\n", qPrintable(oneLine(question)),
                         answer ? qPrintable(*answer) : "(cancelled)");
        probe.resume();
        return answer;
    }
    void showForm(Form &form, bool modal) override
    {
        if (!modal) {
            QtOperatorPrompt::showForm(form, false);
            if (std::find(modeless.begin(), modeless.end(), &form) == modeless.end())
                modeless.push_back(&form);
            return;
        }
        // Once the modal window's loop runs: drawn, then the operator's turn.
        QTimer::singleShot(0, [this, &form] {
            QWidget *window = QApplication::activeModalWidget();
            probe.shown(form.name(), window);
            if (verbose)
                std::fprintf(stderr, "    window %s\n", qPrintable(form.name()));
            probe.resume();
            if (script.inWindow)
                script.inWindow(form);
            if (Form::isLoaded(&form) && !form.isUnloaded() && form.isVisible())
                form.unload();
        });
        QtOperatorPrompt::showForm(form, true);
    }
};

BenchPrompt *benchPrompt = nullptr;

// --- The waits ---

enum class Sale { Any, Empty, WithLines };

struct Wait
{
    QString label;      // the key or the menu item
    std::function<void()> open;
    Sale sale = Sale::Any;
    bool administrator = false;
    Script script;
    std::vector<std::vector<Step>> samples;
};

FrmMainView *mainView = nullptr;
QLineEdit *productBox = nullptr;
bench::BigShop shop;
std::mt19937 random(71);

void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    productBox->setFocus();
    QTest::keyClick(productBox, Qt::Key(key), modifiers);
}

void triggerMenu(MenuItem &item)
{
    QAction *action = mainView->actionFor(item);
    if (!action) {
        std::fprintf(stderr, "no action for %s\n", qPrintable(item.caption()));
        std::exit(2);
    }
    // A hidden item is reached by its shortcut, as the operator reaches it.
    action->trigger();
}

void scanLines(int count)
{
    for (int i = 0; i < count; ++i) {
        productBox->setFocus();
        productBox->selectAll();
        QTest::keyClicks(productBox, QString::fromStdString(shop.productIds[random() % shop.productIds.size()]));
        QTest::keyClick(productBox, Qt::Key_Return);
        QCoreApplication::processEvents();
    }
}

// The sale a wait starts from, set up outside the time.
void prepareSale(Sale sale)
{
    Script quiet;
    quiet.box = [](const QString &text, MsgButtons b) {
        return text.startsWith(QLatin1String("Skal salget avbrytes")) ? MsgResult::Yes : escapeAnswer(b);
    };
    std::swap(benchPrompt->script, quiet);
    if (sale == Sale::Empty && gs().CurrentLineNo > 0)
        routines::SaleReset();
    if (sale == Sale::WithLines && gs().CurrentLineNo < 3)
        scanLines(3);
    std::swap(benchPrompt->script, quiet);
}

void closeModeless()
{
    for (Form *form : benchPrompt->modeless)
        if (Form::isLoaded(form) && !form->isUnloaded())
            form->unload();
    benchPrompt->modeless.clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void runWait(Wait &wait, bool keep)
{
    prepareSale(wait.sale);
    GlobalState &g = gs();
    g.IsAdministrator = g.IsSuperuser = wait.administrator;
    QCoreApplication::processEvents();
    benchPrompt->script = wait.script;
    benchPrompt->modeless.clear();
    probe.start();
    wait.open();
    // A window left open (not modal) is the end of the wait; otherwise the
    // sale screen drawn again.
    std::vector<Form *> shown;
    QCoreApplication::processEvents();
    for (Form *form : benchPrompt->modeless)
        if (Form::isLoaded(form) && !form->isUnloaded() && form->isVisible()) {
            QWidget *view = benchPrompt->viewOf(*form);
            if (view && paintWatch->paints[view->window()] == 0)
                view->window()->repaint();
            shown.push_back(form);
        }
    // The last window shown names the step (the database editor shows its
    // tables' windows first, then its own around them).
    QString what = shown.empty() ? QStringLiteral("the sale screen") : shown.back()->name();
    if (shown.size() > 1)
        what += QStringLiteral(" (%1 windows in it)").arg(shown.size() - 1);
    probe.shown(what, shown.empty() ? mainView : nullptr);
    probe.running = false;
    closeModeless();
    benchPrompt->script = {};
    g.IsAdministrator = g.IsSuperuser = false;
    if (keep)
        wait.samples.push_back(probe.steps);
}

std::vector<Wait> makeWaits()
{
    FrmMain &w = frmMain();
    const auto key = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) { return [k, m] { pressKey(k, m); }; };
    const auto menu = [](MenuItem &item) { return [&item] { triggerMenu(item); }; };
    // A receipt of the last settled day, for the keys that ask for one.
    const QString oldSale = QString::number(shop.lastSaleId - 400);
    const auto answer = [](QString text) {
        Script s;
        s.input = [text](const QString &, const QString &) { return std::optional<QString>(text); };
        return s;
    };

    std::vector<Wait> waits;
    const auto add = [&](QString label, std::function<void()> open, Sale sale = Sale::Any, bool admin = false,
                         Script script = {}) {
        waits.push_back({std::move(label), std::move(open), sale, admin, std::move(script), {}});
    };

    // The keys of the sale screen.
    add(QStringLiteral("F1 key help"), key(Qt::Key_F1));
    add(QStringLiteral("F2 find product"), key(Qt::Key_F2), Sale::Empty);
    {
        Script s;
        s.inWindow = [](Form &f) {
            if (f.name() == QLatin1String("frmFindProduct"))
                if (auto *b = dynamic_cast<CommandButton *>(f.control(QStringLiteral("btEditProduct"))))
                    b->click();
        };
        add(QStringLiteral("F2, Endre produkt"), key(Qt::Key_F2), Sale::Empty, true, s);
    }
    add(QStringLiteral("F3 find customer"), key(Qt::Key_F3), Sale::Empty);
    {
        Script s;
        s.inWindow = [](Form &f) {
            if (f.name() == QLatin1String("frmFindCustomer"))
                if (auto *b = dynamic_cast<CommandButton *>(f.control(QStringLiteral("btEditCustomer"))))
                    b->click();
        };
        add(QStringLiteral("F3, Endre kunde"), key(Qt::Key_F3), Sale::Empty, true, s);
    }
    {
        Script s;
        s.box = [](const QString &, MsgButtons) { return MsgResult::Yes; };
        add(QStringLiteral("F4 cancel the sale"), key(Qt::Key_F4), Sale::WithLines, false, s);
    }
    add(QStringLiteral("F5 credit a sale (cancelled)"), key(Qt::Key_F5), Sale::Empty);
    add(QStringLiteral("F5 credit a sale, its number"), key(Qt::Key_F5), Sale::Empty, false, answer(oldSale));
    add(QStringLiteral("F6 quantity"), key(Qt::Key_F6), Sale::WithLines);
    add(QStringLiteral("F7 price"), key(Qt::Key_F7), Sale::WithLines);
    add(QStringLiteral("Alt+F7 cost price"), key(Qt::Key_F7, Qt::AltModifier), Sale::WithLines);
    add(QStringLiteral("F8 discount"), key(Qt::Key_F8), Sale::WithLines);
    add(QStringLiteral("F10 cash"), key(Qt::Key_F10), Sale::WithLines);
    {
        Script s = answer(QString());
        s.input = [](const QString &, const QString &due) { return std::optional<QString>(due); };
        add(QStringLiteral("F10 cash, the amount due"), key(Qt::Key_F10), Sale::WithLines, false, s);
    }
    add(QStringLiteral("F11 bank card"), key(Qt::Key_F11), Sale::WithLines);
    add(QStringLiteral("F12 credit"), key(Qt::Key_F12), Sale::WithLines);
    add(QStringLiteral("Ctrl+F1 card 1"), key(Qt::Key_F1, Qt::ControlModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+F9 discount in kroner"), key(Qt::Key_F9, Qt::ControlModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+F10 advance payment"), key(Qt::Key_F10, Qt::ControlModifier), Sale::Empty);
    add(QStringLiteral("Ctrl+F11 IOU"), key(Qt::Key_F11, Qt::ControlModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+F12 invoice payment"), key(Qt::Key_F12, Qt::ControlModifier), Sale::Empty);
    add(QStringLiteral("Alt+H find order"), key(Qt::Key_H, Qt::AltModifier), Sale::Empty);
    add(QStringLiteral("Alt+V goods received"), key(Qt::Key_V, Qt::AltModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+R charge to room"), key(Qt::Key_R, Qt::ControlModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+A room bill (cancelled)"), key(Qt::Key_A, Qt::ControlModifier), Sale::Empty);
    {
        Script s;
        s.input = [](const QString &, const QString &) {
            static int next = 0;
            const std::optional<QString> n = QString::number(100 + next++ % 40);
            return n;
        };
        add(QStringLiteral("Ctrl+A room bill, its room"), key(Qt::Key_A, Qt::ControlModifier), Sale::Empty, false, s);
    }
    add(QStringLiteral("Ctrl+S serial number"), key(Qt::Key_S, Qt::ControlModifier), Sale::WithLines);
    add(QStringLiteral("Ctrl+P receipt copy (cancelled)"), key(Qt::Key_P, Qt::ControlModifier), Sale::Empty, true);
    add(QStringLiteral("Ctrl+P receipt copy, its number"), key(Qt::Key_P, Qt::ControlModifier), Sale::Empty, true,
        answer(oldSale));
    add(QStringLiteral("Alt+K receipt grid"), key(Qt::Key_K, Qt::AltModifier), Sale::WithLines);

    // The menus.
    add(QStringLiteral("File: specific product"), menu(w.mnuGetSpecificProductVBus), Sale::Any, true);
    add(QStringLiteral("File: new product"), menu(w.mnuFileNewProduct), Sale::Any, true);
    add(QStringLiteral("File: specific customer"), menu(w.mnuGetSpecificCustomerVBus), Sale::Any, true);
    add(QStringLiteral("File: new customer"), menu(w.mnuFileNewCustomer), Sale::Any);
    add(QStringLiteral("File: system login"), menu(w.mnuFileLogin));
    add(QStringLiteral("File: tax codes"), menu(w.mnuFileEditTax), Sale::Any, true);
    add(QStringLiteral("Proc: save as quote"), menu(w.mnuProcSaveAsQuote), Sale::WithLines);
    add(QStringLiteral("Proc: save as loan"), menu(w.mnuProcSaveAsLoan), Sale::WithLines);
    add(QStringLiteral("Proc: goods received"), menu(w.mnuProcGoodsReceived), Sale::WithLines);
    add(QStringLiteral("Proc: retrieve a quote (cancelled)"), menu(w.mnuProcRetrieveQuote), Sale::Empty);
    {
        // Each round another of the year's quotes.
        Script s;
        s.input = [](const QString &, const QString &) {
            static int next = 0;
            const std::optional<QString> n = QString::number(shop.quoteIds[std::size_t(next++) % shop.quoteIds.size()]);
            return n;
        };
        add(QStringLiteral("Proc: retrieve a quote, its number"), menu(w.mnuProcRetrieveQuote), Sale::Empty, false, s);
    }
    add(QStringLiteral("Proc: recalculate the sale"), menu(w.mnuSaleRecalc), Sale::WithLines);
    add(QStringLiteral("Proc: total discount in %"), menu(w.mnuProcDiscountPercent), Sale::WithLines);
    add(QStringLiteral("Proc: all transactions"), menu(w.mnuProcEditTrans), Sale::Any, true);
    add(QStringLiteral("Reports: day-end"), menu(w.mnuReportsDayEnd), Sale::Empty, true);
    add(QStringLiteral("Reports: sales per hour"), menu(w.mnuReportsTimeChart));
    add(QStringLiteral("Reports: customers per hour"), menu(w.mnuReportsTimeChart2));
    add(QStringLiteral("System: database editor"), menu(w.mnuSystemDatabaseEdit), Sale::Empty, true);
    add(QStringLiteral("System: options"), menu(w.mnuSystemOptions), Sale::Any, true);
    add(QStringLiteral("Help: about"), menu(w.mnuHelpAbout));
    return waits;
}

QString cell(const bench::Spread &s)
{
    return QStringLiteral("%1 (%2-%3)").arg(s.median, 0, 'f', 1).arg(s.low, 0, 'f', 1).arg(s.high, 0, 'f', 1);
}

void print(const Wait &wait)
{
    if (wait.samples.empty())
        return;
    // The steps of the first round name the rows; a round that went another
    // way is counted apart.
    const std::vector<Step> &first = wait.samples.front();
    int other = 0;
    for (const auto &s : wait.samples)
        if (s.size() != first.size())
            ++other;
    for (std::size_t i = 0; i < first.size(); ++i) {
        std::vector<double> ms, paused;
        bool hourglass = false;
        for (const auto &s : wait.samples)
            if (s.size() == first.size()) {
                ms.push_back(s[i].ms);
                paused.push_back(s[i].pausedMs);
                hourglass = hourglass || s[i].hourglass;
            }
        const bench::Spread spread = bench::spreadOf(ms);
        const double pause = bench::spreadOf(paused).median;
        std::printf("  %-34s %-52s %22s %-9s %s%s\n", i == 0 ? qPrintable(wait.label) : "",
                    qPrintable(QStringLiteral("%1 %2").arg(i == 0 ? QStringLiteral("->") : QStringLiteral("then"),
                                                           first[i].what)),
                    qPrintable(cell(spread)), hourglass ? "hourglass" : "",
                    pause > 0.05 ? qPrintable(QStringLiteral("(%1 ms of it the till's own pause)").arg(pause, 0, 'f', 1))
                                 : "",
                    spread.median > 100 && !hourglass ? "  OVER 100 ms" : "");
    }
    if (other > 0)
        std::printf("  %-32s (%d rounds went another way)\n", "", other);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString only;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--only") && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else
            rounds = std::max(1, arg.toInt());
    }
    const bool verbose = qEnvironmentVariableIsSet("BR_BENCH_VERBOSE");

    QTemporaryDir tmp;
    const QString folder = qEnvironmentVariableIsSet("BR_BENCH_DIR") ? qEnvironmentVariable("BR_BENCH_DIR") : tmp.path();
    const QString path = folder + QStringLiteral("/BrastelPOS.mdb");
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    const bench::BigShopSize size = bench::BigShopSize::chosen();
    std::fprintf(stderr, "Filling %s: %d products, %d price rules, %d customers, %d sales...\n", qPrintable(path),
                 size.products, 2 * size.products, size.customers, size.sales);
    CreateNewDatabase(path);
    {
        sqlite3 *h = nullptr;
        sqlite3_open(path.toUtf8().constData(), &h);
        registerTextFunctions(h);
        std::mt19937 fillRandom(20240614);
        shop = bench::fillBigShop(h, size, fillRandom);
        // Receipts are written to text files and a copy is shown in the
        // preview, so no printer is needed; the till's report files are
        // found in the program's folder, the working folder.
        sqlite3_exec(h, "UPDATE Options SET ReceiptDestination = 2, Long4 = 0", nullptr, nullptr, nullptr);
        sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }

    QDir::setCurrent(QStringLiteral(BR_REPORT_DIR));
    bench::openTillIn(folder);
    // The receipt's report files as the settings name them when the INI file names none.
    gs().ReceiptReportFileName = gs().ReceiptReportFileName2 = QStringLiteral("receipt.rpt");
    BenchPrompt prompt;
    prompt.verbose = verbose;
    benchPrompt = &prompt;
    registerTillViews(prompt);
    setPrompt(&prompt);
    PaintWatch watch;
    paintWatch = &watch;
    app.installEventFilter(&watch);
    setClock(&pauseClock);
    Hourglass::setHandler([](bool shown) {
        if (shown)
            hourglassShown = true;
    });

    FrmMain &w = frmMain();
    w.Show();
    mainView = qobject_cast<FrmMainView *>(prompt.viewOf(w));
    if (!mainView) {
        std::fprintf(stderr, "the main window was not shown\n");
        return 2;
    }
    mainView->activateWindow();
    (void)QTest::qWaitForWindowExposed(mainView);
    productBox = qobject_cast<QLineEdit *>(mainView->widgetFor(w.tbProductID));
    QCoreApplication::processEvents();

    std::vector<Wait> waits = makeWaits();
    if (!only.isEmpty())
        waits.erase(std::remove_if(waits.begin(), waits.end(),
                                   [&](const Wait &x) { return !x.label.contains(only, Qt::CaseInsensitive); }),
                    waits.end());

    std::printf("Every wait from the till's menus and keys: %d products, %d price rules, %d customers, %d sales; "
                "%d rounds after one to warm up; ms: median (lowest-highest round)\n",
                size.products, 2 * size.products, size.customers, size.sales, rounds);
    bench::printMachine("At the start", folder);
    for (int r = -1; r < rounds; ++r) {
        for (Wait &wait : waits) {
            if (verbose)
                std::fprintf(stderr, "%s\n", qPrintable(wait.label));
            runWait(wait, r >= 0);
        }
    }
    for (const Wait &wait : waits)
        print(wait);
    for (const Wait &wait : waits)
        bench::requireWork(!wait.samples.empty() && !wait.samples.front().empty(), "operator_wait_bench",
                           QStringLiteral("%1 reached nothing the operator sees").arg(wait.label));
    bench::printMachine("At the end", folder);
    setPrompt(nullptr);
    setClock(nullptr);
    return 0;
}
