#include "ui/FormView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTextCharFormat>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace br {
namespace {

// A window with a control of every type, laid out by a table, so that each
// type's binder makes its widget. Its handlers, found by their names, note
// what ran.
class BinderForm : public Form
{
public:
    BinderForm() : Form(QStringLiteral("frmBinders"), QStringLiteral("Binders"))
    {
        optKind.add(0, QStringLiteral("&A"));
        optKind.add(1, QStringLiteral("&B"));
        tbNote.setMultiLine(true);
        tbSecret.setPasswordChar(QLatin1Char('*'));
        int tab = 0;
        for (Control *c : std::initializer_list<Control *>{&tbName, &tbNote, &cmdGo, &optKind[0], &optKind[1],
                                                           &chkPrint, &lstItems, &cboKind, &grdLines, &dgrRows,
                                                           &calDays})
            c->setTabIndex(tab++);
        connectHandlers();
    }

    BR_CONTROL(Label, lblCaption, "Navn:");
    BR_CONTROL(TextBox, tbName);
    BR_CONTROL(TextBox, tbNote);
    BR_CONTROL(TextBox, tbSecret);
    BR_CONTROL(CommandButton, cmdGo, "OK");
    BR_CONTROL_ARRAY(OptionButton, optKind);
    BR_CONTROL(CheckBox, chkPrint, "Skriv ut");
    BR_CONTROL(ListBox, lstItems);
    BR_CONTROL(ComboBox, cboKind);
    BR_CONTROL(FlexGrid, grdLines);
    BR_CONTROL(DataGrid, dgrRows);
    BR_CONTROL(ImageControl, imgLogo, "logo");
    BR_CONTROL(ShapeControl, shpFrame);
    BR_CONTROL(StatusBarControl, sbrInfo, {1500, 1500});
    BR_CONTROL(MonthView, calDays);
    BR_CONTROL(ProgressBarControl, prgRun);

    BR_HANDLER(tbName_Change);
    BR_HANDLER(tbNote_Change);
    BR_HANDLER(cmdGo_Click);
    BR_HANDLER(optKind_Click, qint16 Index);
    BR_HANDLER(chkPrint_Click);
    BR_HANDLER(lstItems_Click);
    BR_HANDLER(lstItems_DblClick);
    BR_HANDLER(cboKind_Click);
    BR_HANDLER(grdLines_DblClick);
    BR_HANDLER(dgrRows_DblClick);
    BR_HANDLER(calDays_DateClick, const QDate &DateClicked);

