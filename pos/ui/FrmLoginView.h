#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace br {

class FrmLogin;

// The login dialog's window: shows FrmLogin and hands the operator's typing
// and clicks to it.
class FrmLoginView : public QDialog
{
public:
    explicit FrmLoginView(FrmLogin &model, QWidget *parent = nullptr);
    ~FrmLoginView() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Enter and Escape go to the model's buttons, not to QDialog's accept/reject.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void activate();
    void refresh();

    FrmLogin &m_model;
    QLineEdit *m_userName;
    QLineEdit *m_password;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    int m_passwordListener = 0;
};

} // namespace br
