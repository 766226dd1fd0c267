// A random cashier on the real sale screen: the real views, the program's
// Qt prompt with its dialogs and the type-ahead holder, keys handed in as
// the window system hands them (QWindowSystemInterface, stamped with Qt's
// event clock) to the window that has the focus. Each sequence is a day of
// random movements of a cashier with a scanner: scans of every kind of
// product, quantities, prices, discounts, every tender, documents, menus,
// searches, cancel and credit, boxes answered after they show or typed
// ahead. The cashier's own keys come at a person's pace (10 to 400 ms a
// key, rolled now and then: the next key down before the last is up) or
// all at once from a keyboard's macro. The scanner frames its codes with
// asterisks, 1 to 30 ms a key and now and then stretched by a busy
// machine; in a share of each day's scans it sends a bar code unframed at
// 1 to 10 ms a key, away from the cashier's keys, where time alone tells
// it from typing.
//
// Whenever the till waits for the operator, and at each sale's close, what
// the screen shows is checked against the tables: each receipt line
// (product, quantity, price, amount), the amount due or the change, every
// money row kept, every krone on a sale a day-end counts, each line's
// quantity, price and serial number typed for it, and each code of a
// movement of scans a line of its product. No box may be answered by
// a key typed before it showed, nor show while a write transaction is open.
// At a sequence's end the day-end dialog's figures are compared with the
// money stored and with the drawer (every cash row the till ever stored,
// deleted or not), and the day goes through the till's Visma and GLOBAL
// day-ends, whose vouchers balance and whose cash account moves as the
// cash rows and, on the Visma road, as the drawer; then through the XML
// day-end into the day-end server's Visma and SAP roads.
//
// Days hold exchanges and sales given up after a cash part, and now and
// then the till ends and starts again (between sales, with a sale open,
// after a day-end road run meanwhile), the start's recovery answered as it
// asks. After each start and at the day's end: each sale closed once, no
// receipt printed twice, the drawer as the tables hold it and each krone
// of it counted by the day-end or named by it; the sales a till not
// running left on the same data folder stay as that till left them, and
// whatever a till shows or prints is its own point of sale's.
//
// Every other day a second till ("Kasse 2", its own customers) sells on
// the same data folder at the same time: this program started again as
// that till, in a process of its own, once or twice in the day, with its
// own seed. It starts on the database the first till uses (its start's
// recovery takes its own open sales only), starts again now and then, at
// its last run's end leaves a sale open (with money on it or none) and
// runs its XML day-end, whose data set goes to the day-end server with the
// first till's. When both have ended: each sale of either as its till left
// it, each receipt printed once and by its own till, the second till's
// drawer as the tables hold it, and the day-end's figures and roads count
// the drawers of both.
//
// Every sequence prints its seed, and the second till each of its runs'
// seeds. BR_CASHIER_SEED=<seed> replays that one sequence (the second
// till's runs from the seeds it gives them, their timing as it comes);
// BR_CASHIER_SEQUENCES=<n> runs n sequences (from BR_CASHIER_BASE_SEED);
// BR_CASHIER_TILLS=1 or 2 gives no day or every day a second till;
// BR_CASHIER_TRACE lists each movement (the second till's after it ends);
// BR_CASHIER_KEEP keeps the day-end server's folders. The faults it finds
// are counted per sale and per day; any fails the test, which prints the
// rate of wrong sales and the first findings; the second till's are
// marked "Kasse 2" and carry its run's seed.

#include "RoutineRecorder.h"
#include "ScriptedPrompt.h"
#include "TestClock.h"
#include "TestHelpers.h"
#include "TillDatabase.h"
#include "BalancedDay.h"

#include "app/TillRoutines.h"
#include "core/GlobalState.h"
#include "dayend/DayEndRun.h"
#include "dayend/DayEndSteps.h"
#include "dayend/DayEndTotals.h"
#include "dayendfiles/DayEndOmissions.h"
#include "core/Connections.h"
#include "core/CoreRoutines.h"
#include "sales/Codes.h"
#include "sales/SaleStates.h"
#include "export/GlobalDayEndRun.h"
#include "export/XmlDayEnd.h"
#include "core/NewDatabase.h"
#include "SimulatedCompany.h"
#include "dayendserver/FrmServerMain.h"
#include "dayendserver/ServerRoutines.h"
#include "dayendserver/ServerStartup.h"
#include "dayendserver/ServerState.h"
#include "sap/SapRoutines.h"
#include "sap/SapSession.h"
#include "visma/VismaRoutines.h"
#include "sale/FrmMain.h"
#include "sale/MainWindowRoutines.h"
#include "salemodel/ReceiptLineHub.h"
#include "tillui/FrmMainView.h"
#include "tillui/TillViews.h"
#include "ui/FormView.h"
#include "ui/QtOperatorPrompt.h"
#include "ui/TypeAhead.h"

#include "db/Database.h"
#include "db/DbConnection.h"
#include "db/Recordset.h"
#include "base/Helpers.h"
#include "base/NumberText.h"
#include "core/Rounding.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QInputDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include "db/PointOfSaleLock.h"
#include "recordset/PersistedRecordset.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <sqlite3.h>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace br {
namespace {

// ---- The register ----

struct Product
{
    const char *id;
    const char *description;
    double price;
    double defaultQty;
    double factor = 1;
    int useSN = 0;
    const char *linked = "";
};

// Every kind the register holds: plain, price 0 (asks its price), standard
// quantity 0 and weighed (ask their quantity), serial number, deposit (a
// negative price), one with a linked deposit, one with sub-products, one
// with a factor; the sub-products are sold only as parts.
const Product products[] = {
    {"1001", "Kaffe", 49.90, 1},
    {"1002", "Melk", 21.50, 1},
    {"1003", "Brød", 34.90, 1},
    {"9001", "Gave", 0, 1},
    {"9002", "Spiker løs", 34.50, 0},
    {"9003", "Røkt laks kg", 89.90, 0},
    {"9004", "Mobiltelefon", 1990.00, 1, 1, 1},
    {"9005", "Pant", -2.00, 1},
    {"9006", "Øl", 25.00, 1, 1, 0, "9005"},
    {"9007", "Gavekurv", 299.00, 1},
    {"9008", "Plank", 30.00, 1, 2.5},
    {"9101", "Kurv", 0, 1},
    {"9102", "Sjokolade", 0, 2},
};
const QStringList partsOnly{QStringLiteral("9101"), QStringLiteral("9102")};

// The bar codes on the goods (EAN-13, EAN-8 on the small ones); the sale
// screen finds a product by its bar code as by its number. The unknown
// number 4711's is on no product of the register.
const std::pair<const char *, const char *> barCodes[] = {
    {"1001", "7040000010015"}, {"1002", "7040000010022"}, {"1003", "7040000010039"}, {"9001", "7040000090017"},
    {"9002", "70490022"},      {"9003", "7040000090031"}, {"9004", "7040000090048"}, {"9005", "70490053"},
    {"9006", "7040000090062"}, {"9007", "7040000090079"}, {"9008", "7040000090086"}, {"4711", "7040000047110"},
};

QString barCodeOf(const QString &id)
{
    for (const auto &[product, code] : barCodes)
        if (id == QLatin1String(product))
            return QString::fromLatin1(code);
    return QString();
}

const Product *productOf(const QString &id)
{
    for (const Product &p : products)
        if (id.trimmed() == QLatin1String(p.id))
            return &p;
    return nullptr;
}

// What a scanned code sells without a box: a product sold at its own price,
// quantity and no serial number (a bar code's product as its number's).
const Product *plainProductOf(const QString &code)
{
    QString id = code;
    for (const auto &[product, bar] : barCodes)
        if (code == QLatin1String(bar))
            id = QString::fromLatin1(product);
    const Product *p = productOf(id);
    return p && p->price != 0 && p->defaultQty != 0 && !p->useSN && id != QLatin1String("9007") ? p : nullptr;
}

// The values the cashier types into boxes. None is a product number, so a
// scan that lands in a box shows as a value nobody typed for the line.
const QStringList quantities{"2", "3", "0,5", "-1", "1,25", "0,235"};
const QStringList prices{"12,50", "99", "150", "7,90"};
const QStringList discounts{"10", "25", "50"};
const QStringList tenders{"50", "100", "200", "500", "1000"};

void fillRegister(test::TillDatabase &till)
{
    till.insert("Tax", {{"TaxCode", 3}, {"Rate", 25.0}});
    for (const Product &p : products)
        till.insert("Products", {{"ID", p.id}, {"BarCode", barCodeOf(QString::fromLatin1(p.id))},
                                 {"Description", QString::fromUtf8(p.description)}, {"Price", p.price},
                                 {"CostPrice", std::fabs(p.price) / 2}, {"VATCode", 3}, {"DefaultQty", p.defaultQty},
                                 {"Factor", p.factor}, {"DefaultDiscount", 0.0}, {"UseSN", p.useSN},
                                 {"LinkedProductID", QString::fromLatin1(p.linked)}, {"SalesAccount", 3000},
                                 {"StockStatus", 0}, {"StockBalance", 10.0}});
    till.insert("SubProducts", {{"ID", 1}, {"ProductID", "9007"}, {"SubProductID", "9101"}, {"Description", "Kurv"},
                                {"DefaultQty", 1.0}, {"DefaultPrice", 0.0}, {"Factor", 1.0}});
    till.insert("SubProducts", {{"ID", 2}, {"ProductID", "9007"}, {"SubProductID", "9102"},
                                {"Description", "Sjokolade"}, {"DefaultQty", 2.0}, {"DefaultPrice", 0.0},
                                {"Factor", 1.0}});
    for (const char *id : {"10000", "10001", "10002"})
        till.insert("Customers", {{"ID", id}, {"Name", QStringLiteral("Kunde ") + QLatin1String(id)}});
    for (const auto &[column, value] : test::balancedDayOptions())
        till.setOption(column, value);
    till.setOption(QStringLiteral("Card2Name"), QStringLiteral("Gavekort"));
    till.setOption(QStringLiteral("Card2Account"), 1950);
    till.setOption(QStringLiteral("RoundOff"), 3);
    till.setOption(QStringLiteral("StockNo"), 1);
    // A new shop resets the entry line after each line.
    till.setOption(QStringLiteral("AutoNewLine"), -1);
    till.setOption(QStringLiteral("BAXI"), 0);
    gs().SubProducts = QStringLiteral("1");
}

// ---- Keys ----

struct Key
{
    int key;
    Qt::KeyboardModifiers mods;
    QString text;
    int pauseAfter = 0; // ms before the next key; 0 within a burst
    bool scanned = false; // a key of a scanner's code
    bool rolled = false;  // released only once the next key is down
    bool timeTells = false; // the first key of an unframed code
};

// The native scan code a scanner's keys carry here, so the watch on boxes
// knows them wherever they are delivered.
constexpr quint32 scannerMark = 0x5ca7;
// How long after a person's key the keys that follow count as the same
// movement ("F10 1 5 0 Enter" from a macro, spread by a busy machine).
constexpr qint64 movementMs = 250;
// A gap inside a code from this long on is a busy machine's stretch.
constexpr int stretchMs = 50;
using Movement = std::vector<Key>;

Key plain(int key, const QString &text = QString()) { return {key, Qt::NoModifier, text}; }
Key fkey(int n, Qt::KeyboardModifiers mods = Qt::NoModifier) { return {Qt::Key_F1 + n - 1, mods, QString()}; }
Key alt(char letter) { return {Qt::Key_A + (letter - 'A'), Qt::AltModifier, QString(QChar(letter).toLower())}; }
Key ctrl(int key) { return {key, Qt::ControlModifier, QString()}; }
Key enter() { return plain(Qt::Key_Return, QStringLiteral("\r")); }
Key escape() { return plain(Qt::Key_Escape, QString(QChar(27))); }
Key tab() { return plain(Qt::Key_Tab, QStringLiteral("\t")); }

void typeText(Movement &m, const QString &text)
{
    for (const QChar c : text) {
        if (c.isDigit())
            m.push_back(plain(Qt::Key_0 + c.digitValue(), c));
        else if (c == QLatin1Char(','))
            m.push_back(plain(Qt::Key_Comma, c));
        else if (c == QLatin1Char('-'))
            m.push_back(plain(Qt::Key_Minus, c));
        else if (c == QLatin1Char('*'))
            m.push_back(plain(Qt::Key_Asterisk, c));
        else if (c.isLetter())
            m.push_back({Qt::Key_A + (c.toUpper().unicode() - 'A'), c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier,
                         QString(c)});
    }
}

QString describe(const Movement &m)
{
    QStringList out;
    for (const Key &k : m) {
        QString name;
        if (k.key >= Qt::Key_F1 && k.key <= Qt::Key_F12)
            name = QStringLiteral("F%1").arg(k.key - Qt::Key_F1 + 1);
        else if (k.key == Qt::Key_Return)
            name = QStringLiteral("Enter");
        else if (k.key == Qt::Key_Escape)
            name = QStringLiteral("Esc");
        else if (k.key == Qt::Key_Tab)
            name = QStringLiteral("Tab");
        else
            name = k.text.isEmpty() ? QString(QChar(k.key)) : k.text.toUpper();
        if (k.scanned && k.key != Qt::Key_Return)
            name = name.toLower();
        if (k.mods & Qt::ControlModifier)
            name.prepend(QStringLiteral("Ctrl+"));
        if (k.mods & Qt::AltModifier)
            name.prepend(QStringLiteral("Alt+"));
        if (k.rolled)
            name += QLatin1Char('~');
        if (k.pauseAfter > 0)
            name += QStringLiteral("(%1ms)").arg(k.pauseAfter);
        out << name;
    }
    return out.join(QLatin1Char(' '));
}

qint64 eventClock() { return QWindowSystemInterfacePrivate::eventTime.elapsed(); }

// ---- What is wrong, per sale ----

struct Findings
{
    std::map<QString, int> kinds;          // check -> wrong sales
    std::map<qint64, std::set<QString>> bySale;
    QStringList first;                     // the first findings in full
    int sales = 0;
    int wrongSales = 0;
    int wrongDays = 0;
    // Each finding as it was first made, for the first till to take over
    // when this process is the second till.
    struct Made
    {
        qint64 sale;
        QString kind, what;
        QStringList recent;
    };
    std::vector<Made> made;

    void add(qint64 sale, const QString &kind, const QString &what, quint64 seed, const QStringList &recent)
    {
        if (!bySale[sale].insert(kind).second)
            return;
        made.push_back({sale, kind, what, recent});
        if (first.size() < 40)
            first << QStringLiteral("seed %1, sale %2: [%3] %4\n    keys before: %5")
                         .arg(seed)
                         .arg(sale)
                         .arg(kind, what, recent.join(QStringLiteral(" | ")));
    }
    void closeSequence()
    {
        for (const auto &[sale, kinds_] : bySale) {
            // What the day's end finds belongs to the day, not to one sale.
            if (sale == 0)
                ++wrongDays;
            else
                ++wrongSales;
            for (const QString &k : kinds_)
                ++this->kinds[k];
        }
        bySale.clear();
    }
};

// ---- The watch on boxes ----

// Notes when each box showed (Qt's event clock) and fails a key that reaches
// it stamped before that when the program raised the box: message boxes
// always, every window marked "raisedByProgram", and a quantity, price or
// serial-number box that a scan's Enter made the product ask for. At each
// box's show, no write transaction may be open. What a box was typed after
// it showed is handed on as typed for its line.
class BoxWatch : public QObject
{
public:
    // The sale screen's window as it stands: a start again builds a new one,
    // and while the start's recovery asks there is none yet.
    explicit BoxWatch(std::function<QWidget *()> main) : m_main(std::move(main)) {}