    QStringList log;
};

void BinderForm::tbName_Change() { log << QStringLiteral("tbName_Change"); }
void BinderForm::tbNote_Change() { log << QStringLiteral("tbNote_Change"); }
void BinderForm::cmdGo_Click() { log << QStringLiteral("cmdGo_Click"); }
void BinderForm::optKind_Click(qint16 Index) { log << QStringLiteral("optKind_Click(%1)").arg(Index); }
void BinderForm::chkPrint_Click() { log << QStringLiteral("chkPrint_Click"); }
void BinderForm::lstItems_Click() { log << QStringLiteral("lstItems_Click"); }
void BinderForm::lstItems_DblClick() { log << QStringLiteral("lstItems_DblClick"); }
void BinderForm::cboKind_Click() { log << QStringLiteral("cboKind_Click"); }
void BinderForm::grdLines_DblClick() { log << QStringLiteral("grdLines_DblClick"); }
void BinderForm::dgrRows_DblClick() { log << QStringLiteral("dgrRows_DblClick"); }
void BinderForm::calDays_DateClick(const QDate &DateClicked)
{
    log << QStringLiteral("calDays_DateClick(%1)").arg(DateClicked.toString(Qt::ISODate));
}

// One binder: the widget it makes, what the widget shows after the model
// changes, and what an operator's action on the widget does to the model.
struct BinderCase
{
    const char *control; // the widget's object name
    const char *widgetClass;
    std::function<void(BinderForm &)> change;
    std::function<void(BinderForm &, QWidget *, FormView &)> shown;
    std::function<void(QWidget *)> operate; // empty: the widget takes no action
    QStringList handlers;                   // what the action runs
    std::function<void(BinderForm &)> after;
};

// A double click on a row as the view reports it (synthetic mouse double
// clicks depend on the platform's timing).
void doubleClick(QAbstractItemView *view, int row)
{
    Q_EMIT view->doubleClicked(view->model()->index(row, 0));
}

const BinderCase binderCases[] = {
    {"lblCaption", "QLabel",
     [](BinderForm &f) {
         f.lblCaption.setCaption(QStringLiteral("Kunde:"));
         f.lblCaption.setAlignment(Align::Right);
     },
     [](BinderForm &, QWidget *w, FormView &) {
         auto *label = qobject_cast<QLabel *>(w);
         EXPECT_EQ(label->text(), "Kunde:");
         EXPECT_TRUE(label->alignment() & Qt::AlignRight);
     },
     {}, {}, {}},
    {"tbName", "QLineEdit",
     [](BinderForm &f) {
         f.tbName.setText(QStringLiteral("Ola"));
         f.tbName.setBackColor(rgbColor(0, 0, 0));
     },
     [](BinderForm &, QWidget *w, FormView &) {
         auto *edit = qobject_cast<QLineEdit *>(w);
         EXPECT_EQ(edit->text(), "Ola");
         EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(0, 0, 0));
     },
     [](QWidget *w) {
         // End moves the caret in the widget, the model follows; the typed
         // character takes the window's key road.
         w->setFocus();
         QTest::keyClick(w, Qt::Key_End);
         QTest::keyClicks(w, "!");
     },
     {"tbName_Change"}, [](BinderForm &f) { EXPECT_EQ(f.tbName.text(), "Ola!"); }},
    {"tbNote", "QPlainTextEdit", [](BinderForm &f) { f.tbNote.setText(QStringLiteral("linje 1\nlinje 2")); },
     [](BinderForm &, QWidget *w, FormView &) {
         EXPECT_EQ(qobject_cast<QPlainTextEdit *>(w)->toPlainText(), "linje 1\nlinje 2");
     },
     [](QWidget *w) { qobject_cast<QPlainTextEdit *>(w)->setPlainText(QStringLiteral("limt inn")); },
     {"tbNote_Change"}, [](BinderForm &f) { EXPECT_EQ(f.tbNote.text(), "limt inn"); }},
    {"cmdGo", "QPushButton", [](BinderForm &f) { f.cmdGo.setCaption(QStringLiteral("&Kjør")); },
     [](BinderForm &, QWidget *w, FormView &) { EXPECT_EQ(qobject_cast<QPushButton *>(w)->text(), "&Kjør"); },
     [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton); }, {"cmdGo_Click"},
     [](BinderForm &f) { EXPECT_EQ(f.activeControl(), &f.cmdGo) << "the click moves the focus"; }},
    {"optKind_1", "QRadioButton", [](BinderForm &f) { f.optKind[1].setValue(true); },
     [](BinderForm &f, QWidget *w, FormView &view) {
         EXPECT_TRUE(qobject_cast<QRadioButton *>(w)->isChecked());
         EXPECT_EQ(qobject_cast<QRadioButton *>(w)->text(), "&B");
         EXPECT_FALSE(qobject_cast<QRadioButton *>(view.widgetFor(f.optKind[0]))->isChecked());
     },
     [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); },
     {"optKind_Click(1)"}, [](BinderForm &f) { EXPECT_TRUE(f.optKind[1].value()); }},
    {"chkPrint", "QCheckBox", [](BinderForm &f) { f.chkPrint.setValue(2); },
     [](BinderForm &, QWidget *w, FormView &) {
         EXPECT_EQ(qobject_cast<QCheckBox *>(w)->checkState(), Qt::PartiallyChecked);
     },
     [](QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2)); }, {"chkPrint_Click"},
     [](BinderForm &f) { EXPECT_EQ(f.chkPrint.value(), 1); }},
    {"lstItems", "QListView",
     [](BinderForm &f) {
         for (const char *item : {"Epler", "Pærer", "Plommer"})
             f.lstItems.AddItem(QString::fromUtf8(item));
         f.lstItems.setListIndex(1);
     },
     [](BinderForm &, QWidget *w, FormView &) { EXPECT_EQ(qobject_cast<QListView *>(w)->currentIndex().row(), 1); },
     [](QWidget *w) {
         auto *list = qobject_cast<QListView *>(w);
         list->setCurrentIndex(list->model()->index(2, 0));
         doubleClick(list, 2);
     },
     {"lstItems_Click", "lstItems_DblClick"}, [](BinderForm &f) { EXPECT_EQ(f.lstItems.ListIndex(), 2); }},
    {"cboKind", "QComboBox",
     [](BinderForm &f) {
         f.cboKind.AddItem(QStringLiteral("Kontant"));
         f.cboKind.AddItem(QStringLiteral("Kort"));
         f.cboKind.setListIndex(1);
     },
     [](BinderForm &, QWidget *w, FormView &) { EXPECT_EQ(qobject_cast<QComboBox *>(w)->currentText(), "Kort"); },
     [](QWidget *w) { QTest::keyClick(w, Qt::Key_Up); }, {"cboKind_Click"},
     [](BinderForm &f) { EXPECT_EQ(f.cboKind.text(), "Kontant"); }},
    {"grdLines", "QTableView",
     [](BinderForm &f) {
         f.grdLines.setColCaption(0, QStringLiteral("Nr"));
         f.grdLines.addItem(QStringLiteral("1\tEpler"));
         f.grdLines.addItem(QStringLiteral("2\tPærer"));
     },
     [](BinderForm &, QWidget *w, FormView &) {
         auto *table = qobject_cast<QTableView *>(w);
         EXPECT_TRUE(table->horizontalHeader()->isVisibleTo(table)) << "a caption shows the header line";
         EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "Nr");
         EXPECT_EQ(table->model()->rowCount(), 2);
     },
     [](QWidget *w) {
         auto *table = qobject_cast<QTableView *>(w);
         table->setCurrentIndex(table->model()->index(1, 1));
         doubleClick(table, 1);
     },
     {"grdLines_DblClick"},
     [](BinderForm &f) {
         EXPECT_EQ(f.grdLines.row(), 1);
     }},
    {"dgrRows", "QTableView",
     [](BinderForm &f) {
         static QStandardItemModel rows(3, 1);
         rows.setHorizontalHeaderLabels({QStringLiteral("Navn")});
         f.dgrRows.setModel(&rows);
         f.dgrRows.setRow(2);
     },
     [](BinderForm &f, QWidget *w, FormView &) {
         auto *table = qobject_cast<QTableView *>(w);
         EXPECT_EQ(table->model(), f.dgrRows.model());
         EXPECT_EQ(table->currentIndex().row(), 2);
     },
     [](QWidget *w) {
         auto *table = qobject_cast<QTableView *>(w);
         table->setCurrentIndex(table->model()->index(0, 0));
         doubleClick(table, 0);
     },
     {"dgrRows_DblClick"}, [](BinderForm &f) { EXPECT_EQ(f.dgrRows.row(), 0); }},
    {"imgLogo", "QLabel", [](BinderForm &f) { f.imgLogo.setVisible(false); },
     [](BinderForm &, QWidget *w, FormView &) { EXPECT_FALSE(w->isVisibleTo(w->parentWidget())); }, {}, {}, {}},
    {"shpFrame", "QFrame", [](BinderForm &f) { f.shpFrame.setFillColor(rgbColor(255, 0, 0)); },
     [](BinderForm &, QWidget *w, FormView &) {
         EXPECT_TRUE(w->autoFillBackground());
         EXPECT_EQ(w->palette().color(QPalette::Window), QColor(255, 0, 0));
         EXPECT_EQ(w->parentWidget()->children().first(), w) << "frames lie behind the fields";
     },
     {}, {}, {}},
    {"sbrInfo", "QStatusBar", [](BinderForm &f) { f.sbrInfo.setPanelText(2, QStringLiteral("Klar")); },
     [](BinderForm &, QWidget *w, FormView &view) {
         EXPECT_EQ(w->parentWidget(), &view) << "along the window's foot, not among the controls";
         ASSERT_NE(view.statusPanel(2), nullptr);
         EXPECT_EQ(view.statusPanel(2)->text(), "Klar");
         EXPECT_EQ(view.statusPanel(2)->width(), 100);
     },
     {}, {}, {}},
    {"calDays", "QCalendarWidget",
     [](BinderForm &f) {
         f.calDays.setValue(QDate(2024, 2, 5));
         f.calDays.setSelection(QDate(2024, 2, 5), QDate(2024, 2, 7));
     },
     [](BinderForm &, QWidget *w, FormView &) {
         auto *calendar = qobject_cast<QCalendarWidget *>(w);
         EXPECT_EQ(calendar->selectedDate(), QDate(2024, 2, 5));
         EXPECT_EQ(calendar->dateTextFormat(QDate(2024, 2, 7)).background().style(), Qt::SolidPattern);
         EXPECT_EQ(calendar->dateTextFormat(QDate(2024, 2, 8)).background().style(), Qt::NoBrush);
     },
     [](QWidget *w) { Q_EMIT qobject_cast<QCalendarWidget *>(w)->clicked(QDate(2024, 2, 10)); },
     {"calDays_DateClick(2024-02-10)"},
     [](BinderForm &f) { EXPECT_EQ(f.calDays.selEnd(), QDate(2024, 2, 10)); }},
    {"prgRun", "QProgressBar",
     [](BinderForm &f) {
         f.prgRun.setRange(0, 10);
         f.prgRun.setValue(4);
     },
     [](BinderForm &, QWidget *w, FormView &) {
         auto *bar = qobject_cast<QProgressBar *>(w);
         EXPECT_EQ(bar->maximum(), 10);
         EXPECT_EQ(bar->value(), 4);
     },
     {}, {}, {}},
};

