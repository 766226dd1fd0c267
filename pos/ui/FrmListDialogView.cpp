/*
 * Mirrors the model's lines in a list widget. The constructor hooks the model's onListChanged to
 * refresh and then fills the list once; after that the model's callback brings in further lines.
 * The button and the Enter key both end in btClose_Click on the model.
 */
#include "FrmListDialogView.h"

#include "FrmListDialog.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace br {

FrmListDialogView::FrmListDialogView(FrmListDialog &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(model.Caption);
    resize(560, 360);
    m_list = new QListWidget(this);
    auto *close = new QPushButton(model.btCloseCaption, this);
    close->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(close, 0, Qt::AlignRight);
    connect(close, &QPushButton::clicked, this, [this] { m_model.btClose_Click(); });
    m_model.onListChanged = [this] { refresh(); };
    refresh();
}

FrmListDialogView::~FrmListDialogView()
{
    // The callback holds this view's address, so it must not stay in the model after the view is
    // gone.
    m_model.onListChanged = nullptr;
}

void FrmListDialogView::refresh()
{
    const QStringList &lines = m_model.List1();
    while (m_list->count() < lines.size())
        m_list->addItem(lines.at(m_list->count()));
}

void FrmListDialogView::keyPressEvent(QKeyEvent *event)
{
    // Enter presses the close button; Escape closes by the frame's rule.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_model.btClose_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace br