    std::function<void(const QString &kind, const QString &what)> fail;
    std::function<void(const QString &typed)> typedIntoBox;
    int shows = 0; // boxes and windows shown over the sale screen so far

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // Each key reaches the box's window first, once, before the
        // window hands it to a field (a form's view routes its keys from an
        // application filter of its own, installed after this one, which
        // takes them before any filter installed earlier sees them).
        if (type == QEvent::KeyPress) {
            if (auto *window = qobject_cast<QWindow *>(watched))
                boxKey(window, static_cast<QKeyEvent *>(event));
            return false;
        }
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        if (type == QEvent::Show && widget->isWindow() && widget != m_main()
            && widget->windowType() != Qt::Popup && widget->windowType() != Qt::ToolTip) {
            ++shows;
            Shown &s = m_shown[widget];
            s.at = eventClock();
            s.typed.clear();
            s.byProgram = qobject_cast<QMessageBox *>(widget) || widget->property("raisedByProgram").toBool()
                          || (isValueBox(widget) && m_lastMainKey == Qt::Key_Return);
            if (gs().db && gs().db->connection() && gs().db->connection()->handle()
                && sqlite3_txn_state(gs().db->connection()->handle(), nullptr) == SQLITE_TXN_WRITE)
                fail(QStringLiteral("box inside a write"),
                     QStringLiteral("'%1' showed while a write transaction was open").arg(boxText(widget)));
        } else if (type == QEvent::ShortcutOverride) {
            // The key the sale screen is handling (its rules may take it
            // before it is pressed on a field).
            if (widget->window() == m_main())
                m_lastMainKey = static_cast<QKeyEvent *>(event)->key();
        } else if ((type == QEvent::Hide || type == QEvent::Destroy) && widget->isWindow()) {
            const auto it = m_shown.find(widget);
            if (it != m_shown.end()) {
                if (!it->second.typed.isEmpty() && typedIntoBox)
                    typedIntoBox(it->second.typed);
                m_shown.erase(it);
            }
        }
        return false;
    }

    void boxKey(QWindow *handle, QKeyEvent *key)
    {
        if (QWidget *main = m_main(); main && main->windowHandle() == handle) {
            m_lastMainKey = key->key();
            return;
        }
        for (auto &[window, s] : m_shown) {
            if (window->windowHandle() != handle)
                continue;
            // A scanner's code is a product number: never a box's value,
            // its answer or its Enter, but where the box asks for a code.
            if (key->nativeScanCode() == scannerMark && !takesCodes(window)) {
                fail(QStringLiteral("scan typed into a box"),
                     QStringLiteral("'%1' took the key '%2' of a scanner's code")
                         .arg(boxText(window), QKeySequence(key->keyCombination()).toString()));
                return;
            }
            if (qint64(key->timestamp()) >= s.at) {
                s.typed += key->text();
            } else if (s.byProgram) {
                fail(QStringLiteral("box answered ahead"),
                     QStringLiteral("'%1' took the key '%2' typed %3 ms before it showed")
                         .arg(boxText(window), QKeySequence(key->keyCombination()).toString())
                         .arg(s.at - qint64(key->timestamp())));
            }
            return;
        }
    }

public:
    // When the box showed (Qt's event clock); none for a window not watched.
    std::optional<qint64> shownAt(QWidget *w) const
    {
        const auto it = m_shown.find(w);
        return it == m_shown.end() ? std::nullopt : std::optional<qint64>(it->second.at);
    }

    static QString boxText(QWidget *w)
    {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            return box->text().simplified();
        if (auto *input = qobject_cast<QInputDialog *>(w))
            return input->labelText().simplified();
        return w->windowTitle();
    }

    // A box whose value is a code: the serial number, the searches.
    static bool takesCodes(QWidget *w)
    {
        auto *input = qobject_cast<QInputDialog *>(w);
        return (input && input->labelText().contains(QStringLiteral("Serienummer")))
               || w->objectName().startsWith(QLatin1String("frmFind"));
    }

    static bool isValueBox(QWidget *w)
    {
        if (w->objectName() == QLatin1String("frmEditValue"))
            return true;
        auto *input = qobject_cast<QInputDialog *>(w);
        return input && input->labelText().contains(QStringLiteral("Serienummer"));
    }

private:
    struct Shown
    {
        qint64 at = 0;
        bool byProgram = false;
        QString typed;
    };
    std::function<QWidget *()> m_main;
    std::map<QWidget *, Shown> m_shown;
    int m_lastMainKey = 0;
};

// ---- The day-end roads' operator ----

class DayEndOperator : public OperatorPrompt
{
public:
    MsgResult messageBox(const QString &text, MsgButtons buttons, MsgIcon, const QString &) override
    {
        told << text;
        if (buttons == MsgButtons::RetryCancel)
            return MsgResult::Cancel;
        if (buttons == MsgButtons::AbortRetryIgnore)
            return MsgResult::Abort;
        if (buttons == MsgButtons::OKCancel)
            return MsgResult::OK;
        if (buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel)
            return MsgResult::Yes;
        return MsgResult::OK;
    }
    std::optional<QString> inputBox(const QString &text, const QString &, const QString &, bool) override
    {
        told << text;
        // The SAP road asks the account of a means of payment no setting
        // names (a deposit paid on credit): the owner gives the customers'
        // account.
        if (text.contains(QStringLiteral("Hvilken balansekonto skal betalingen inn på?")))
            return QStringLiteral("1500");
        return std::nullopt;
    }
    void showForm(Form &form, bool modal) override
    {
        if (modal)
            form.unload();
    }
    QStringList told;
};

qint64 ore(double kroner) { return std::llround(kroner * 100); }

// ---- The cashier ----

class Cashier
{
public:
    Cashier(quint64 seed, int movements, Findings &findings, std::function<FrmMainView *()> view)
        : m_rng(seed), m_seed(seed), m_left(movements), m_findings(findings), m_view(std::move(view)),
          m_watch([this]() -> QWidget * { return m_view(); })
    {
        m_watch.fail = [this](const QString &kind, const QString &what) { fail(kind, what); };
        // What reached a box after it showed was typed for it.
        m_watch.typedIntoBox = [this](const QString &typed) {
            for (const QString &token : typed.split(QRegularExpression(QStringLiteral("[^0-9A-Za-z,-]+")),
                                                    Qt::SkipEmptyParts))
                for (QSet<QString> *set : {&m_legitQty, &m_legitPrice, &m_legitDiscount, &m_legitSerial})
                    set->insert(token);
        };
        qApp->installEventFilter(&m_watch);
        // The lines there before (a till started again on its data folder)
        // were typed by another cashier; a credit of their sale copies what
        // was typed for them.
        auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT IFNULL(MAX(ID), 0) FROM SalesLines"), dbOpenSnapshot);
        m_lastLineChecked = rs->value(0).toInteger();
        rs = gs().db->OpenRecordset(
            QStringLiteral("SELECT ProductID, Qty, Price, Discount FROM SalesLines WHERE TransType IN (1, 2)"),
            dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            const QString id = NullToSpace(rs->value(0)).trimmed();
            m_typedBefore[id].qty.insert(std::llround(std::fabs(NullToZero(rs->value(1)).toDouble()) * 1000));
            m_soldAt[id].insert(ore(NullToZero(rs->value(2)).toDouble()));
            m_typedBefore[id].discount.insert(ore(NullToZero(rs->value(3)).toDouble()));
        }
    }
    ~Cashier() { qApp->removeEventFilter(&m_watch); }

    // Runs the sequence to its end in the program's event loop; from the
    // till's start when `start` says so: the sale screen shown as the
    // program shows it, whose recovery of this till's open sales asks the
    // cashier as it goes (a till started again on its own data folder).
    void run(bool start = false)
    {
        QEventLoop loop;
        m_done = [&loop] { loop.quit(); };
        if (start) {
            QTimer::singleShot(0, [this] {
                // The start's boxes wait for the cashier inside the start.
                QTimer::singleShot(0, [this] { step(); });
                m_started = true;
                routines::ShowMainWindow();
            });
        } else {
            QTimer::singleShot(0, [this] { step(); });
        }
        // A sequence that hangs (no key typed for a minute, however slow
        // the machine) ends: the boxes still up are closed.
        QTimer guard;
        m_guard = &guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this, &loop] {
            QWidget *modal = QApplication::activeModalWidget();
            QWidget *active = QApplication::activeWindow();
            fail(QStringLiteral("stuck"),
                 QStringLiteral("no key typed for a minute: %1 keys to type, %2 queued, %3 held, box '%4', active '%5', "
                                "popup %6, focus window '%7'")
                     .arg(m_keys.size())
                     .arg(QWindowSystemInterface::windowSystemEventsQueued())
                     .arg(TypeAhead::held())
                     .arg(modal ? BoxWatch::boxText(modal) + QLatin1Char('/') + modal->objectName() : QString())
                     .arg(active ? active->windowTitle() + QLatin1Char('/') + active->objectName() : QString())
                     .arg(QApplication::activePopupWidget() != nullptr)
                     .arg(QGuiApplication::focusWindow() ? QGuiApplication::focusWindow()->title() : QString()));
            m_left = 0;
            m_stuck = true;
            loop.quit();
        });
        guard.start(qEnvironmentVariableIntValue("BR_CASHIER_STUCK_MS") > 0 ? qEnvironmentVariableIntValue("BR_CASHIER_STUCK_MS") : 60000);
        // The till ends the program on a failure that leaves a handler
        // (TillApplication): the sequence ends there, its day still ends.
        try {
            loop.exec();
        } catch (const std::exception &e) {
            fail(QStringLiteral("program ended"), QString::fromUtf8(e.what()));
            m_ended = true;
        }
        m_guard = nullptr;
    }

    void fail(const QString &kind, const QString &what)
    {
        m_findings.add(currentSale(), kind, what, m_seed, m_recent);
    }

    int salesSeen() const { return int(m_salesSeen.size()); }

    // The till's last movements before it ends: a sale left open, a part
    // of it paid in cash or no money on it.
    void leaveASaleOpen(bool withMoney)
    {
        if (m_stuck || m_ended)
            return;
        m_next.clear();
        m_yesTo.clear();
        Movement product;
        scan(product, QStringLiteral("1001"));
        m_next.push_back({product, QStringLiteral("scan")});
        if (withMoney) {
            Movement cash{fkey(10)};
            typeText(cash, QStringLiteral("20"));
            cash.push_back(enter());
            m_next.push_back({cash, QStringLiteral("cash, part")});
        }
        m_left = int(m_next.size());
        run();
    }

    bool stuck() const { return m_stuck; }
    bool ended() const { return m_ended; }
    std::set<qint64> moneyRows;