class ControlBinders : public ::testing::TestWithParam<BinderCase>
{
protected:
    void SetUp() override
    {
        std::vector<FormView::Place> places;
        int top = 0;
        for (Control *c : f.controls()) {
            if (c == &f.sbrInfo)
                continue;
            const bool big = c == &f.lstItems || c == &f.grdLines || c == &f.dgrRows || c == &f.calDays;
            places.push_back({c->objectName(), 100, top, 4000, big ? 3000 : 400});
            top += big ? 3100 : 500;
        }
        view = std::make_unique<FormView>(f);
        view->placeControls(4500, top, places);
        f.setVisible(true);
        view->resize(400, 600);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    BinderForm f;
    std::unique_ptr<FormView> view;
};

TEST_P(ControlBinders, MakeTheirWidgetShowTheModelAndPassOnTheOperatorsAction)
{
    const BinderCase &c = GetParam();
    Control *control = nullptr;
    for (Control *each : f.controls())
        if (each->objectName() == QLatin1String(c.control))
            control = each;
    ASSERT_NE(control, nullptr);
    QWidget *widget = view->widgetFor(*control);
    ASSERT_NE(widget, nullptr);
    EXPECT_STREQ(widget->metaObject()->className(), c.widgetClass);

    c.change(f);
    c.shown(f, widget, *view);

    if (!c.operate)
        return;
    f.log.clear();
    if (auto *scroll = view->scrollArea())
        scroll->ensureWidgetVisible(widget);
    c.operate(widget);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.log, c.handlers);
    c.after(f);
}

