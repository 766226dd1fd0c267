/*
 * Checks the Norwegian texts that Qt's own widgets show once installQtTexts() has run. The fixture
 * installs the translation for each test and removes it afterwards, so widgets must be created
 * inside the test body. Menus that can be had as objects go straight to entries(), while those a
 * widget opens itself are caught by contextMenuOf(). Both give one line of text to compare.
 */
#include "ui/QtTexts.h"

#include <QApplication>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace br;

namespace {

// Qt's texts with the translation installed as the programs' main installs it.
class QtTextsTest : public ::testing::Test
{
protected:
    // A failed installation is fatal here, so the test body is skipped instead of failing on every
    // single text.
    void SetUp() override { ASSERT_TRUE(installQtTexts()); }
    // The next test starts from Qt's English.
    void TearDown() override { qDeleteAll(qApp->findChildren<QTranslator *>()); }
};

// A menu's entries as the operator reads them (no accelerator marks, no
// key), one line.
std::string entries(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions()) {
        if (action->isSeparator())
            continue;
        // Qt puts the key after a tab in the action's text, so "&Kopier\tCtrl+C" becomes "Kopier"
        // once the tail and the mark are gone.
        QString text = action->text().section(u'\t', 0, 0);
        text.remove(u'&');
        texts << text;
    }
    return texts.join(QStringLiteral(" | ")).toStdString();
}

// The entries of the menu a widget opens itself on a right click (Qt gives no
// other way to it), closed again once read.
std::string contextMenuOf(QWidget &widget)
{
    std::string texts;
    // Queued before the event is sent, because the widget runs the menu in a nested event loop and
    // sendEvent() does not return until the menu closes. The timer fires in that loop, reads the
    // entries and closes the menu. An empty result means that no menu was found.
    QTimer::singleShot(0, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            texts = entries(*menu);
            menu->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &event);
    return texts;
}

const std::string editMenu = "Angre | Gjør om | Klipp ut | Kopier | Lim inn | Slett | Merk alt";

TEST_F(QtTextsTest, TheTextFieldsContextMenusAreNorwegian)
{
    QLineEdit line(QStringLiteral("Kaffe"));
    // The caller owns the menu that createStandardContextMenu() returns.
    std::unique_ptr<QMenu> lineMenu(line.createStandardContextMenu());
    EXPECT_EQ(entries(*lineMenu), editMenu);

    QPlainTextEdit memo(QStringLiteral("Merknad"));
    std::unique_ptr<QMenu> memoMenu(memo.createStandardContextMenu());
    EXPECT_EQ(entries(*memoMenu), editMenu);

    QDateEdit date;
    date.show();
    // The date field has the usual edit entries followed by its two step entries, so the shared
    // text is extended here.
    EXPECT_EQ(contextMenuOf(date), editMenu + " | Trinn opp | Trinn ned");
}

TEST_F(QtTextsTest, StandardButtonsScrollBarsSubWindowsAndTheColourDialogAreNorwegian)
{
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No
                         | QDialogButtonBox::Close | QDialogButtonBox::Help | QDialogButtonBox::Save
                         | QDialogButtonBox::Apply | QDialogButtonBox::Retry | QDialogButtonBox::Ignore);
    // These texts are compared with their access marks. Of the buttons listed, Yes and No carry
    // one and the others do not.
    const std::pair<QDialogButtonBox::StandardButton, const char *> buttons[] = {
        {QDialogButtonBox::Ok, "OK"},       {QDialogButtonBox::Cancel, "Avbryt"}, {QDialogButtonBox::Yes, "&Ja"},
        {QDialogButtonBox::No, "&Nei"},     {QDialogButtonBox::Close, "Lukk"},    {QDialogButtonBox::Help, "Hjelp"},
        {QDialogButtonBox::Save, "Lagre"},  {QDialogButtonBox::Apply, "Bruk"},    {QDialogButtonBox::Retry, "Prøv igjen"},
        {QDialogButtonBox::Ignore, "Ignorer"},
    };
    for (const auto &[button, text] : buttons)
        EXPECT_EQ(box.button(button)->text().toStdString(), text);

    QMessageBox message;
    message.setDetailedText(QStringLiteral("Detaljer"));
    const QList<QAbstractButton *> messageButtons = message.buttons();
    // The details button comes with the detailed text and is no standard button, so it is looked
    // up by its text.
    EXPECT_TRUE(std::any_of(messageButtons.begin(), messageButtons.end(),
                            [](QAbstractButton *b) { return b->text() == QStringLiteral("Vis detaljer..."); }));

    QScrollBar bar(Qt::Vertical);
    bar.resize(20, 200);
    bar.show();
    EXPECT_EQ(contextMenuOf(bar), "Rull hit | Øverst | Nederst | Side opp | Side ned | Rull opp | Rull ned");

    QMdiArea area;
    QMdiSubWindow *sub = area.addSubWindow(new QLabel(QStringLiteral("Kunder")));
    EXPECT_EQ(entries(*sub->systemMenu()), "Gjenopprett | Flytt | Størrelse | Minimer | Maksimer | Alltid øverst | Lukk");
    // A sub-window's shade is not the scroll bar's "Rull opp"/"Rull ned".
    for (const auto &[source, text] : {std::pair{"Shade", "Vis bare tittellinjen"}, {"Unshade", "Vis hele vinduet"},
                                       {"Restore Down", "Gjenopprett forrige størrelse"}})
        EXPECT_EQ(QCoreApplication::translate("QMdiSubWindow", source).toStdString(), text);

    QColorDialog colour;
    // Qt's own dialog is needed, since a native one would not offer its labels as child widgets.
    colour.setOption(QColorDialog::DontUseNativeDialog);
    EXPECT_EQ(colour.windowTitle().toStdString(), "Velg farge");
    QStringList labels;
    for (const QLabel *label : colour.findChildren<QLabel *>())
        labels << label->text();
    for (const char *text : {"&Grunnfarger", "&Egne farger", "&Rød:", "Grø&nn:", "&Blå:"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    // Each access letter reaches one control of the dialog.
    QStringList captions = labels;
    for (const QPushButton *button : colour.findChildren<QPushButton *>())
        captions << button->text();
    QMap<QChar, QString> byLetter;
    for (const QString &caption : captions) {
        // In "Grø&nn:" the mark is at index 3, so the letter is n, which keeps clear of the g in
        // "&Grunnfarger". Captions with no mark, a mark at the very end or a doubled "&&", which
        // shows a plain ampersand, are skipped.
        const qsizetype mark = caption.indexOf(u'&');
        if (mark < 0 || mark + 1 >= caption.size() || caption[mark + 1] == u'&')
            continue;
        // Access keys ignore case, so "&Rød:" and a caption marked with a small r would clash.
        const QChar letter = caption[mark + 1].toLower();
        EXPECT_FALSE(byLetter.contains(letter))
            << caption.toStdString() << " and " << byLetter.value(letter).toStdString();
        byLetter.insert(letter, caption);
    }
}

} // namespace