private:
    int pick(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(m_rng)); }
    bool chance(int percent) { return pick(100) < percent; }
    template <class T>
    const T &any(const QList<T> &list) { return list.at(pick(int(list.size()))); }

    FrmMain &w() { return frmMain(); }

    qint64 currentSale()
    {
        bool ok = false;
        const qint64 id = w().tbSalesID.text().trimmed().toLongLong(&ok);
        if (ok && id > 0)
            return id;
        return m_lastSale;
    }

    // The hand's way from the keys to the scanner, or from the scanner on.
    int personPause() { return 30 + pick(120); }
    // A pace in ms from `least` to `most`, even on a log scale.
    int logPace(double least, double most)
    {
        std::uniform_real_distribution<double> logMs(std::log(least), std::log(most));
        return int(std::lround(std::exp(logMs(m_rng))));
    }
    // A person's pace, drawn per movement: from a quick cashier's 10 ms to
    // 400 ms, half the movements below 63 ms.
    int personPace() { return logPace(10, 400); }
    // Between the Enter of one code and the next: from none (the same
    // stream) to half a second.
    int gapBetweenCodes()
    {
        static const int gaps[] = {0, 10, 50, 150, 320, 500};
        return gaps[pick(int(std::size(gaps)))];
    }

    // The cashier's own keys of a movement come at a person's pace, each
    // gap within a fifth of it, or all at once from a programmable
    // keyboard's macro; a scanner's keys keep the pace scan() gave them,
    // and a code follows the cashier's keys after a person's pause. In
    // half the movements by hand the keys roll: the next one is down before
    // the one before is up, and a value's last character rolls onto its
    // Enter 10 to 40 ms after it.
    void paced(Movement &m, bool byHand = false)
    {
        const bool macro = !byHand && pick(100) < m_burstShare;
        const int pace = personPace();
        const bool rolls = !macro && chance(50);
        for (std::size_t i = 0; i < m.size(); ++i) {
            Key &k = m[i];
            if (k.scanned)
                continue;
            const bool last = i + 1 == m.size();
            const bool beforeACode = !last && m[i + 1].scanned;
            if (macro && !beforeACode) {
                k.pauseAfter = 0;
                continue;
            }
            if (beforeACode || last) {
                k.pauseAfter = personPause();
                continue;
            }
            k.pauseAfter = std::max(10, pace * (80 + pick(41)) / 100);
            const bool valueEnds = k.text.size() == 1 && k.text.at(0).isPrint() && m[i + 1].key == Qt::Key_Return
                                   && m[i + 1].mods == Qt::NoModifier;
            if (rolls && valueEnds)
                k.pauseAfter = 10 + pick(31);
            k.rolled = rolls && k.pauseAfter < 200;
        }
    }

    // ---- The loop ----

    void step()
    {
        if (!m_keys.empty()) {
            typeNext();
            return;
        }
        if (!quiet()) {
            giveBackTheKeyboard();
            QTimer::singleShot(3, [this] { step(); });
            return;
        }
        if (QWidget *box = QApplication::activeModalWidget()) {
            answer(box);
            if (m_wait > 0) {
                QTimer::singleShot(std::exchange(m_wait, 0), [this] { step(); });
                return;
            }
        } else {
            m_busyInARow = 0;
            check();
            if (m_left <= 0) {
                m_done();
                return;
            }
            --m_left;
            plan();
            if (m_restart) {
                // The start's boxes wait for the cashier inside the start.
                QTimer::singleShot(0, [this] { step(); });
                restart(*std::exchange(m_restart, std::nullopt));
                return;
            }
        }
        QTimer::singleShot(0, [this] { step(); });
    }

    // ---- A start again ----

    // The till ends (Exit, or a crash: its window goes with the sale on
    // it), a day-end road runs meanwhile when `road` is one (0 Visma, 1
    // GLOBAL, 2 XML), and the till starts again as the program starts it:
    // its tables opened, the main window built and the start's recovery
    // run, whose boxes the cashier answers as they come.
    void restart(int road)
    {
        send({}, road < 0 ? QStringLiteral("start again")
                          : QStringLiteral("day-end road %1, start again").arg(road));
        resetFrmMain();
        if (road >= 0 && dayEndRoad)
            dayEndRoad(road);
        GlobalState &g = gs();
        g.SaleRecovered = false;
        g.SaleClosed = false;
        g.CurrentLineNo = 0;
        g.IsCreditSale = false;
        g.ReturnToStock = false;
        OpenTables();
        ++starts;
        m_started = true;
        routines::ShowMainWindow();
    }

    // Nothing of what was typed waits to be read, and the box or window
    // that should have the keys has them.
    bool quiet() const
    {
        // Keys typed before a box the program raised wait for it to close:
        // the box itself waits for the operator.
        if (QWindowSystemInterface::windowSystemEventsQueued() > 0 || TypeAhead::held() > TypeAhead::heldForABox())
            return false;
        if (QApplication::activePopupWidget())
            return true;
        QWidget *box = QApplication::activeModalWidget();
        QWidget *target = box ? box : static_cast<QWidget *>(m_view());
        // The window system hands keys to its focus window: the one that
        // should have them must be that too, not only Qt's active window.
        return target && target->isVisible() && QApplication::activeWindow() == target
               && (!target->windowHandle() || QGuiApplication::focusWindow() == target->windowHandle());
    }

    // The offscreen platform leaves a closed menu the active window;
    // under X a menu never takes the keyboard from its window. As a window
    // manager would, the window on top gets it back through the window
    // system.
    void giveBackTheKeyboard()
    {
        if (QApplication::activePopupWidget() || QWindowSystemInterface::windowSystemEventsQueued() > 0)
            return;
        QWidget *box = QApplication::activeModalWidget();
        QWidget *target = box ? box : static_cast<QWidget *>(m_view());
        if (!target)
            return;
        QWidget *active = QApplication::activeWindow();
        if (active == target) {
            if (target->windowHandle() && QGuiApplication::focusWindow() != target->windowHandle())
                QWindowSystemInterface::handleWindowActivated(target->windowHandle(), Qt::ActiveWindowFocusReason);
            return;
        }
        if (active && active->isVisible())
            return;
        if (target->isVisible() && target->windowHandle()) {
            QWindowSystemInterface::handleWindowActivated(target->windowHandle(), Qt::ActiveWindowFocusReason);
            QApplication::setActiveWindow(target);
        }
    }

    // Types the keys up to the next pause at once, then lets Qt's event
    // clock move on before anything of them is read, so each is stamped
    // before any box they make the program raise.
    void typeNext()
    {
        if (m_guard)
            m_guard->start();
        // Whatever the program showed before this moment (a box it raised)
        // was up before these keys were typed: they are stamped later.
        const qint64 now = eventClock();
        while (eventClock() <= now) {
        }
        int pauseMs = 0;
        const auto hand = [](QWindow *to, QEvent::Type type, const Key &k, qint64 stamp) {
            QWindowSystemInterface::handleExtendedKeyEvent(to, ulong(stamp), type, k.key, k.mods,
                                                           k.scanned ? scannerMark : 0, 0, 0, k.text);
        };
        while (!m_keys.empty()) {
            const Key k = m_keys.front();
            // Time tells an unframed code only away from a person's keys
            // and what came in one stream with them: the cashier reaches
            // for the next item first.
            if (k.timeTells) {
                if (const qint64 early = m_movementUntil + 1 - eventClock(); early > 0) {
                    pauseMs = int(early);
                    break;
                }
            }
            m_keys.pop_front();
            QWindow *to = QGuiApplication::focusWindow();
            if (!to)
                to = m_view() ? m_view()->windowHandle() : nullptr;
            if (!to) {
                m_down.reset();
                continue;
            }
            // A scanner's key is stamped as the device sent it: a code's
            // next key its pace after the one before, however late a busy
            // machine lets this process (the till's own) hand it in; the
            // window system would hold it queued meanwhile. Every other key
            // is stamped as it is handed in.
            qint64 stamp = eventClock();
            if (k.scanned && m_codeGoesOn)
                stamp = std::min(stamp, m_lastStamp + m_lastPause);
            stamp = std::max(stamp, m_lastStamp);
            m_lastStamp = stamp;
            m_lastPause = k.pauseAfter;
            m_codeGoesOn = k.scanned && k.key != Qt::Key_Return;
            if (!k.scanned || stamp <= m_movementUntil)
                m_movementUntil = stamp + movementMs;
            hand(to, QEvent::KeyPress, k, stamp);
            if (m_down)
                hand(to, QEvent::KeyRelease, *std::exchange(m_down, std::nullopt), stamp);
            if (k.rolled && !m_keys.empty())
                m_down = k;
            else
                hand(to, QEvent::KeyRelease, k, stamp);
            if (k.pauseAfter > 0) {
                const bool codeGoesOn = m_codeGoesOn && !m_keys.empty() && m_keys.front().scanned;
                // The window system queues a scanner's keys as the device
                // sends them, whatever the program is doing: the rest of the
                // code is handed in at its pace before the program reads
                // any of it (or asks where the clock stands).
                if (codeGoesOn && k.pauseAfter < stretchMs) {
                    QThread::msleep(ulong(k.pauseAfter));
                    continue;
                }
                // A busy machine's stretch inside a code: the program reads
                // what came, and the rest comes when the device sent it
                // (at once where this process is already later).
                if (codeGoesOn) {
                    pauseMs = int(std::max<qint64>(0, stamp + k.pauseAfter - eventClock()));
                    if (pauseMs == 0)
                        continue;
                    break;
                }
                pauseMs = k.pauseAfter;
                break;
            }
        }
        if (m_down && m_keys.empty()) {
            if (QWindow *to = QGuiApplication::focusWindow())
                hand(to, QEvent::KeyRelease, *m_down, std::max(eventClock(), m_lastStamp));
            m_down.reset();
        }
        const qint64 typed = eventClock();
        while (eventClock() <= typed) {
        }
        QTimer::singleShot(pauseMs, [this] { step(); });
    }

    void send(Movement m, const QString &intent = QString())
    {
        m_recent << (intent.isEmpty() ? QString() : intent + QStringLiteral(": ")) + describe(m);
        if (m_trace)
            std::cout << "  sale " << currentSale() << ": " << m_recent.last().toStdString() << std::endl;
        while (m_recent.size() > 6)
            m_recent.removeFirst();
        for (const Key &k : m)
            m_keys.push_back(k);
    }

    // ---- The cashier's movements ----

    QString scanCode()
    {
        const int r = pick(100);
        if (r < 45)
            return QString::fromLatin1(products[pick(3)].id);
        if (r < 88)
            return QString::fromLatin1(products[3 + pick(8)].id);
        if (r < 94)
            return QStringLiteral("4711"); // unknown, its bar code too
        return QStringLiteral("99999999999999"); // refused
    }

    // A product's code as the scanner sends it, the next code in the same
    // movement after a gap of its own. Mostly framed: the product number,
    // or now and then its bar code. A bar code comes unframed in the
    // sequence's share of scans.
    void scan(Movement &m, const QString &product = QString())
    {
        const QString id = product.isEmpty() ? scanCode() : product;
        const QString barCode = barCodeOf(id);
        const bool framed = barCode.isEmpty() || !chance(m_unframedShare);
        const QString code = !framed || (!barCode.isEmpty() && chance(15)) ? barCode : id;
        sendCode(m, code, framed);
    }

    // The scanner's keys: framed (its prefix, the code, its suffix and
    // Enter) 1 to 30 ms apart, now and then with a busy machine's stretch of
    // 50 to 200 ms between two of them; unframed 1 to 10 ms apart, which
    // time alone tells (typeNext keeps it clear of a person's keys).
    void sendCode(Movement &m, const QString &code, bool framed)
    {
        if (!m.empty() && m.back().scanned)
            m.back().pauseAfter = gapBetweenCodes();
        const std::size_t first = m.size();
        typeText(m, framed ? QLatin1Char('*') + code + QLatin1Char('*') : code);
        m.push_back(enter());
        const int pace = framed ? logPace(1, 30) : 1 + pick(10);
        for (std::size_t i = first; i < m.size(); ++i) {
            m[i].scanned = true;
            m[i].pauseAfter = pace;
        }
        if (framed && chance(10))
            m[first + std::size_t(pick(int(m.size() - first - 1)))].pauseAfter = stretchMs + pick(151);
        m[first].timeTells = !framed;
        m.back().pauseAfter = personPause();
    }

    void valueBox(Movement &m, int fkeyNo, const QStringList &values, QSet<QString> &legit)
    {
        m.push_back(fkey(fkeyNo));
        if (chance(15)) {
            m.push_back(escape());
            return;
        }
        const QString v = any(values);
        legit.insert(v);
        typeText(m, v);
        m.push_back(enter());
    }

    // Where the till's rules meet: money taken, then a document; a loan's
    // deposit paid with more than it; each a few movements in a row, the
    // boxes between them answered as they come.
    void scenario()
    {
        const auto keys = [this](std::initializer_list<Key> ks, const QString &amount = QString()) {
            Movement m(ks);
            if (!amount.isEmpty()) {
                Movement typed;
                typeText(typed, amount);
                m.insert(m.begin() + 1, typed.begin(), typed.end());
            }
            return m;
        };
        const auto scanOf = [this](const QString &code) {
            Movement m;
            scan(m, code);
            return m;
        };
        switch (pick(6)) {
        case 3:
            // Part paid in cash, then given up: the money makes No the
            // question's default, so the Yes is typed.
            m_next.push_back({scanOf(QStringLiteral("1001")), QStringLiteral("scan")});
            m_next.push_back({keys({fkey(10), enter()}, QStringLiteral("20")), QStringLiteral("cash, part")});
            m_next.push_back({{fkey(4)}, QStringLiteral("cancel after money")});
            return;
        case 4: {
            // An exchange: three loaves back to stock, a milk bought, the
            // difference paid out.
            m_legitQty.insert(QStringLiteral("-3"));
            Movement back = keys({fkey(6), enter()}, QStringLiteral("-3"));
            scan(back, QStringLiteral("1003"));
            m_next.push_back({back, QStringLiteral("return")});
            m_next.push_back({scanOf(QStringLiteral("1002")), QStringLiteral("scan")});
            if (chance(30))
                m_next.push_back({{}, QStringLiteral("start again")});
            m_next.push_back({{fkey(10), enter()}, QStringLiteral("cash back")});
            return;
        }
        case 5:
            // The till ends with money on the open sale.
            m_next.push_back({scanOf(QStringLiteral("1001")), QStringLiteral("scan")});
            m_next.push_back({keys({fkey(10), enter()}, QStringLiteral("20")), QStringLiteral("cash, part")});
            m_next.push_back({{}, QStringLiteral("start again")});
            return;
        default:
            break;
        }
        Movement first;
        scan(first);
        m_next.push_back({first, QStringLiteral("scan")});
        switch (pick(3)) {
        case 0:
            m_next.push_back({keys({fkey(10), enter()}, QStringLiteral("20")), QStringLiteral("cash, part")});
            m_next.push_back({{alt('V')}, QStringLiteral("goods received after money")});
            break;
        case 1:
            m_next.push_back({keys({fkey(11), enter()}, QStringLiteral("20")), QStringLiteral("card, part")});
            m_next.push_back({{ctrl(Qt::Key_T)}, QStringLiteral("quote after money")});
            break;
        default:
            m_next.push_back({{fkey(10, Qt::ControlModifier)}, QStringLiteral("loan's deposit")});
            m_next.push_back({keys({fkey(10), enter()}, QStringLiteral("500")), QStringLiteral("cash for the deposit")});
            m_next.push_back({{ctrl(Qt::Key_U)}, QStringLiteral("loan")});
            break;
        }
    }

    void plan()
    {
        m_burstShare = m_burstShareOfSequence;
        if (m_next.empty() && chance(8))
            scenario();
        // Now and then the till ends and starts again, a day-end road run
        // between the two now and then.
        if (m_next.empty() && chance(3)) {
            m_restart = chance(30) ? pick(3) : -1;
            return;
        }
        if (!m_next.empty()) {
            auto [m, intent] = m_next.front();
            m_next.pop_front();
            if (intent == QLatin1String("start again")) {
                m_restart = -1;
                return;
            }
            if (intent == QLatin1String("cancel after money"))
                m_yesTo = QStringLiteral("Skal salget avbrytes?");
            else if (intent == QLatin1String("return"))
                m_yesTo = QStringLiteral("Skal varen legges inn igjen på lager?");
            paced(m);
            expectSold(m, intent);
            send(m, intent);
            return;
        }
        Movement m;
        QString intent;
        const int r = pick(200);
        if (r < 80) {
            intent = QStringLiteral("scan");
            scan(m);
            // A scanner's next code in the same burst.
            if (chance(40))
                scan(m);
        } else if (r < 92) {
            intent = QStringLiteral("quantity");
            valueBox(m, 6, quantities, m_legitQty);
            if (chance(60))
                scan(m);
        } else if (r < 100) {
            intent = QStringLiteral("price");
            valueBox(m, 7, prices, m_legitPrice);
            if (chance(60))
                scan(m);
        } else if (r < 106) {
            intent = QStringLiteral("discount");
            valueBox(m, 8, discounts, m_legitDiscount);
            if (chance(60))
                scan(m);
        } else if (r < 109) {
            // A bar code typed by hand into the quantity: an amount too
            // large.
            intent = QStringLiteral("too large");
            m.push_back(fkey(6));
            typeText(m, QStringLiteral("7040000000011"));
            m.push_back(enter());
            scan(m);
        } else if (r < 130) {
            intent = QStringLiteral("cash");
            m.push_back(fkey(10));
            if (chance(50))
                typeText(m, any(tenders));
            m.push_back(enter());
        } else if (r < 138) {
            intent = QStringLiteral("card");
            m.push_back(fkey(11));
            if (chance(30))
                typeText(m, any(tenders));
            m.push_back(enter());
        } else if (r < 143) {
            intent = QStringLiteral("named card");
            m.push_back(fkey(1 + pick(2), Qt::ControlModifier));
            m.push_back(enter());
            if (chance(50))
                m.push_back(enter());
        } else if (r < 146) {
            intent = QStringLiteral("IOU");
            m.push_back(fkey(11, Qt::ControlModifier));
            m.push_back(enter());
        } else if (r < 150) {
            intent = QStringLiteral("credit sale");
            m.push_back(fkey(12));
        } else if (r < 155) {
            intent = QStringLiteral("advance payment");
            m.push_back(fkey(10, Qt::ControlModifier));
        } else if (r < 159) {
            intent = QStringLiteral("loan");
            m.push_back(ctrl(Qt::Key_U));
        } else if (r < 164) {
            intent = QStringLiteral("goods received");
            m.push_back(alt('V'));
            if (chance(40))
                m.push_back(enter());
        } else if (r < 167) {
            intent = QStringLiteral("quote");
            m.push_back(ctrl(Qt::Key_T));
        } else if (r < 175) {
            intent = QStringLiteral("cancel");
            m.push_back(fkey(4));
            if (chance(40))
                m.push_back(enter());
            if (chance(30))
                scan(m);
        } else if (r < 179) {
            intent = QStringLiteral("credit earlier sale");
            m.push_back(fkey(5));
        } else if (r < 183) {
            intent = QStringLiteral("credit a line");
            m.push_back(alt('K'));
            m.push_back(enter());
        } else if (r < 187) {
            intent = QStringLiteral("search");
            m.push_back(fkey(2 + pick(2)));
            if (chance(50))
                m.push_back(escape());
        } else if (r < 189) {
            intent = QStringLiteral("order search");
            m.push_back(alt('H'));
            m.push_back(escape());
        } else if (r < 192) {
            intent = QStringLiteral("menu");
            m.push_back(alt('B'));
            m.push_back(escape());
            m.push_back(escape());
            if (chance(50))
                scan(m);
        } else if (r < 195) {
            intent = QStringLiteral("seller");
            m.push_back(alt('O'));
            typeText(m, chance(50) ? QStringLiteral("999") : QString());
            m.push_back(enter());
        } else {
            intent = QStringLiteral("subtotal");
            m.push_back(fkey(9));
        }
        paced(m);
        expectSold(m, intent);
        send(m, intent);
    }

    // The codes of a movement's scans, as the scanner's keys spell them
    // without their frame.
    static QStringList codesOf(const Movement &m)
    {
        QStringList codes;
        QString code;
        for (const Key &k : m) {
            if (!k.scanned)
                continue;
            if (k.key == Qt::Key_Return)
                codes << std::exchange(code, QString());
            else if (k.key != Qt::Key_Asterisk)
                code += k.text;
        }
        return codes;
    }

    // A movement of nothing but scans of products that sell without a box
    // is checked once the till is quiet again (checkScansSold).
    void expectSold(const Movement &m, const QString &intent)
    {
        m_scansSold.reset();
        const QStringList codes = codesOf(m);
        if (intent != QLatin1String("scan") || codes.isEmpty()
            || std::any_of(m.begin(), m.end(), [](const Key &k) { return !k.scanned; })
            || std::any_of(codes.begin(), codes.end(), [](const QString &c) { return !plainProductOf(c); }))
            return;
        auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT IFNULL(MAX(ID), 0) FROM SalesLines"), dbOpenSnapshot);
        m_scansSold = ScansSold{codes, m_watch.shows, rs->value(0).toInteger()};
    }

    // A box or window is up and has the keys: the cashier reads it and
    // answers, or gives up on it.
    void answer(QWidget *box)
    {
        // The cashier sees the box before answering it: a key in one
        // stream with the one that raised it was typed before it.
        const qint64 shown = m_watch.shownAt(box).value_or(0);
        if (shown != m_readShown) {
            m_readShown = shown;
            m_readMs = personPause();
        }
        if (const qint64 up = eventClock() - shown; up < m_readMs) {
            m_wait = int(m_readMs - up);
            return;
        }
        Movement m;
        const bool fresh = box != m_lastBox;
        if (!fresh) {
            ++m_triesOnBox;
        } else {
            m_triesOnBox = 0;
            m_boxUp.start();
            m_waitsForTerminal = box->objectName() == QLatin1String("frmBAXI");
        }
        m_lastBox = box;
        const QString text = BoxWatch::boxText(box);
        if (!m_yesTo.isEmpty() && qobject_cast<QMessageBox *>(box) && text.startsWith(m_yesTo)) {
            // The cashier reads the question first: a key in one stream
            // with the one that raised the box is typed ahead of it, and
            // the till keeps it for the sale screen.
            constexpr qint64 readMs = 300;
            const qint64 up = eventClock() - m_watch.shownAt(box).value_or(0);
            if (up < readMs) {
                m_wait = int(readMs - up);
                return;
            }
            if (m_yesTo.startsWith(QLatin1String("Skal salget avbrytes?"))) {
                if (!text.contains(QStringLiteral("har tatt imot betaling: Kontanter ")))
                    fail(QStringLiteral("cancel after money"),
                         QStringLiteral("the question does not name the cash taken: '%1'").arg(text));
                m_expectCancelled = currentSale();
            }
            m_yesTo.clear();
            m.push_back(plain(Qt::Key_J, QStringLiteral("j")));
            paced(m, true);
            send(m, QStringLiteral("answer Yes to '%1'").arg(text.left(60)));
            return;
        }
        // A write that waited for another till beyond the busy timeout asks:
        // a cashier tries again. The same write asking on and on is a till
        // that never gets the file.
        if (text.startsWith(QStringLiteral("Databasen er opptatt"))) {
            ++busyAsked;
            if (++m_busyInARow > 5)
                fail(QStringLiteral("busy for good"), QStringLiteral("the busy question came %1 times in a row").arg(m_busyInARow));
            m.push_back(plain(Qt::Key_P, QStringLiteral("p")));
            paced(m, true);
            send(m, QStringLiteral("answer Try again to '%1'").arg(text.left(60)));
            return;
        }
        m_busyInARow = 0;
        // An approved card payment is asked about once more before the
        // cancel: whatever the answer, the cancel is the cashier's choice.
        if (text.contains(QStringLiteral("kortbetaling")) && text.contains(QStringLiteral("godkjent på terminalen")))
            m_expectCancelled = 0;
        if (m_waitsForTerminal) {
            // The terminal answers by itself, in its own time however busy
            // the machine: the cashier mostly waits, now and then cancels
            // it, and answers it as any window from then on.
            if (m_boxUp.elapsed() < 20000 && !chance(3)) {
                if (fresh)
                    send({}, QStringLiteral("wait for '%1'").arg(text));
                m_triesOnBox = 0;
                m_wait = 10;
                return;
            }
            m_waitsForTerminal = false;
        }
        if (m_triesOnBox >= 6) {
            m.push_back({Qt::Key_F4, Qt::AltModifier, QString()});
            if (m_triesOnBox >= 12) {
                box->close();
                fail(QStringLiteral("stuck"), QStringLiteral("the box '%1' does not close").arg(text));
                return;
            }
        } else if (m_triesOnBox >= 3) {
            m.push_back(escape());
        } else if (auto *message = qobject_cast<QMessageBox *>(box)) {
            (void)message;
            const int r = pick(10);
            if (r < 5)
                m.push_back(enter());
            else if (r < 7)
                m.push_back(plain(Qt::Key_J, QStringLiteral("j")));
            else if (r < 9)
                m.push_back(plain(Qt::Key_N, QStringLiteral("n")));
            else
                m.push_back(escape());
        } else if (qobject_cast<QInputDialog *>(box)) {
            if (chance(10)) {
                m.push_back(escape());
            } else if (text.contains(QStringLiteral("Serienummer"))) {
                // Typed, or scanned from the goods once the cashier has
                // seen the box.
                if (fresh)
                    m_scansSerial = chance(30);
                if (m_scansSerial) {
                    constexpr qint64 seenMs = 320;
                    const qint64 up = eventClock() - m_watch.shownAt(box).value_or(0);
                    if (up < seenMs) {
                        m_wait = int(seenMs - up);
                        return;
                    }
                    const QString serial = QStringLiteral("SN%1").arg(10000 + pick(90000));
                    m_legitSerial.insert(serial);
                    sendCode(m, serial, true);
                } else {
                    // Short as every value a person types: time never
                    // takes it for a code.
                    const QString serial = QStringLiteral("SN%1").arg(100 + pick(900));
                    m_legitSerial.insert(serial);
                    typeText(m, serial);
                    m.push_back(enter());
                }
            } else if (text.contains(QStringLiteral("eløp")) || text.contains(QStringLiteral("kr."))) {
                if (text.contains(QStringLiteral("forskudd")))
                    typeText(m, QStringLiteral("200"));
                else if (chance(50))
                    typeText(m, any(tenders));
                m.push_back(enter());
            } else {
                m.push_back(chance(50) ? enter() : escape());
            }
        } else if (auto *view = qobject_cast<FormView *>(box)) {
            const QString name = view->objectName();
            if (name == QLatin1String("frmEditValue")) {
                if (chance(10)) {
                    m.push_back(escape());
                } else {
                    const QString title = view->windowTitle();
                    const QStringList &values = title.contains(QStringLiteral("Pris")) ? prices
                                                : title.contains(QStringLiteral("abatt")) ? discounts
                                                                                          : quantities;
                    const QString v = any(values);
                    (title.contains(QStringLiteral("Pris")) ? m_legitPrice
                     : title.contains(QStringLiteral("abatt")) ? m_legitDiscount
                                                               : m_legitQty)
                        .insert(v);
                    typeText(m, v);
                    m.push_back(enter());
                }
            } else if (name.startsWith(QLatin1String("frmFind"))) {
                if (chance(20)) {
                    m.push_back(escape());
                } else {
                    typeText(m, customers + QString::number(1 + pick(2)));
                    m.push_back(enter());
                    m.push_back(tab());
                    m.push_back({Qt::Key_Return, Qt::ControlModifier, QStringLiteral("\r")});
                }
            } else {
                m.push_back(escape());
            }
        } else {
            m.push_back(escape());
        }
        // Read, then answered by hand.
        paced(m, true);
        send(m, QStringLiteral("answer '%1'").arg(text.left(60)));
    }

    // ---- The checks ----

    struct StoredLine
    {
        qint64 id;
        int lineNo;
        int type;
        QString product;
        double qty, price, amount, discount;
        QString serial;
    };

    std::vector<StoredLine> linesOf(qint64 sale)
    {
        std::vector<StoredLine> out;
        auto rs = gs().db->OpenRecordset(
            QStringLiteral("SELECT ID, LineNo, TransType, ProductID, Qty, Price, Amount, Discount, SerialNumber FROM "
                           "SalesLines WHERE SalesID = ? ORDER BY LineNo, ID"),
            {Value(sale)}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            out.push_back({rs->value(0).toInteger(), int(NullToZero(rs->value(1)).toInteger()),
                           int(NullToZero(rs->value(2)).toInteger()), NullToSpace(rs->value(3)).trimmed(),
                           NullToZero(rs->value(4)).toDouble(), NullToZero(rs->value(5)).toDouble(),
                           NullToZero(rs->value(6)).toDouble(), NullToZero(rs->value(7)).toDouble(),
                           NullToSpace(rs->value(8)).trimmed()});
        return out;
    }

    static bool isMoney(int type) { return type == 10 || type == 11 || type == 12 || type == 16 || (type >= 20 && type <= 29); }

    static double shownNumber(const QString &text)
    {
        double v = 0;
        parseNorwegianNumber(text.trimmed(), &v);
        return v;
    }

    void check()
    {
        bool ok = false;
        const qint64 shown = w().tbSalesID.text().trimmed().toLongLong(&ok);
        if (ok && shown > 0) {
            m_salesSeen.insert(shown);
            m_lastSale = shown;
            checkScreen(shown);
        }
        checkNewLines();
        checkScansSold();
        checkMoneyRows();
        checkClosedSales(ok && shown > 0 ? shown : 0);
        if (m_expectCancelled && m_expectCancelled != shown) {
            const qint64 sale = std::exchange(m_expectCancelled, 0);
            auto rs = gs().db->OpenRecordset(
                QStringLiteral("SELECT IFNULL(CustomerName, ''), (SELECT IFNULL(SUM(Amount), 0) FROM SalesLines WHERE "
                               "SalesID = Sales.ID AND TransType IN (10, 11)) FROM Sales WHERE ID = ?"),
                {Value(sale)}, dbOpenSnapshot);
            if (rs->Eof() || rs->value(0).toText() != cancelledSaleName() || ore(NullToZero(rs->value(1)).toDouble()) >= 0)
                m_findings.add(sale, QStringLiteral("cancel after money"),
                               QStringLiteral("answered Yes, the sale is '%1' with cash %2")
                                   .arg(rs->Eof() ? QString() : rs->value(0).toText())
                                   .arg(rs->Eof() ? 0.0 : NullToZero(rs->value(1)).toDouble()),
                               m_seed, m_recent);
        }
        if (std::exchange(m_started, false))
            checkAfterStart(ok && shown > 0 ? shown : 0);
    }

public:
    // After a start and at the day's end: each sale closed once, no
    // receipt printed twice nor one of a sale not closed, another till's
    // sales left as that till left them, and every krone in the drawer on
    // a sale the day-end counts or one it names.
    void checkAfterStart(qint64 shownSale)
    {
        Database &db = *gs().db;
        const auto ids = [&db](const QString &sql) {
            std::set<qint64> out;
            for (auto rs = db.OpenRecordset(sql, dbOpenSnapshot); !rs->Eof(); rs->MoveNext())
                out.insert(rs->value(0).toInteger());
            return out;
        };
        const auto wrong = [this](qint64 sale, const QString &kind, const QString &what) {
            m_findings.add(sale, kind, what + QStringLiteral(" (after start %1)").arg(starts), m_seed, m_recent);
        };
        for (qint64 sale : ids(QStringLiteral("SELECT SalesID FROM SalesLines WHERE ProductID = 'TOTAL' GROUP BY "
                                              "SalesID HAVING COUNT(*) > 1")))
            wrong(sale, QStringLiteral("closed twice"), QStringLiteral("more than one TOTAL line"));
        for (qint64 sale : ids(QStringLiteral("SELECT ID FROM Sales WHERE CustomerName = '") + cancelledSaleName()
                               + QStringLiteral("' AND ") + saleHasTotalLine()))
            wrong(sale, QStringLiteral("closed twice"), QStringLiteral("cancelled and closed"));
        const std::set<qint64> closed = ids(QStringLiteral("SELECT ID FROM Sales WHERE ") + saleHasTotalLine());
        // A quote or goods received is stored without closing lines.
        const std::set<qint64> documents = ids(QStringLiteral("SELECT ID FROM Sales WHERE SalesType IN (3, 6)"));
        for (const auto &[sale, times] : *printed) {
            if (times > 1)
                wrong(sale, QStringLiteral("printed twice"), QStringLiteral("the receipt printed %1 times").arg(times));
            if (!closed.count(sale) && !documents.count(sale))
                wrong(sale, QStringLiteral("printed, not closed"), QStringLiteral("no TOTAL line: ") + tillState(sale));
        }
        // Another till's sales: as it left them, never shown nor printed here.
        for (const auto &[sale, state] : otherTill) {
            if (tillState(sale) != state)
                wrong(sale, QStringLiteral("another till's sale taken"),
                      QStringLiteral("'%1' is now '%2'").arg(state, tillState(sale)));
            if (m_salesSeen.count(sale) || printed->count(qint32(sale)))
                wrong(sale, QStringLiteral("another till's sale taken"), QStringLiteral("shown or printed here"));
        }
        // Whatever this till showed or printed is its own point of sale's.
        std::set<qint64> handled = m_salesSeen;
        for (const auto &[sale, times] : *printed)
            handled.insert(sale);
        for (qint64 sale : handled)
            if (const QString point = pointOf(sale); point != m_point && !otherTill.count(sale))
                wrong(sale, QStringLiteral("another till's sale taken"),
                      QStringLiteral("a sale of '%1' shown or printed at '%2'").arg(point, m_point));
        // The drawer: every cash row this till stored, deleted or not.
        const std::set<qint64> counted = ids(QStringLiteral("SELECT ID FROM Sales WHERE SalesType IN (1, 2, 4, 6) AND ")
                                             + saleHasTotalLine());
        std::set<qint64> named;
        const LeftOutGroup left = moneyOnSalesNotTaken(db, {1, 2, 4, 6}, day, day);
        static const QRegularExpression bong(QStringLiteral("Bong nr\\. (\\d+)"));
        for (const LeftOutLine &line : left.lines)
            if (const auto match = bong.match(line.what); match.hasMatch())
                named.insert(match.captured(1).toLongLong());
        std::map<qint64, qint64> drawerOf;
        for (const auto &[id, amount] : m_cash)
            if (!otherTill.count(m_saleOfRow.at(id)))
                drawerOf[m_saleOfRow.at(id)] -= amount;
        std::map<qint64, qint64> tablesOf;
        for (auto rs = db.OpenRecordset(QStringLiteral("SELECT SalesID, SUM(Amount) FROM SalesLines WHERE TransType IN "
                                                       "(10, 11) GROUP BY SalesID"),
                                        dbOpenSnapshot);
             !rs->Eof(); rs->MoveNext())
            tablesOf[rs->value(0).toInteger()] = -ore(NullToZero(rs->value(1)).toDouble());
        for (const auto &[sale, cash] : drawerOf) {
            if (tablesOf[sale] != cash)
                wrong(sale, QStringLiteral("drawer differs from tables"),
                      QStringLiteral("the drawer took %1, the tables hold %2").arg(cash / 100.0).arg(tablesOf[sale] / 100.0));
            if (cash != 0 && !counted.count(sale) && !named.count(sale) && sale != shownSale)
                wrong(sale, QStringLiteral("money neither counted nor named"),
                      QStringLiteral("%1 in cash on a sale the day-end neither counts nor names").arg(cash / 100.0));
        }
    }

    static QString pointOf(qint64 sale)
    {
        auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT IFNULL(PointID, '') FROM Sales WHERE ID = ?"),
                                         {Value(sale)}, dbOpenSnapshot);
        return rs->Eof() ? QString() : rs->value(0).toText();
    }

    // Every cash and change row of this till's sales it saw stored: row ->
    // (sale, amount as stored in øre).
    std::map<qint64, std::pair<qint64, qint64>> cashRows() const
    {
        std::map<qint64, std::pair<qint64, qint64>> out;
        for (const auto &[id, amount] : m_cash)
            out[id] = {m_saleOfRow.at(id), amount};
        return out;
    }
    // How often a write found the database held by the other till beyond
    // the busy timeout and asked the cashier.
    int busyAsked = 0;

    // A sale's state as its row and lines tell it.
    static QString tillState(qint64 sale)
    {
        auto rs = gs().db->OpenRecordset(
            QStringLiteral("SELECT IFNULL(SalesType, 0), IFNULL(CustomerName, ''), IFNULL(PointID, ''), (SELECT "
                           "COUNT(*) FROM SalesLines WHERE SalesID = Sales.ID), (SELECT COUNT(*) FROM SalesLines WHERE "
                           "SalesID = Sales.ID AND ProductID = 'TOTAL') FROM Sales WHERE ID = ?"),
            {Value(sale)}, dbOpenSnapshot);
        if (rs->Eof())
            return QStringLiteral("gone");
        return QStringLiteral("type %1, '%2', %3, %4 lines, %5 TOTAL")
            .arg(rs->value(0).toInteger())
            .arg(rs->value(1).toText().trimmed(), rs->value(2).toText().trimmed())
            .arg(rs->value(3).toInteger())
            .arg(rs->value(4).toInteger());
    }

    std::function<void(int road)> dayEndRoad;
    QString customers = QStringLiteral("1000"); // the first digits of the customers this till's searches find
    std::map<qint32, int> *printed = nullptr; // receipts printed, by sale
    std::map<qint64, QString> otherTill;       // another till's sales, as it left them
    qint32 day = 0;                            // yyyymmdd
    int starts = 0;