INSTANTIATE_TEST_SUITE_P(EachType, ControlBinders, ::testing::ValuesIn(binderCases),
                         [](const ::testing::TestParamInfo<BinderCase> &info) {
                             return std::string(info.param.control);
                         });

// A multi-line text with CR LF line ends (a text read from a file) shows
// them as line breaks; keys go where the operator puts the caret, Enter
// types CR LF and Backspace takes a CR LF whole, and an edit the widget
// makes itself comes back with CR LF.
class MultiLineCrLf : public ControlBinders
{
};

TEST_F(MultiLineCrLf, KeepsTheTextsLineEnds)
{
    auto *edit = qobject_cast<QPlainTextEdit *>(view->widgetFor(f.tbNote));
    ASSERT_NE(edit, nullptr);
    f.tbNote.setText(QStringLiteral("linje 1\r\nlinje 2\r\n"));
    EXPECT_EQ(edit->toPlainText(), "linje 1\nlinje 2\n");

    edit->setFocus();
    QTextCursor caret = edit->textCursor();
    caret.setPosition(7); // the end of the first line
    edit->setTextCursor(caret);
    EXPECT_EQ(f.tbNote.selStart(), 7);
    QTest::keyClicks(edit, "!");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(f.tbNote.text().toStdString(), "linje 1!\r\nx\r\nlinje 2\r\n");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(f.tbNote.text().toStdString(), "linje 1!\r\nlinje 2\r\n");
    EXPECT_EQ(edit->toPlainText(), "linje 1!\nlinje 2\n");

    edit->setPlainText(QStringLiteral("limt\ninn"));
    EXPECT_EQ(f.tbNote.text().toStdString(), "limt\r\ninn");
}

