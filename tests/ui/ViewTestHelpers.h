#pragma once

// What the window tests share: finding a shown window, playing the operator
// in a modal one, and saving what a window draws.

#include "ui/FormView.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace br::viewtest {

inline FormView *shownView(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *v = qobject_cast<FormView *>(w); v && v->isVisible() && v->objectName() == name)
            return v;
    }
    return nullptr;
}

// Each timer holds its own copy of what it needs, and nothing holds itself,
// so a wait leaves nothing behind.
inline void pollFor(const QString &name, const std::function<void(FormView &)> &operate, int tries)
{
    if (FormView *v = shownView(name)) {
        operate(*v);
        return;
    }
    if (tries < 200)
        QTimer::singleShot(10, [=] { pollFor(name, operate, tries + 1); });
    else
        ADD_FAILURE() << "the window " << name.toStdString() << " was not shown";
}

// Plays the operator once the modal window is up; a window that never comes
// ends the test's wait after a while.
inline void whenShown(const QString &name, std::function<void(FormView &)> operate)
{
    QTimer::singleShot(0, [=] { pollFor(name, operate, 0); });
}

// Runs `step` every 20 ms while `context` lives, until it says it is done.
inline void poll(QObject *context, std::function<bool()> step, int delay = 0)
{
    QTimer::singleShot(delay, context, [context, step] {
        if (!step())
            poll(context, step, 20);
    });
}

inline QString saveShot(const QPixmap &shot, const QString &name)
{
    const QString dir = QStringLiteral(BR_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + name;
    EXPECT_TRUE(shot.save(path, "PNG")) << path.toStdString();
    return path;
}

inline QString saveShot(QWidget &view, const QString &name)
{
    return saveShot(view.grab(), name);
}

} // namespace br::viewtest