private:

    // Every receipt row as the screen shows it stands stored, and every
    // stored row is shown: product, quantity, price and amount; the amount
    // due shown is what the stored rows leave to pay.
    void checkScreen(qint64 sale)
    {
        const std::vector<StoredLine> stored = linesOf(sale);
        std::map<int, const StoredLine *> byNo;
        for (const StoredLine &l : stored)
            if (l.type != 11)
                byNo[l.lineNo] = &l;
        auto *grid = qobject_cast<QTableView *>(m_view()->widgetFor(w().GridReceipt));
        const QAbstractItemModel *cells = grid->model();
        std::set<int> shownNos;
        QString detail;
        for (int row = 0; row < cells->rowCount(); ++row) {
            const QString no = cells->index(row, 0).data().toString().trimmed();
            const QString product = cells->index(row, 1).data().toString().trimmed();
            const QString text = cells->index(row, 2).data().toString();
            const double amount = shownNumber(cells->index(row, 3).data().toString());
            bool isNo = false;
            const int lineNo = no.toInt(&isNo);
            if (!isNo) {
                continue;
            }
            shownNos.insert(lineNo);
            const auto it = byNo.find(lineNo);
            if (it == byNo.end()) {
                fail(QStringLiteral("shown, not stored"), QStringLiteral("line %1 '%2 %3 %4' is not stored")
                                                              .arg(lineNo).arg(product, text).arg(amount));
                continue;
            }
            const StoredLine &l = *it->second;
            if (l.type == 1 || l.type == 2) {
                double qty = 1;
                double price = amount;
                // The detail row above: "q x p", "q x f x p", "p - d% rab.".
                const QString above = row > 0 ? cells->index(row - 1, 2).data().toString().trimmed() : QString();
                const QString aboveMark = row > 0 ? cells->index(row - 1, 4).data().toString().trimmed() : QString();
                // (A sale the start shows again has its detail rows as the
                // stored text lines, without their mark.)
                const bool aboveIsDetail = row > 0 && cells->index(row - 1, 1).data().toString().trimmed().isEmpty()
                                           && (aboveMark == QLatin1String("x") || aboveMark == QLatin1String("%")
                                               || (aboveMark.isEmpty()
                                                   && (above.contains(QStringLiteral(" x "))
                                                       || above.endsWith(QStringLiteral("rab.")))));
                if (aboveIsDetail && above.contains(QStringLiteral(" x "))) {
                    const QStringList parts = above.section(QStringLiteral(" - "), 0, 0).split(QStringLiteral(" x "));
                    qty = shownNumber(parts.first());
                    price = shownNumber(parts.last());
                } else if (aboveIsDetail && above.endsWith(QStringLiteral("rab."))) {
                    price = shownNumber(above.section(QStringLiteral(" - "), 0, 0));
                }
                if (l.product != product || ore(l.amount) != ore(amount) || ore(l.qty * 100) != ore(qty * 100)
                    || ore(l.price) != ore(price))
                    fail(QStringLiteral("screen differs from table"),
                         QStringLiteral("line %1 shown %2 %3 x %4 = %5, stored %6 %7 x %8 = %9")
                             .arg(lineNo).arg(product).arg(qty).arg(price).arg(amount)
                             .arg(l.product).arg(l.qty).arg(l.price).arg(l.amount));
            } else if (isMoney(l.type) && ore(std::fabs(l.amount)) != ore(std::fabs(amount))) {
                fail(QStringLiteral("screen differs from table"),
                     QStringLiteral("tender line %1 shown %2, stored %3").arg(lineNo).arg(amount).arg(l.amount));
            }
        }
        for (const StoredLine &l : stored)
            if (l.type != 11 && l.type != 0 && !shownNos.count(l.lineNo))
                fail(QStringLiteral("stored, not shown"), QStringLiteral("line %1 (%2, type %3, %4) is not on the screen")
                                                              .arg(l.lineNo).arg(l.product).arg(l.type).arg(l.amount));
        if (cells->rowCount() == 0)
            return;
        qint64 dueOre = 0;
        for (const StoredLine &l : stored)
            if (l.type != 0 && l.type != 11 && l.type != 60)
                dueOre += ore(l.amount);
        const double due = double(dueOre) / 100.0;
        const double field = shownNumber(w().tbTotalAmount.text());
        if (ore(RoundAmount(due)) != ore(field) && ore(due) != ore(field)) {
            QStringList rows;
            for (const StoredLine &l : stored)
                rows << QStringLiteral("%1:%2:%3").arg(l.type).arg(l.product).arg(l.amount);
            fail(QStringLiteral("amount due"), QStringLiteral("the screen shows %1 to pay, the stored lines leave %2 (%3)")
                                                   .arg(field)
                                                   .arg(due)
                                                   .arg(rows.join(QLatin1Char(' '))));
        }
    }

    // Each new product line holds what was typed for it: its quantity,
    // price and serial number are the product's own or values the cashier
    // typed into a box or an entry field, never a scan meant for the next
    // product.
    void checkNewLines()
    {
        auto rs = gs().db->OpenRecordset(
            QStringLiteral("SELECT ID, SalesID, ProductID, Qty, Price, SerialNumber, Discount FROM SalesLines WHERE "
                           "ID > ? AND TransType IN (1, 2) AND SalesID IN (SELECT ID FROM Sales WHERE PointID = ?) "
                           "ORDER BY ID"),
            {Value(m_lastLineChecked), Value(m_point)}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            m_lastLineChecked = std::max(m_lastLineChecked, rs->value(0).toInteger());
            const qint64 sale = rs->value(1).toInteger();
            const QString id = NullToSpace(rs->value(2)).trimmed();
            const double qty = NullToZero(rs->value(3)).toDouble();
            const double price = NullToZero(rs->value(4)).toDouble();
            const QString serial = NullToSpace(rs->value(5)).trimmed();
            const double discount = NullToZero(rs->value(6)).toDouble();
            const Product *p = productOf(id);
            // (A code stored as it was sent: its frame, or a bar code.)
            if (!p)
                m_findings.add(sale, QStringLiteral("product not in the register"),
                               QStringLiteral("a line of the product '%1'").arg(id), m_seed, m_recent);
            if (!p || partsOnly.contains(id))
                continue;
            // Amounts to the øre, quantities to the gram.
            const auto typed = [](const QSet<QString> &set, double v, double unit = 0.01) {
                const auto units = [unit](double x) { return std::llround(x / unit); };
                for (const QString &s : set)
                    if (units(shownNumber(s)) == units(v) || units(-shownNumber(s)) == units(v))
                        return true;
                return false;
            };
            const auto grams = [](double x) { return std::llround(x * 1000); };
            const auto report = [&](const QString &what) {
                m_findings.add(sale, QStringLiteral("value nobody typed"), QStringLiteral("%1 (%2): %3").arg(id, QString::fromUtf8(p->description), what),
                               m_seed, m_recent);
            };
            const bool qtyOwn = grams(std::fabs(qty)) == grams(1) || grams(std::fabs(qty)) == grams(p->defaultQty);
            if (!qtyOwn && !typed(m_legitQty, qty, 0.001) && !m_typedBefore[id].qty.count(grams(std::fabs(qty))))
                report(QStringLiteral("quantity %1").arg(qty));
            if (ore(price) != ore(p->price) && !typed(m_legitPrice, price) && !m_soldAt[id].count(ore(price)))
                report(QStringLiteral("price %1").arg(price));
            if (ore(discount) != 0 && !typed(m_legitDiscount, discount)
                && !m_typedBefore[id].discount.count(ore(discount)))
                report(QStringLiteral("discount %1").arg(discount));
            if (!serial.isEmpty() && !m_legitSerial.contains(serial))
                report(QStringLiteral("serial number '%1'").arg(serial));
            m_soldAt[id].insert(ore(price));
        }
    }

    // Each code of a movement of scans is a line of its product (the code
    // without its frame is the product's number or bar code), where no box
    // showed meanwhile and no key waits.
    void checkScansSold()
    {
        if (!m_scansSold)
            return;
        const ScansSold scans = *std::exchange(m_scansSold, std::nullopt);
        if (m_watch.shows != scans.shows || TypeAhead::held() > 0)
            return;
        std::map<QString, int> sold;
        auto rs = gs().db->OpenRecordset(
            QStringLiteral("SELECT ProductID FROM SalesLines WHERE ID > ? AND TransType IN (1, 2) AND SalesID IN "
                           "(SELECT ID FROM Sales WHERE PointID = ?)"),
            {Value(scans.lastLine), Value(m_point)}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext())
            ++sold[NullToSpace(rs->value(0)).trimmed()];
        std::map<QString, QStringList> scanned;
        for (const QString &code : scans.codes)
            scanned[QString::fromLatin1(plainProductOf(code)->id)] << code;
        // Where the keys are now, most likely where the code went.
        const QWidget *keys = QApplication::focusWidget();
        for (const auto &[id, codes] : scanned)
            if (sold[id] < codes.size())
                fail(QStringLiteral("code not sold"),
                     QStringLiteral("scanned %1 for %2, %3 lines of it stored; the keys are in '%4'")
                         .arg(codes.join(QStringLiteral(", ")), id)
                         .arg(sold[id])
                         .arg(keys ? keys->objectName() : QString()));
    }

    // No money row of this till's sales is ever deleted.
    void checkMoneyRows()
    {
        std::set<qint64> now;
        auto rs = gs().db->OpenRecordset(
            QStringLiteral("SELECT ID, SalesID, TransType, Amount FROM SalesLines WHERE (TransType IN (10, 11, 12, 16) "
                           "OR TransType BETWEEN 20 AND 29) AND SalesID IN (SELECT ID FROM Sales WHERE PointID = ?)"),
            {Value(m_point)}, dbOpenSnapshot);
        for (; !rs->Eof(); rs->MoveNext()) {
            const qint64 id = rs->value(0).toInteger();
            now.insert(id);
            m_saleOfRow[id] = rs->value(1).toInteger();
            const qint64 type = NullToZero(rs->value(2)).toInteger();
            if ((type == 10 || type == 11) && !m_cash.count(id))
                m_cash[id] = ore(NullToZero(rs->value(3)).toDouble());
        }
        for (qint64 id : moneyRows)
            if (!now.count(id) && m_deletedReported.insert(id).second)
                m_findings.add(m_saleOfRow[id], QStringLiteral("money row deleted"),
                               QStringLiteral("the tender row %1 is gone").arg(id), m_seed, m_recent);
        moneyRows.insert(now.begin(), now.end());
    }

    // A sale closed since the last look: the change shown is the change
    // stored, and its money is on a sale the day-end counts.
    void checkClosedSales(qint64 shownSale)
    {
        auto rs = gs().db->OpenRecordset(
            QStringLiteral("SELECT s.ID, s.SalesType FROM Sales s WHERE s.ID > ? AND s.PointID = ? AND EXISTS (SELECT 1 "
                           "FROM SalesLines l WHERE l.SalesID = s.ID AND l.ProductID = 'TOTAL') ORDER BY s.ID"),
            {Value(m_lastClosedChecked), Value(m_point)}, dbOpenSnapshot);
        std::vector<std::pair<qint64, int>> closed;
        for (; !rs->Eof(); rs->MoveNext())
            closed.emplace_back(rs->value(0).toInteger(), int(NullToZero(rs->value(1)).toInteger()));
        rs->Close();
        for (const auto &[sale, type] : closed) {
            m_lastClosedChecked = sale;
            const std::vector<StoredLine> lines = linesOf(sale);
            double change = 0;
            bool money = false;
            qint64 goods = 0;
            bool goodsAbove = false;
            for (const StoredLine &l : lines) {
                if (l.type == 11)
                    change += l.amount;
                money = money || isMoney(l.type);
                if (l.type == 1 || l.type == 2) {
                    goods += ore(l.amount);
                    goodsAbove = goodsAbove || l.amount > 0;
                }
            }
            // An exchange (a receipt below 0 with lines above 0) that
            // either till's XML day-end took out of every day-end since.
            const bool takenOut = type == 0 && goods < 0 && goodsAbove;
            // The screen still shows this sale's end when nothing came after it.
            const bool endShown = shownSale == 0 && sale == m_lastSale && m_view()->isVisible()
                                  && qobject_cast<QTableView *>(m_view()->widgetFor(w().GridReceipt))->model()->rowCount() == 0;
            if (endShown && ore(shownNumber(w().tbTotalAmount.text())) != ore(-change))
                m_findings.add(sale, QStringLiteral("change shown"),
                               QStringLiteral("the screen shows %1 after the close, the stored change is %2")
                                   .arg(w().tbTotalAmount.text()).arg(change),
                               m_seed, m_recent);
            if (money && type != 1 && type != 2 && type != 4 && !takenOut)
                m_findings.add(sale, QStringLiteral("money on a document"),
                               QStringLiteral("sale type %1 holds money rows no day-end counts").arg(type), m_seed,
                               m_recent);
        }
    }

    std::mt19937_64 m_rng;
    quint64 m_seed;
    int m_left;
    Findings &m_findings;
    std::function<FrmMainView *()> m_view; // the sale screen's window, none while the start asks
    BoxWatch m_watch;
    std::function<void()> m_done;
    std::deque<Key> m_keys;
    QTimer *m_guard = nullptr; // ends a sequence that hangs
    qint64 m_lastStamp = 0;   // the last key's stamp
    int m_lastPause = 0;      // the pause asked after it
    bool m_codeGoesOn = false; // it was a scanned key before its code's Enter
    std::optional<Key> m_down;  // a rolled key, released with the next key's press
    qint64 m_movementUntil = 0; // a person's keys and what follows them in one stream reach until then
    std::deque<std::pair<Movement, QString>> m_next;
    QStringList m_recent;
    int m_burstShareOfSequence = 40 + int(m_rng() % 50);
    // The share of bar codes the sequence's scanner sends unframed (percent).
    int m_unframedShare = int(m_rng() % 35);
    // A movement of scans whose products sell without a box: its codes, the
    // boxes shown and the last line stored before it.
    struct ScansSold
    {
        QStringList codes;
        int shows = 0;
        qint64 lastLine = 0;
    };
    std::optional<ScansSold> m_scansSold;
    int m_burstShare = 60;
    QWidget *m_lastBox = nullptr;
    int m_triesOnBox = 0;
    int m_busyInARow = 0; // busy questions with no other box between them
    QElapsedTimer m_boxUp;           // since the box up now showed
    bool m_waitsForTerminal = false; // the cashier waits for the card terminal
    bool m_scansSerial = false;      // the cashier scans the serial number the box up now asks
    qint64 m_readShown = -1;         // when the box the cashier reads showed
    int m_readMs = 0;                // how long the cashier takes to see it
    int m_wait = 0;
    // BR_CASHIER_TRACE lists every movement as it is typed.
    const bool m_trace = qEnvironmentVariableIsSet("BR_CASHIER_TRACE");
    bool m_stuck = false;
    bool m_ended = false;
    qint64 m_lastSale = 0;
    std::set<qint64> m_salesSeen;
    qint64 m_lastLineChecked = 0;
    qint64 m_lastClosedChecked = 0;
    std::map<qint64, qint64> m_saleOfRow;
    std::map<qint64, qint64> m_cash; // cash and change rows: amount as stored, øre
    std::set<qint64> m_deletedReported;
    QSet<QString> m_legitQty, m_legitPrice, m_legitDiscount, m_legitSerial;
    std::map<QString, std::set<qint64>> m_soldAt; // prices each product was sold at, øre
    // What the lines there before this cashier held: quantities (grams,
    // taken positive) and discounts, by product.
    struct TypedBefore
    {
        std::set<qint64> qty, discount;
    };
    std::map<QString, TypedBefore> m_typedBefore;
    const QString m_point = gs().PointID; // this till's sales are its point of sale's
    std::optional<int> m_restart;  // the till starts again: -1, or after a day-end road
    bool m_started = false;        // checked after the start's recovery
    QString m_yesTo;               // the question the cashier means to answer Yes
    qint64 m_expectCancelled = 0;  // the sale answered Yes to its cancel
};