// A box the operator cannot type in looks locked: the window's face behind
// its text, one line or several; unlocked it is an open box again, and a
// colour the window gives it wins.
class LockedTextBoxes : public ControlBinders
{
};

TEST_F(LockedTextBoxes, LookLockedAndOpenAgainWhenUnlocked)
{
    for (TextBox *box : {&f.tbName, &f.tbNote}) {
        SCOPED_TRACE(box->name().toStdString());
        QWidget *widget = view->widgetFor(*box);
        ASSERT_NE(widget, nullptr);
        const QPalette open = widget->palette();
        EXPECT_NE(open.color(QPalette::Base), open.color(QPalette::Window)) << "the platform draws boxes apart";
        box->setLocked(true);
        EXPECT_EQ(widget->palette().color(QPalette::Base), open.color(QPalette::Window));
        box->setLocked(false);
        EXPECT_EQ(widget->palette().color(QPalette::Base), open.color(QPalette::Base));
        box->setLocked(true);
        box->setBackColor(rgbColor(255, 255, 0));
        EXPECT_EQ(widget->palette().color(QPalette::Base), QColor(255, 255, 0));
    }
}

// A grid whose columns have no caption shows no header line.
// Counts the paints of a widget and of the widgets in it.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget &widget)
    {
        widget.installEventFilter(this);
        for (QWidget *inner : widget.findChildren<QWidget *>())
            inner->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

// A control told of a change that changed nothing (a setter given the value
// it holds, a field cleared that was empty) draws nothing: a sale's line
// clears and fills a dozen fields, and each field drawn again is drawn for
// every line. Every control of every type, each showing a value.
class SyncWithoutChange : public ControlBinders
{
};

TEST_F(SyncWithoutChange, DrawsNothing)
{
    for (const BinderCase &c : binderCases)
        c.change(f);
    f.tbSecret.setText(QStringLiteral("Sjef-1"));
    QTest::qWait(50);
    for (Control *control : f.controls()) {
        SCOPED_TRACE(control->objectName().toStdString());
        QWidget *widget = view->widgetFor(*control);
        if (!widget)
            continue;
        QCoreApplication::processEvents();
        PaintCount count(*widget);
        control->changed();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(count.paints, 0) << "painted for a change of nothing";
    }
}

// A status panel's new text draws that panel alone: the bar is not laid out
// and drawn again with its other panels and what lies behind it (the till
// empties and fills a panel at every line). Its panels keep their places
// and heights whatever their texts and bevels.
class StatusPanels : public ControlBinders
{
};

// The region a widget was drawn in, in its own coordinates.
class PaintedRegion : public QObject
{
public:
    explicit PaintedRegion(QWidget &widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
    QRegion region;
};

TEST_F(StatusPanels, ANewTextDrawsItsPanelAlone)
{
    QWidget *bar = view->widgetFor(f.sbrInfo);
    ASSERT_NE(bar, nullptr);
    const QStringList texts = {QStringLiteral("24 på lager."), QString(), QStringLiteral("Ålesund"),
                               QStringLiteral("Et langt varsel som ikke får plass i sitt felt"), QString()};
    for (Bevel bevel : {Bevel::Inset, Bevel::None, Bevel::Raised}) {
        f.sbrInfo.setPanelBevel(1, bevel);
        QTest::qWait(20);
        const QRect barPlace = bar->geometry(), place1 = view->statusPanel(1)->geometry(),
                    place2 = view->statusPanel(2)->geometry();
        EXPECT_GE(place1.height(), view->statusPanel(1)->minimumSizeHint().height());
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString());
            PaintedRegion behind(*bar), window(*view);
            PaintCount other(*view->statusPanel(2));
            f.sbrInfo.setPanelText(1, text);
            QTest::qWait(20);
            EXPECT_EQ(view->statusPanel(1)->text(), text);
            // What lies behind the panel is drawn under it, and nothing else.
            EXPECT_TRUE(place1.contains(behind.region.boundingRect())) << "the bar drawn again";
            EXPECT_TRUE(QRect(bar->mapTo(view.get(), place1.topLeft()), place1.size())
                            .contains(window.region.boundingRect()))
                << "the window behind the bar drawn again";
            EXPECT_EQ(other.paints, 0) << "the other panel drawn again";
            EXPECT_EQ(bar->geometry(), barPlace);
            EXPECT_EQ(view->statusPanel(1)->geometry(), place1);
            EXPECT_EQ(view->statusPanel(2)->geometry(), place2);
        }
    }
}

