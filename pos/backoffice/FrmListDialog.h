#pragma once

#include "FormModel.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace br {

// The status list window: a list of lines that the caller appends to, shown
// modally until the operator closes it. Loading it does not show it.
class FrmListDialog : public FormModel
{
public:
    FrmListDialog();

    QString Caption;
    QString btCloseCaption;

    // List1: lines are only appended at the end.
    void List1_AddItem(const QString &line);
    int List1_ListCount() const { return int(m_lines.size()); }
    const QStringList &List1() const { return m_lines; }

    // Closes the window (unloads it), which ends a modal show.
    void btClose_Click();

    // Told after each appended line, so a shown view can follow the list.
    std::function<void()> onListChanged;

private:
    QStringList m_lines;
};

} // namespace br