// ---- The day's end ----

// The day-end dialog's figures count every krone the closed sales took.
void checkDayEndFigures(Findings &f, quint64 seed, qint32 day, qint64 drawerCash)
{
    Database &db = *gs().db;
    const CalculatedTotals totals = calculatedTotals(db, day, day, true);
    const auto sum = [&](const QString &types) {
        auto rs = db.OpenRecordset(
            QStringLiteral("SELECT IFNULL(SUM(l.Amount), 0) FROM SalesLines l JOIN Sales s ON s.ID = l.SalesID WHERE "
                           "s.SalesType IN (1, 2, 4, 6) AND EXISTS (SELECT 1 FROM SalesLines t WHERE t.SalesID = s.ID "
                           "AND t.ProductID = 'TOTAL') AND (%1)")
                .arg(types),
            dbOpenSnapshot);
        return NullToZero(rs->value(0)).toDouble();
    };
    const double cash = sum(QStringLiteral("l.TransType IN (10, 11)"));
    const double other = sum(QStringLiteral("l.TransType IN (12, 13, 16) OR (l.TransType BETWEEN 22 AND 27) OR "
                                            "(l.TransType = 21 AND l.Amount < 0)"));
    if (ore(NullToZero(totals.cash).toDouble()) != ore(cash) || ore(NullToZero(totals.other).toDouble()) != ore(other))
        f.add(0, QStringLiteral("day-end figures"),
              QStringLiteral("the dialog counts cash %1 and other %2, the closed sales hold %3 and %4")
                  .arg(NullToZero(totals.cash).toDouble()).arg(NullToZero(totals.other).toDouble()).arg(cash).arg(other),
              seed, {});
    if (-ore(NullToZero(totals.cash).toDouble()) != drawerCash)
        f.add(0, QStringLiteral("day-end figures"),
              QStringLiteral("the dialog counts cash %1, the drawer holds %2 taken at the till")
                  .arg(-NullToZero(totals.cash).toDouble())
                  .arg(double(drawerCash) / 100.0),
              seed, {});
}