// A one-line field looks as the application's style draws it, in every
// state a window gives one (its ground and frame are drawn from a picture the
// style drew once): with and without the keys, locked, disabled, in colours
// of its own, masked, aligned, and again after its text changed.
class FieldLooks : public ControlBinders
{
};

TEST_F(FieldLooks, AsTheStyleDrawsThem)
{
    struct State
    {
        const char *what;
        std::function<void(BinderForm &)> set;
    };
    const State states[] = {
        {"with a text", [](BinderForm &f) { f.tbName.setText(QStringLiteral("Kari Nordmann")); }},
        {"with the keys", [](BinderForm &f) { f.tbName.SetFocus(); }},
        {"without them", [](BinderForm &f) { f.cmdGo.SetFocus(); }},
        {"locked", [](BinderForm &f) { f.tbName.setLocked(true); }},
        {"disabled", [](BinderForm &f) { f.tbName.setEnabled(false); }},
        {"enabled again, open", [](BinderForm &f) { f.tbName.setEnabled(true); f.tbName.setLocked(false); }},
        {"in colours of its own", [](BinderForm &f) { f.tbName.setBackColor(rgbColor(255, 255, 192)); }},
        {"right-aligned", [](BinderForm &f) { f.tbName.setAlignment(Align::Right); }},
        {"emptied", [](BinderForm &f) { f.tbName.setText(QString()); }},
        {"masked", [](BinderForm &f) { f.tbSecret.setText(QStringLiteral("Sjef-1")); f.tbSecret.SetFocus(); }},
    };
    // A masked box's style is the field's under its style sheet.
    QStyle *field = view->widgetFor(f.tbName)->style();
    ASSERT_NE(field, QApplication::style());
    for (const State &state : states) {
        SCOPED_TRACE(state.what);
        state.set(f);
        QTest::qWait(20);
        for (TextBox *box : {&f.tbName, &f.tbSecret}) {
            QWidget *widget = view->widgetFor(*box);
            ASSERT_NE(widget, nullptr);
            const QImage drawn = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
            widget->setStyle(QApplication::style());
            const QImage byStyle = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
            widget->setStyle(field);
            ASSERT_EQ(drawn.size(), byStyle.size());
            int worst = 0; // a smoothed edge drawn onto the picture first may round one step apart
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y), b = byStyle.pixel(x, y);
                    worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                      std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(worst, 1) << box->objectName().toStdString();
        }
    }
}

TEST(ControlBindersGrid, AGridWithoutCaptionsShowsNoHeaderLine)
{
    BinderForm f;
    FormView view(f);
    view.placeControls(3000, 3000, {{"grdLines", 0, 0, 3000, 3000}});
    auto *table = qobject_cast<QTableView *>(view.widgetFor(f.grdLines));
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(table->horizontalHeader()->isVisibleTo(table));
    f.grdLines.setColCaption(1, QStringLiteral("Navn"));
    EXPECT_TRUE(table->horizontalHeader()->isVisibleTo(table));
}

} // namespace
} // namespace br
