#pragma once

#include <QDialog>

class QListWidget;

namespace br {

class FrmListDialog;

// The status list window: the lines of List1 and the close button.
class FrmListDialogView : public QDialog
{
public:
    explicit FrmListDialogView(FrmListDialog &model, QWidget *parent = nullptr);
    ~FrmListDialogView() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    FrmListDialog &m_model;
    QListWidget *m_list;
};

} // namespace br