// The cash the closed sales of the types a road posts took (øre, taken positive).
qint64 drawer(bool loansToo)
{
    auto rs = gs().db->OpenRecordset(
        QStringLiteral("SELECT IFNULL(SUM(l.Amount), 0) FROM SalesLines l JOIN Sales s ON s.ID = l.SalesID WHERE "
                       "l.TransType IN (10, 11) AND s.SalesType IN (1, 2%1) AND EXISTS (SELECT 1 FROM SalesLines t "
                       "WHERE t.SalesID = s.ID AND t.ProductID = 'TOTAL')")
            .arg(loansToo ? QStringLiteral(", 4, 6") : QString()),
        dbOpenSnapshot);
    return -ore(NullToZero(rs->value(0)).toDouble());
}

// The day through the till's Visma and GLOBAL day-ends: each voucher
// balances, and the cash account moves as the drawer did.
void dayEndRoads(Findings &f, quint64 seed, const QDate &date, qint64 drawerCash)
{
    DayEndOperator op;
    ScopedPrompt scoped(op);
    test::RoutineRecorder recorder; // no report printed
    QTemporaryDir dir;
    DayEndInput in;
    in.firstDate = in.lastDate = date;
    in.vouchers = true;
    for (const bool global : {false, true}) {
        gs().db->Execute(QStringLiteral("UPDATE Sales SET SalesStatus = 0"));
        const QString target = dir.filePath(global ? QStringLiteral("global.txt") : QStringLiteral("bilag.txt"));
        gs().VoucherFileName = target;
        op.told.clear();
        if (global)
            RunGlobalDayEnd(in);
        else
            RunDayEnd(in, defaultDayEndSections());
        const QString road = global ? QStringLiteral("GLOBAL") : QStringLiteral("Visma");
        const qint64 cash = drawer(!global);
        if (!QFile::exists(target)) {
            if (cash != 0)
                f.add(0, QStringLiteral("day-end ") + road, QStringLiteral("no voucher file; told: ") + op.told.join(QStringLiteral(" / ")),
                      seed, {});
            continue;
        }
        const QByteArray file = test::fileBytes(target);
        const auto sides = global ? test::globalVoucherSides(file) : test::vismaVoucherSides(file);
        for (const auto &[voucher, s] : sides)
            if (s.debit != s.credit)
                f.add(0, QStringLiteral("day-end ") + road,
                      QStringLiteral("voucher %1: debit %2, credit %3").arg(voucher).arg(s.debit).arg(s.credit), seed, {});
        qint64 moved = 0;
        const auto row = [&moved](const QString &, const QString &debit, const QString &credit, qint64 amount) {
            if (debit.trimmed() == QLatin1String("1900"))
                moved += amount;
            if (credit.trimmed() == QLatin1String("1900"))
                moved -= amount;
        };
        if (global)
            test::forEachGlobalVoucherRow(file, row);
        else
            test::forEachVismaVoucherRow(file, row);
        if (qEnvironmentVariableIsSet("BR_CASHIER_TRACE"))
            std::cout << "  " << road.toStdString() << ": cash account " << moved << ", cash rows " << cash
                      << ", drawer " << drawerCash << std::endl;
        if (moved != cash)
            f.add(0, QStringLiteral("day-end ") + road,
                  QStringLiteral("the cash account moved %1 øre, the cash rows hold %2").arg(moved).arg(cash), seed, {});
        // The Visma day-end posts the cash of every closed sale, documents
        // too: its books hold what the drawer holds.
        if (!global && moved != drawerCash)
            f.add(0, QStringLiteral("day-end ") + road,
                  QStringLiteral("the cash account moved %1 øre, the drawer holds %2").arg(moved).arg(drawerCash), seed,
                  {});
    }
}

// ---- The day-end server ----

// The open till's settings as the random cashier set them.
std::vector<std::pair<QString, Value>> gsOptions()
{
    std::vector<std::pair<QString, Value>> out;
    Recordset &o = *gs().rsOptions;
    for (const auto &[column, value] : test::balancedDayOptions())
        out.emplace_back(column, o.value(column));
    for (const char *column : {"Card2Name", "Card2Account", "RoundOff", "StockNo"})
        out.emplace_back(QLatin1String(column), o.value(QLatin1String(column)));
    return out;
}

