#pragma once

#include "FrmMain.h"

#include <QHash>
#include <QMainWindow>

#include <map>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QScrollArea;
class QTableWidget;

namespace br {

// The Qt window of the main window model: every control at its design place
// (twips / 15 = pixels) in a scrollable design area, the menu bar, the grid,
// the status bar. It shows the model and forwards keys, clicks and focus
// moves to it; the model decides everything.
class FrmMainView : public QMainWindow
{
    Q_OBJECT

public:
    explicit FrmMainView(FrmMain &model, QWidget *parent = nullptr);
    ~FrmMainView() override;

    FrmMain &model() { return m_model; }

    // The widget that shows a control, or nullptr.
    QWidget *widgetFor(const Control &control) const;
    // The action of a menu item (a submenu's menu action), or nullptr.
    QAction *actionFor(const MenuItem &item) const;
    QTableWidget *grid() const { return m_grid; }
    QLabel *statusPanel(int number) const;

    // The key handlers' key code and shift state of a Qt key; 0 for keys
    // without one.
    static int vbKeyCode(int qtKey);
    static int vbShift(Qt::KeyboardModifiers modifiers);
    // The Qt key sequence of a menu shortcut, for showing it.
    static QString shortcutText(const Shortcut &shortcut);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    QMenu *buildMenu(MenuItem &item, QMenu *menu);
    void addMenuItem(MenuItem &item, QMenu *into);
    void watch(Control &control, QWidget *widget);
    void sync(Control &control);
    void syncCommon(Control &control, QWidget *widget);
    void syncGrid();
    void syncStatusBar();
    void syncMenuItem(MenuItem &item);
    void syncWindow();
    void syncFocus();
    void onQtFocusChanged(QWidget *now);
    bool routeKey(QKeyEvent *event);
    void sendKey(int keyCode, QChar character);

    FrmMain &m_model;
    QWidget *m_area = nullptr;
    QScrollArea *m_scroll = nullptr;
    QTableWidget *m_grid = nullptr;
    std::vector<QLabel *> m_panels;
    std::map<const Control *, QWidget *> m_widgets;
    QHash<QWidget *, Control *> m_controls;
    std::map<const MenuItem *, QAction *> m_actions;
    std::vector<std::pair<Observed *, int>> m_listeners;
    int m_focusListener = 0;
    int m_windowListener = 0;
    bool m_modelGone = false;
    int m_syncing = 0;
};

} // namespace br