// Another till's database, as the day-end server sits beside it: the same
// register and settings, none of this till's sales.
QString otherTillFolder(const QTemporaryDir &dir, bool sap, const std::vector<std::pair<QString, Value>> &options)
{
    const QString folder = dir.filePath(sap ? QStringLiteral("other-sap") : QStringLiteral("other"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("BrastelPOS.mdb"));
    CreateNewDatabase(path, sap);
    Database db;
    db.open(path);
    db.Execute(QStringLiteral("INSERT INTO Tax (TaxCode, Rate) VALUES (3, 25)"));
    for (const auto &[column, value] : options)
        db.Execute(QStringLiteral("UPDATE Options SET %1 = ?").arg(column), {value});
    db.Close();
    return folder;
}

// The day's XML data sets through the day-end server's Visma and SAP
// roads, the server beside another till's database: every voucher and
// journal entry balances, and the cash account moves as the cash rows of
// the sales the data sets carry. A second till's XML day-end ("K2_") took
// the sales `settledBySecond` into its own data set, which goes to the
// server with this till's ("K1_").
// The till's XML day-end of `date` under its data sets' prefix, as the
// day-end dialog runs it with orders ticked; no report printed.
void runXmlDayEnd(const QDate &date, const QString &prefix)
{
    gs().XMLPrefix = prefix;
    gs().XMLCommand = QString();
    test::RoutineRecorder recorder;
    XmlDayEndInput in;
    in.day.firstDate = in.day.lastDate = date;
    in.day.vouchers = false;
    in.day.orders = true;
    RunXmlDayEnd(in);
}

void serverRoads(Findings &f, quint64 seed, const QDate &date, const std::set<qint64> &settledBySecond = {})
{
    DayEndOperator op;
    ScopedPrompt scoped(op);
    gs().db->Execute(QStringLiteral("UPDATE Sales SET SalesStatus = 0"));
    for (qint64 sale : settledBySecond)
        gs().db->Execute(QStringLiteral("UPDATE Sales SET SalesStatus = ? WHERE ID = ?"),
                         {code(SalesStatusCode::Settled), Value(sale)});
    const std::vector<std::pair<QString, Value>> options = gsOptions();
    const qint64 cash = drawer(false);
    runXmlDayEnd(date, QStringLiteral("K1_"));
    const QDir data(gs().Datapath);
    // A sale whose total is below 0 while it has lines above 0 (an
    // exchange) stops the XML day-end by the till's rule: the operator is
    // told to enter it again as separate sales. No data set that day.
    if (data.entryList({QStringLiteral("K1_DayEnd*.XML")}, QDir::Files).isEmpty()
        && op.told.join(QLatin1Char('\n')).contains(QStringLiteral("ikke lar seg skrive ut til XML")))
        return;
    const QStringList sets = data.entryList({QStringLiteral("K1_DayEnd*.XML"), QStringLiteral("K2_DayEnd*.XML")}, QDir::Files);
    if (sets.isEmpty()) {
        if (cash != 0)
            f.add(0, QStringLiteral("XML day-end"), QStringLiteral("no data set; told: ") + op.told.join(QStringLiteral(" / ")),
                  seed, {});
        return;
    }
    std::vector<std::pair<QString, QString>> customers;
    for (auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT ID, Name FROM Customers"), dbOpenSnapshot); !rs->Eof();
         rs->MoveNext())
        customers.emplace_back(rs->value(0).toText().trimmed(), rs->value(1).toText());
    bindServerRoutines();
    bindVismaRoutines();
    bindSapRoutines();
    for (const bool sap : {false, true}) {
        const QString road = sap ? QStringLiteral("server SAP") : QStringLiteral("server Visma");
        // A folder to keep is made beside the test program's own temporary
        // folder, which goes when the program ends.
        const QString temp = QDir::tempPath();
        QTemporaryDir program((qEnvironmentVariableIsSet("BR_CASHIER_KEEP") ? QFileInfo(temp).absolutePath() : temp)
                              + QStringLiteral("/cashier-server-XXXXXX"));
        QDir(program.path()).mkdir(QStringLiteral("out"));
        for (const QString &name : sets)
            QFile::copy(data.filePath(name), QDir(program.path()).filePath(name));
        const QString vouchers = QDir(program.path()).filePath(QStringLiteral("out/Bilag.txt"));
        test::SimulatedCompany company;
        QStringList ini{QStringLiteral("Datapath=") + otherTillFolder(program, sap, options), QStringLiteral("PointID=Kasse 1"),
                        QStringLiteral("AccountingSystem=") + (sap ? QStringLiteral("SAP") : QStringLiteral("Visma")),
                        QStringLiteral("VoucherFileName=") + vouchers,
                        QStringLiteral("EDIFileName=") + QDir(program.path()).filePath(QStringLiteral("out/Ordre.txt")),
                        QStringLiteral("Overwrite=1")};
        if (sap) {
            ini << QStringLiteral("SAPServer=") + QLatin1String(test::SimulatedCompany::server)
                << QStringLiteral("SAPCompanyDatabase=") + company.path()
                << QStringLiteral("SAPUserName=") + QLatin1String(test::SimulatedCompany::user)
                << QStringLiteral("SAPPassword=") + QLatin1String(test::SimulatedCompany::password)
                << QStringLiteral("SAPDBUser=") + QLatin1String(test::SimulatedCompany::dbUser)
                << QStringLiteral("SAPDBPassword=") + QLatin1String(test::SimulatedCompany::dbPassword)
                << QStringLiteral("SAPUseTrusted=0");
            Database db;
            db.open(company.path());
            for (const auto &[column, value] : options)
                if (column.endsWith(QLatin1String("Account")) || column == QLatin1String("Long1"))
                    if (const QString account = value.toText().trimmed(); !account.isEmpty() && account != QLatin1String("0"))
                        erp::addAccount(db, account, QStringLiteral("Konto ") + account);
            erp::addItem(db, QStringLiteral("PANT"), QStringLiteral("Pant"));
            // The shop's register is the company's item list and its
            // customers the company's partners, under the names the till
            // knows them by.
            for (const Product &product : products)
                erp::addItem(db, QLatin1String(product.id), QString::fromUtf8(product.description));
            for (const auto &[id, name] : customers)
                db.Execute(QStringLiteral("UPDATE OCRD SET CardName = ? WHERE CardCode = ?"), {Value(name), Value(id)});
            db.Close();
        }
        for (const auto &[name, lines] : {std::pair{QStringLiteral("BrastelPOS.ini"), ini},
                                          std::pair{QStringLiteral("BRDayEndServer.ini"), QStringList{}}}) {
            QFile file(QDir(program.path()).filePath(name));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(("[General]\r\n" + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        }
        const QString cwd = QDir::currentPath();
        op.told.clear();
        QStringList log;
        {
            FrmServerMain &window = Main(program.path());
            for (int i = 0; i < window.ListDayEnd.ListCount(); ++i)
                window.ListDayEnd.setSelected(i, true);
            window.btStart_Click();
            for (int i = 0; i < window.List.ListCount(); ++i)
                log << window.List.List(i);
            closeServerWindow();
            resetSapSession();
            resetServerState();
        }
        QDir::setCurrent(cwd);
        if (qEnvironmentVariableIsSet("BR_CASHIER_KEEP")) {
            program.setAutoRemove(false);
            std::cout << "  kept " << program.path().toStdString() << std::endl;
        }
        const auto wrong = [&](const QString &what) {
            f.add(0, QStringLiteral("day-end ") + road,
                  what + QStringLiteral("; log: ") + log.join(QStringLiteral(" / ")) + QStringLiteral("; told: ")
                      + op.told.join(QStringLiteral(" / ")).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                  seed, {});
        };
        qint64 moved = 0;
        std::map<QString, test::VoucherSides> sides;
        if (sap) {
            for (const auto &row : test::rowsIn(company.path(), QStringLiteral("SELECT TransId, SUM(Debit) * 100, "
                                                                                "SUM(Credit) * 100 FROM JDT1 GROUP BY TransId"))) {
                test::VoucherSides &side = sides[row[0].toText()];
                side.debit = std::llround(NullToZero(row[1]).toDouble());
                side.credit = std::llround(NullToZero(row[2]).toDouble());
            }
            const auto rows = test::rowsIn(company.path(), QStringLiteral("SELECT IFNULL(SUM(Debit - Credit), 0) * 100 "
                                                                          "FROM JDT1 WHERE Account = '1900'"));
            moved = rows.empty() ? 0 : std::llround(NullToZero(rows[0][0]).toDouble());
        } else if (QFile::exists(vouchers)) {
            const QByteArray file = test::fileBytes(vouchers);
            sides = test::vismaVoucherSides(file);
            test::forEachVismaVoucherRow(file, [&moved](const QString &, const QString &debit, const QString &credit,
                                                        qint64 amount) {
                if (debit.trimmed() == QLatin1String("1900"))
                    moved += amount;
                if (credit.trimmed() == QLatin1String("1900"))
                    moved -= amount;
            });
        }
        for (const QString &line : log)
            if (line.contains(QStringLiteral("MED FEIL")))
                wrong(QStringLiteral("the run failed"));
        for (const auto &[voucher, side] : sides)
            if (side.debit != side.credit)
                wrong(QStringLiteral("voucher %1: debit %2, credit %3").arg(voucher).arg(side.debit).arg(side.credit));
        if (qEnvironmentVariableIsSet("BR_CASHIER_TRACE"))
            std::cout << "  " << road.toStdString() << ": cash account " << moved << ", cash rows " << cash << std::endl;
        if (moved != cash)
            wrong(QStringLiteral("the cash account moved %1 øre, the cash rows hold %2").arg(moved).arg(cash));
    }
}

// A day-end road in the middle of the day, while the till is down: 0 the
// Visma day-end, 1 GLOBAL, 2 the XML day-end (its data set goes to the
// server, so none is left for the day's end).
void midDayRoad(int road, const QDate &date)
{
    DayEndOperator op;
    ScopedPrompt scoped(op);
    test::RoutineRecorder recorder; // no report printed
    QTemporaryDir dir;
    if (road == 2) {
        runXmlDayEnd(date, QStringLiteral("K1_"));
        const QDir data(gs().Datapath);
        for (const QString &name : data.entryList({QStringLiteral("K1_DayEnd*.XML")}, QDir::Files))
            QFile::remove(data.filePath(name));
        return;
    }
    DayEndInput in;
    in.firstDate = in.lastDate = date;
    in.vouchers = true;
    gs().VoucherFileName = dir.filePath(QStringLiteral("bilag.txt"));
    if (road == 1)
        RunGlobalDayEnd(in);
    else
        RunDayEnd(in, defaultDayEndSections());
}

// A till not running now ("Kasse 3") left two sales of its own on the
// same data folder: one part paid in cash, one paid and not closed. No
// running till shows, closes, prints or cancels them.
std::map<qint64, QString> otherTillsSales(test::TillDatabase &till, const QDate &date)
{
    const QDateTime at(date, QTime(9, 30));
    struct Row { qint64 sale; int lineNo; int type; const char *product; double amount; };
    const Row rows[] = {{1, 1, 1, "1001", 49.90}, {1, 2, 10, "Kontanter", -20.0},
                        {2, 1, 1, "1002", 21.50}, {2, 2, 10, "Kontanter", -21.50}};
    for (qint64 sale : {1, 2})
        till.insert("Sales", {{"ID", sale}, {"SalesType", 0}, {"SalesStatus", 0}, {"PointID", "Kasse 3"},
                              {"SalesDate", date.year() * 10000 + date.month() * 100 + date.day()},
                              {"DateTime", Value(at)}});
    for (const Row &r : rows)
        till.insert("SalesLines", {{"SalesID", r.sale}, {"LineNo", r.lineNo}, {"TransType", r.type},
                                   {"ProductID", r.product}, {"Qty", 1.0}, {"Price", std::fabs(r.amount)},
                                   {"Amount", r.amount}, {"Discount", 0.0}, {"DateTime", Value(at)}});
    std::map<qint64, QString> state;
    for (qint64 sale : {1, 2})
        state[sale] = QString();
    return state;
}

// The sales of a point of sale, each as its row and lines tell it now.
std::map<qint64, QString> salesOf(const QString &point)
{
    std::vector<qint64> ids;
    for (auto rs = gs().db->OpenRecordset(QStringLiteral("SELECT ID FROM Sales WHERE PointID = ?"), {Value(point)},
                                          dbOpenSnapshot);
         !rs->Eof(); rs->MoveNext())
        ids.push_back(rs->value(0).toInteger());
    std::map<qint64, QString> out;
    for (qint64 sale : ids)
        out[sale] = Cashier::tillState(sale);
    return out;
}

// The sales neither closed nor documents (a card the terminal approved
// marks its sale completed at once; the day-end knows a closed sale by its
// TOTAL line): their cash is left out of the drawer as the day-end leaves
// it out.
std::set<qint64> salesNotClosed()
{
    std::set<qint64> out;
    for (auto rs = gs().db->OpenRecordset(
             QStringLiteral("SELECT ID FROM Sales s WHERE IFNULL(SalesType, 0) = 0 OR NOT EXISTS (SELECT 1 FROM "
                            "SalesLines t WHERE t.SalesID = s.ID AND t.ProductID = 'TOTAL')"),
             dbOpenSnapshot);
         !rs->Eof(); rs->MoveNext())
        out.insert(rs->value(0).toInteger());
    return out;
}

// ---- One till's day ----

using CashRows = std::map<qint64, std::pair<qint64, qint64>>; // row -> (sale, øre as stored)

// The cash in a drawer (øre): every cash and change row a till stored,
// deleted or not, but those of the sales left out.
qint64 drawerOf(const CashRows &rows, const std::set<qint64> &leftOut)
{
    qint64 sum = 0;
    for (const auto &[row, saleAndAmount] : rows)
        if (!leftOut.count(saleAndAmount.first))
            sum -= saleAndAmount.second;
    return sum;
}

struct TillDay
{
    int sales = 0;
    int starts = 0;
    int busyAsked = 0;
    bool stuck = false;
    CashRows cashRows;
    std::map<qint32, int> printed;      // receipts printed, by sale
    std::map<qint64, QString> ownSales; // each of its sales as the till left it
};

// A till's day on its sale screen: the cashier's movements from `seed`,
// the start again now and then, and at its end a sale left open when
// `leaveOpen` says so (with money on it when true).
TillDay sellADay(quint64 seed, int movements, Findings &findings, const QDate &date, const QString &customers,
                 const std::map<qint64, QString> &otherTill, const std::function<void(int)> &dayEndRoad,
                 std::optional<bool> leaveOpen = std::nullopt)
{
    TillDay out;
    // The receipt has its own tests; here it would ask for a printer.
    // Each printed is counted.
    test::ScopedBinding noReceipt(routines::PrintReceipt, [&out](qint32 sale, qint32, qint32) { ++out.printed[sale]; });
    resetFrmMain();
    {
        QtOperatorPrompt qtPrompt;
        registerTillViews(qtPrompt);
        ScopedPrompt scoped(qtPrompt);
        if (qEnvironmentVariableIsSet("BR_CASHIER_TRACE"))
            std::cout << "  " << gs().PointID.toStdString() << ", card terminal: "
                      << (gs().BAXIEnabled ? gs().CardTerminal.toStdString() : "off") << std::endl;
        Cashier cashier(seed, movements, findings,
                        [&qtPrompt] { return qobject_cast<FrmMainView *>(qtPrompt.viewOf(frmMain())); });
        cashier.otherTill = otherTill;
        for (auto &[sale, state] : cashier.otherTill)
            state = Cashier::tillState(sale);
        cashier.customers = customers;
        cashier.printed = &out.printed;
        cashier.day = date.year() * 10000 + date.month() * 100 + date.day();
        cashier.dayEndRoad = dayEndRoad;
        cashier.run(true);
        if (leaveOpen)
            cashier.leaveASaleOpen(*leaveOpen);
        cashier.checkAfterStart(0);
        if (qEnvironmentVariableIsSet("BR_CASHIER_TRACE"))
            std::cout << "  " << gs().PointID.toStdString() << " started again " << cashier.starts << " times"
                      << std::endl;
        out.sales = cashier.salesSeen();
        out.starts = cashier.starts;
        out.busyAsked = cashier.busyAsked;
        out.cashRows = cashier.cashRows();
        out.stuck = cashier.stuck();
        out.ownSales = salesOf(gs().PointID);
        // Whatever is still up goes before the window does.
        for (int i = 0; i < 20 && QApplication::activeModalWidget(); ++i) {
            QApplication::activeModalWidget()->close();
            QCoreApplication::processEvents();
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    resetFrmMain();
    return out;
}

// ---- The second till ----

quint64 envNumber(const char *name, quint64 standard)
{
    bool ok = false;
    const quint64 v = qEnvironmentVariable(name).toULongLong(&ok);
    return ok ? v : standard;
}

// Which days have a second till on the data folder: BR_CASHIER_TILLS=2
// gives one to every day, 1 to none; else every other day by its seed.
bool dayHasSecondTill(quint64 seed)
{
    const int tills = qEnvironmentVariableIntValue("BR_CASHIER_TILLS");
    return tills == 2 || (tills != 1 && ((seed >> 9) & 1));
}

// The second till's seed for its run `run` of a day.
quint64 secondTillSeed(quint64 daySeed, int run)
{
    std::seed_seq seq{std::uint32_t(daySeed), std::uint32_t(daySeed >> 32), std::uint32_t(0x4b32 + run)};
    std::uint32_t words[2];
    seq.generate(words, words + 2);
    return quint64(words[0]) << 32 | words[1];
}

// What a run of the second till tells the first: its findings, its
// drawer's rows, the receipts it printed, its sales as it left them and
// the sales its XML day-end's data set carries.
QJsonObject tillDayJson(const TillDay &d, const Findings &f, const std::set<qint64> &dataSet)
{
    QJsonObject o;
    o[QStringLiteral("sales")] = d.sales;
    o[QStringLiteral("starts")] = d.starts;
    o[QStringLiteral("busyAsked")] = d.busyAsked;
    o[QStringLiteral("stuck")] = d.stuck;
    QJsonArray rows;
    for (const auto &[row, saleAndAmount] : d.cashRows)
        rows.append(QJsonArray{double(row), double(saleAndAmount.first), double(saleAndAmount.second)});
    o[QStringLiteral("cashRows")] = rows;
    QJsonArray printed;
    for (const auto &[sale, times] : d.printed)
        printed.append(QJsonArray{sale, times});
    o[QStringLiteral("printed")] = printed;
    QJsonObject sales;
    for (const auto &[sale, state] : d.ownSales)
        sales[QString::number(sale)] = state;
    o[QStringLiteral("ownSales")] = sales;
    QJsonArray set;
    for (qint64 sale : dataSet)
        set.append(double(sale));
    o[QStringLiteral("dataSet")] = set;
    QJsonArray made;
    for (const Findings::Made &m : f.made)
        made.append(QJsonObject{{QStringLiteral("sale"), double(m.sale)},
                                {QStringLiteral("kind"), m.kind},
                                {QStringLiteral("what"), m.what},
                                {QStringLiteral("recent"), QJsonArray::fromStringList(m.recent)}});
    o[QStringLiteral("findings")] = made;
    return o;
}

// The sales a day-end data set of the XML day-end carries.
std::set<qint64> dataSetSales(const QString &folder, const QString &prefix)
{
    std::set<qint64> out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({prefix + QStringLiteral("DayEndSales.XML")}, QDir::Files)) {
        PersistedRecordset rs = PersistedRecordset::open(dir.filePath(name));
        for (; !rs.Eof(); rs.MoveNext())
            out.insert(rs.value(QStringLiteral("ID")).toInteger());
    }
    return out;
}

// The second till's process: this program started again by the first
// till's test with BR_CASHIER_SECOND_TILL naming the first till's data
// folder. As the till starts it takes the name "Kasse 2", opens the
// database there and sells a day of its own on its sale screen at the
// same time as the first till; at its last run's end it leaves a sale
// open and runs its XML day-end (data sets "K2_" in the data folder). What
// it found and left goes to the file BR_CASHIER_RESULT names.
void secondTillDay()
{
    const quint64 seed = envNumber("BR_CASHIER_SEED", 0);
    const int movements = int(envNumber("BR_CASHIER_MOVEMENTS", 40));
    const bool lastRun = envNumber("BR_CASHIER_LAST_RUN", 1) != 0;
    std::cout << "random cashier: Kasse 2, seed " << seed << (lastRun ? ", its last run of the day" : "") << std::endl;
    const QDate date(2024, 3, 5);
    TestClock clock(QDateTime(date, QTime(10, 0)));
    resetGlobalState();
    GlobalState &g = gs();
    g.Datapath = qEnvironmentVariable("BR_CASHIER_SECOND_TILL");
    g.PointID = QStringLiteral("Kasse 2");
    g.AppTitle = QStringLiteral("BUTIKK AS - Kasse 2");
    g.CurrencyCode = QStringLiteral("NOK");
    g.SubProducts = QStringLiteral("1");
    g.XMLPrefix = QStringLiteral("K2_");
    Findings findings;
    const PointOfSaleLock::Result name = PointOfSaleLock::take(DatabasePath(), g.PointID);
    if (!name.lock)
        findings.add(0, QStringLiteral("name taken"),
                     QStringLiteral("'Kasse 2' is held by process %1").arg(name.holder ? name.holder->pid : 0), seed, {});
    OpenConnections();
    OpenTables();
    g.BAXIEnabled = g.rsOptions->value(QStringLiteral("BAXI")).toInteger() == -1;
    if (g.BAXIEnabled)
        g.CardTerminal = QStringLiteral("Simulator");
    bindTillRoutines();
    std::map<qint64, QString> notRunning;
    for (const auto &[sale, state] : salesOf(QStringLiteral("Kasse 3")))
        notRunning[sale] = state;
    const TillDay day = sellADay(seed, movements, findings, date, QStringLiteral("2000"), notRunning, {},
                                 lastRun ? std::optional<bool>((seed >> 3) & 1) : std::nullopt);
    std::set<qint64> dataSet;
    if (lastRun && !day.stuck) {
        DayEndOperator op;
        ScopedPrompt scoped(op);
        runXmlDayEnd(date, QStringLiteral("K2_"));
        dataSet = dataSetSales(g.Datapath, g.XMLPrefix);
        if (qEnvironmentVariableIsSet("BR_CASHIER_TRACE"))
            std::cout << "  Kasse 2's XML day-end: " << dataSet.size() << " sales; told: "
                      << op.told.join(QStringLiteral(" / ")).toStdString() << std::endl;
    }
    findings.closeSequence();
    QFile result(qEnvironmentVariable("BR_CASHIER_RESULT"));
    EXPECT_TRUE(result.open(QIODevice::WriteOnly | QIODevice::Truncate));
    result.write(QJsonDocument(tillDayJson(day, findings, dataSet)).toJson());
    std::cout << "random cashier: Kasse 2 saw " << day.sales << " sales, started again " << day.starts
              << " times, asked " << day.busyAsked << " times whether to try a write again, "
              << findings.made.size() << " findings" << std::endl;
}

// The second till as the first till's test runs it: this program in its
// second till's mode, started once or twice in the day (the second time
// as the first run ends), selling while the first till sells. Each run's
// process goes with this object, however the test ends, and with this
// process should it end first. takeOver() waits for the runs and hands
// their findings on under each run's seed.
class SecondTill
{
public:
    SecondTill(quint64 daySeed, const QString &datapath, int movements)
        : m_daySeed(daySeed), m_datapath(datapath), m_movements(movements),
          m_runs(1 + int(secondTillSeed(daySeed, 0) & 1))
    {
        start();
    }
    ~SecondTill() { stop(); }
    SecondTill(const SecondTill &) = delete;
    SecondTill &operator=(const SecondTill &) = delete;

    CashRows cashRows;
    std::map<qint32, int> printed;
    std::map<qint64, QString> ownSales; // as its last run left them
    std::set<qint64> dataSet;
    int sales = 0, starts = 0, busyAsked = 0;

    // Waits for every run to end, each started as the one before ends.
    void takeOver(Findings &f)
    {
        const QDeadlineTimer deadline(std::chrono::minutes(20));
        while (m_process) {
            const quint64 seed = secondTillSeed(m_daySeed, m_run);
            // (A run whose end this process's event loop took already is
            // not waited for: it is no longer running.)
            const bool ended = m_process->state() == QProcess::NotRunning
                               || m_process->waitForFinished(int(std::max<qint64>(1, deadline.remainingTime())));
            const QString log = QString::fromUtf8(test::fileBytes(m_dir.filePath(QStringLiteral("log.txt"))));
            const QString tail = log.right(4000);
            if (!ended) {
                stop();
                f.add(0, QStringLiteral("Kasse 2 did not end"),
                      QStringLiteral("its run %1 did not end in 20 minutes; its output ends:\n%2").arg(m_run).arg(tail),
                      seed, {});
                return;
            }
            if (qEnvironmentVariableIsSet("BR_CASHIER_TRACE"))
                std::cout << log.toStdString();
            const QByteArray bytes = test::fileBytes(m_dir.filePath(QStringLiteral("result-%1.json").arg(m_run)));
            const QJsonObject o = QJsonDocument::fromJson(bytes).object();
            if (m_process->exitStatus() != QProcess::NormalExit || m_process->exitCode() != 0 || o.isEmpty())
                f.add(0, QStringLiteral("Kasse 2 failed"),
                      QStringLiteral("its run %1 ended with %2 %3; its output ends:\n%4")
                          .arg(m_run)
                          .arg(m_process->exitStatus() == QProcess::NormalExit ? QStringLiteral("status")
                                                                                : QStringLiteral("a crash, status"))
                          .arg(m_process->exitCode())
                          .arg(tail),
                      seed, {});
            take(o, f, seed);
            m_process.reset();
            if (++m_run < m_runs)
                start();
        }
    }

    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(10000);
        }
        m_process.reset();
    }

private:
    void start()
    {
        const quint64 seed = secondTillSeed(m_daySeed, m_run);
        const bool last = m_run + 1 == m_runs;
        std::cout << "random cashier: Kasse 2 (run " << m_run + 1 << " of " << m_runs << "), seed " << seed << std::endl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BR_CASHIER_SECOND_TILL"), m_datapath);
        env.insert(QStringLiteral("BR_CASHIER_SEED"), QString::number(seed));
        env.insert(QStringLiteral("BR_CASHIER_MOVEMENTS"), QString::number(last ? m_movements - m_movements / m_runs * m_run
                                                                                  : m_movements / m_runs));
        env.insert(QStringLiteral("BR_CASHIER_LAST_RUN"), last ? QStringLiteral("1") : QStringLiteral("0"));
        env.insert(QStringLiteral("BR_CASHIER_RESULT"), m_dir.filePath(QStringLiteral("result-%1.json").arg(m_run)));
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(env);
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->setStandardOutputFile(m_dir.filePath(QStringLiteral("log.txt")));
        // Should this process end without reaping it, the system ends it.
        m_process->setChildProcessModifier([parent = ::getpid()] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(125);
        });
        const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_process->start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()),
                                                                     QLatin1String(test->name()))});
    }

    void take(const QJsonObject &o, Findings &f, quint64 seed)
    {
        sales += o[QStringLiteral("sales")].toInt();
        starts += o[QStringLiteral("starts")].toInt();
        busyAsked += o[QStringLiteral("busyAsked")].toInt();
        for (const QJsonValue &row : o[QStringLiteral("cashRows")].toArray()) {
            const QJsonArray r = row.toArray();
            cashRows[qint64(r[0].toDouble())] = {qint64(r[1].toDouble()), qint64(r[2].toDouble())};
        }
        for (const QJsonValue &p : o[QStringLiteral("printed")].toArray())
            printed[p.toArray()[0].toInt()] += p.toArray()[1].toInt();
        ownSales.clear();
        const QJsonObject own = o[QStringLiteral("ownSales")].toObject();
        for (auto it = own.begin(); it != own.end(); ++it)
            ownSales[it.key().toLongLong()] = it.value().toString();
        for (const QJsonValue &sale : o[QStringLiteral("dataSet")].toArray())
            dataSet.insert(qint64(sale.toDouble()));
        for (const QJsonValue &v : o[QStringLiteral("findings")].toArray()) {
            const QJsonObject m = v.toObject();
            QStringList recent;
            for (const QJsonValue &r : m[QStringLiteral("recent")].toArray())
                recent << r.toString();
            f.add(qint64(m[QStringLiteral("sale")].toDouble()), QStringLiteral("Kasse 2: ") + m[QStringLiteral("kind")].toString(),
                  m[QStringLiteral("what")].toString(), seed, recent);
        }
    }

    quint64 m_daySeed;
    QString m_datapath;
    int m_movements;
    int m_runs;
    int m_run = 0;
    QTemporaryDir m_dir; // the runs' results and output
    std::unique_ptr<QProcess> m_process;
};

// After both tills ended, on the database they shared: each sale of either
// as its till left it, each receipt printed once and by its own till, and
// each of the second till's sales held the cash its drawer took.
void checkTwoTills(Findings &f, quint64 seed, const TillDay &first, const SecondTill &second)
{
    const auto wrong = [&](qint64 sale, const QString &kind, const QString &what) {
        f.add(sale, kind, what + QStringLiteral(" (both tills ended)"), seed, {});
    };
    // Either till's XML day-end takes a closed receipt below 0 with lines
    // above 0 (an exchange) out of every day-end: type 0, its lines kept.
    static const QRegularExpression type(QStringLiteral("^type \\d+, "));
    const auto takenOut = [](QString before, QString now) {
        return now.startsWith(QLatin1String("type 0, ")) && !now.endsWith(QLatin1String(", 0 TOTAL"))
               && before.remove(type) == now.remove(type);
    };
    for (const auto &[point, left] : {std::pair{QStringLiteral("Kasse 1"), &first.ownSales},
                                      std::pair{QStringLiteral("Kasse 2"), &second.ownSales}}) {
        const std::map<qint64, QString> now = salesOf(point);
        for (const auto &[sale, state] : *left)
            if (!now.count(sale) || (now.at(sale) != state && !takenOut(state, now.at(sale))))
                wrong(sale, QStringLiteral("a till's sale changed by another"),
                      QStringLiteral("%1 left it '%2', it is now '%3'").arg(point, state, Cashier::tillState(sale)));
        for (const auto &[sale, state] : now)
            if (!left->count(sale))
                wrong(sale, QStringLiteral("a till's sale changed by another"),
                      QStringLiteral("'%1' of %2 was made after %2 ended").arg(state, point));
    }
    for (const auto &[sale, times] : second.printed) {
        if (times > 1)
            wrong(sale, QStringLiteral("Kasse 2: printed twice"), QStringLiteral("the receipt printed %1 times").arg(times));
        if (first.printed.count(sale))
            wrong(sale, QStringLiteral("printed by both tills"), QStringLiteral("Kasse 1 and Kasse 2 printed it"));
    }
    std::map<qint64, qint64> drawer;
    for (const auto &[row, saleAndAmount] : second.cashRows)
        drawer[saleAndAmount.first] -= saleAndAmount.second;
    for (const auto &[sale, cash] : drawer) {
        auto rs = gs().db->OpenRecordset(
            QStringLiteral("SELECT IFNULL(SUM(Amount), 0) FROM SalesLines WHERE SalesID = ? AND TransType IN (10, 11)"),
            {Value(sale)}, dbOpenSnapshot);
        if (const qint64 tables = -ore(NullToZero(rs->value(0)).toDouble()); tables != cash)
            wrong(sale, QStringLiteral("Kasse 2: drawer differs from tables"),
                  QStringLiteral("its drawer took %1 over its runs, the tables hold %2").arg(cash / 100.0).arg(tables / 100.0));
    }
}

// ---- The test ----

TEST(RandomCashier, WhatTheScreenShowedIsWhatIsStoredAndTheDayEndsBalance)
{
    if (qEnvironmentVariableIsSet("BR_CASHIER_SECOND_TILL")) {
        secondTillDay();
        return;
    }
    const bool replay = qEnvironmentVariableIsSet("BR_CASHIER_SEED");
    const quint64 base = envNumber("BR_CASHIER_BASE_SEED", 20240305);
    const int sequences = replay ? 1 : int(envNumber("BR_CASHIER_SEQUENCES", 6));
    const int movements = int(envNumber("BR_CASHIER_MOVEMENTS", 80));
    Findings findings;
    int twoTillDays = 0;
    int secondTillSales = 0;
    int busyAsked = 0;

    for (int n = 0; n < sequences; ++n) {
        std::seed_seq seq{std::uint32_t(base), std::uint32_t(base >> 32), std::uint32_t(n)};
        std::uint32_t words[2];
        seq.generate(words, words + 2);
        const quint64 seed = replay ? envNumber("BR_CASHIER_SEED", 0) : (quint64(words[0]) << 32 | words[1]);
        const bool twoTills = dayHasSecondTill(seed);
        std::optional<SecondTill> second;
        std::cout << "random cashier: sequence " << n << ", seed " << seed << " (BR_CASHIER_SEED=" << seed << "), bank card "
                  << (((seed >> 7) & 1) ? "through the terminal's simulator" : "without a terminal")
                  << (twoTills ? ", a second till on the data folder" : "") << std::endl;

        const QDate date(2024, 3, 5);
        TestClock clock(QDateTime(date, QTime(10, 0)));
        test::TillDatabase till;
        fillRegister(till);
        // Every other day the bank card goes through the terminal's
        // simulator, which answers at once (the test's clock stands still).
        const bool terminal = (seed >> 7) & 1;
        if (terminal) {
            till.setOption(QStringLiteral("BAXI"), -1);
            gs().BAXIEnabled = true;
            gs().CardTerminal = QStringLiteral("Simulator");
            QFile ini(QDir(gs().Datapath).filePath(QStringLiteral("baxi.ini")));
            EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(QByteArray("[Simulator]\r\nAnswer=") + (((seed >> 8) & 3) == 0 ? "Declined" : "Approved")
                      + "\r\nReadyDelay=0\r\nAnswerDelay=0\r\nCancelDelay=0\r\n");
        }
        gs().AppTitle = QStringLiteral("BUTIKK AS - Kasse 1");
        gs().PointID = QStringLiteral("Kasse 1");
        const PointOfSaleLock::Result name = PointOfSaleLock::take(DatabasePath(), gs().PointID);
        EXPECT_TRUE(name.lock);
        bindTillRoutines();
        const std::map<qint64, QString> otherTill = otherTillsSales(till, date);
        // The second till sells beside this one from here on, two thirds
        // as many movements over its runs.
        if (twoTills) {
            ++twoTillDays;
            second.emplace(seed, gs().Datapath, movements * 2 / 3);
        }
        const TillDay first = sellADay(seed, movements, findings, date, QStringLiteral("1000"), otherTill,
                                       [&date](int road) { midDayRoad(road, date); });
        busyAsked += first.busyAsked;
        // A sale still open (the last one) or cancelled is left out of the
        // drawer as the day-end leaves it out; a stored document is not.
        std::set<qint64> settledBySecond;
        qint64 drawerCash = 0;
        bool stuck = first.stuck;
        if (second) {
            second->takeOver(findings);
            secondTillSales += second->sales;
            busyAsked += second->busyAsked;
            checkTwoTills(findings, seed, first, *second);
            drawerCash += drawerOf(second->cashRows, salesNotClosed());
            settledBySecond = second->dataSet;
        }
        drawerCash += drawerOf(first.cashRows, salesNotClosed());
        if (qEnvironmentVariableIsSet("BR_CASHIER_TRACE"))
            for (const QString &row : till.rows(QStringLiteral(
                     "SELECT s.ID, s.PointID, s.SalesType, s.CustomerName, SUM(l.Amount), EXISTS (SELECT 1 FROM SalesLines t "
                     "WHERE t.SalesID = s.ID AND t.ProductID = 'TOTAL') FROM Sales s JOIN SalesLines l ON l.SalesID = s.ID "
                     "WHERE l.TransType IN (10, 11) GROUP BY s.ID")))
                std::cout << "  cash of sale: " << row.toStdString() << std::endl;
        if (qEnvironmentVariableIsSet("BR_CASHIER_TRACE"))
            for (const QString &row : till.rows(QStringLiteral("SELECT TransType, Description, COUNT(*) FROM SalesLines "
                                                               "WHERE TransType IN (12, 21, 22) GROUP BY 1, 2")))
                std::cout << "  card rows: " << row.toStdString() << std::endl;
        if (!stuck) {
            const qint32 day = date.year() * 10000 + date.month() * 100 + date.day();
            // A day-end road run during the day settled what it took.
            gs().db->Execute(QStringLiteral("UPDATE Sales SET SalesStatus = 0"));
            checkDayEndFigures(findings, seed, day, drawerCash);
            dayEndRoads(findings, seed, date, drawerCash);
            serverRoads(findings, seed, date, settledBySecond);
        }
        findings.sales += first.sales + (second ? second->sales : 0);
        findings.closeSequence();
        resetFrmMain();
    }

    std::cout << "random cashier: " << findings.wrongSales << " wrong sales of " << findings.sales << " ("
              << (findings.sales ? 100.0 * findings.wrongSales / findings.sales : 0.0) << " per 100)" << std::endl;
    std::cout << "random cashier: " << findings.wrongDays << " of " << sequences << " days wrong at their end"
              << std::endl;
    if (twoTillDays > 0)
        std::cout << "random cashier: " << twoTillDays << " days with a second till, which saw " << secondTillSales
                  << " sales; a write asked " << busyAsked << " times whether to try again" << std::endl;
    for (const auto &[kind, count] : findings.kinds)
        std::cout << "  " << count << " sales or days: " << kind.toStdString() << std::endl;
    for (const QString &line : findings.first)
        std::cout << "  " << line.toStdString() << std::endl;

    if (findings.wrongSales == 0 && findings.wrongDays == 0)
        return;
    ADD_FAILURE() << findings.wrongSales << " wrong sales of " << findings.sales << ", " << findings.wrongDays
                  << " days wrong at their end\n"
                  << findings.first.join(QStringLiteral("\n")).toStdString();
}

} // namespace
} // namespace br
