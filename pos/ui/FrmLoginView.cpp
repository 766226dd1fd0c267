/*
 * Puts a login model on screen and keeps the password in step both ways. Typing goes to the model
 * as it is edited, and a change listener brings the model's own changes back. Both buttons, Enter
 * and Escape go to the model's command buttons, while showing or activating the window runs its
 * Form_Activate.
 */
#include "FrmLoginView.h"

#include "FrmLogin.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace br {

FrmLoginView::FrmLoginView(FrmLogin &model, QWidget *parent) : QDialog(parent), m_model(model)
{
    setWindowTitle(model.Caption);

    m_userName = new QLineEdit(model.txtUserName.text(), this);
    m_userName->setEnabled(model.txtUserName.enabled());
    m_password = new QLineEdit(model.txtPassword.text(), this);
    m_password->setEchoMode(QLineEdit::Password);
    // The style's own mask is often a bullet; the dialog shows "*".
    m_password->setStyleSheet(
        QStringLiteral("lineedit-password-character: %1").arg(int(FrmLogin::PasswordChar)));

    auto *userLabel = new QLabel(model.lblLabels[0].caption(), this);
    userLabel->setBuddy(m_userName);
    auto *passwordLabel = new QLabel(model.lblLabels[1].caption(), this);
    passwordLabel->setBuddy(m_password);

    auto *form = new QFormLayout;
    form->addRow(userLabel, m_userName);
    form->addRow(passwordLabel, m_password);

    m_ok = new QPushButton(model.cmdOK.caption(), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(model.cmdCancel.caption(), this);
    auto *buttons = new QDialogButtonBox(this);
    // ActionRole keeps the box out of accepting or rejecting: the clicks count only through the
    // connections below.
    buttons->addButton(m_ok, QDialogButtonBox::ActionRole);
    buttons->addButton(m_cancel, QDialogButtonBox::ActionRole);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // textEdited fires for typing but not for setText, so a refresh does not echo back into the
    // model.
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.txtPassword.setText(text); });
    connect(m_ok, &QPushButton::clicked, this, [this] { m_model.cmdOK.click(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.cmdCancel.click(); });
    m_passwordListener = m_model.txtPassword.addChangeListener([this] { refresh(); });
    m_password->setFocus();
}

FrmLoginView::~FrmLoginView()
{
    // The listener captures this view, so it is taken out by the number kept from
    // addChangeListener.
    m_model.txtPassword.removeChangeListener(m_passwordListener);
}

void FrmLoginView::refresh()
{
    // While the operator types, both texts already agree; setting the field again would throw the
    // caret to its end.
    if (m_password->text() != m_model.txtPassword.text())
        m_password->setText(m_model.txtPassword.text());
}

// The timer and changeEvent can both reach activate, so Form_Activate may run more than once for
// one showing.
void FrmLoginView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once the window is up, as the activation of a shown window comes.
    QTimer::singleShot(0, this, [this] { activate(); });
}

void FrmLoginView::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        activate();
}

void FrmLoginView::activate()
{
    // The queued call can arrive after the dialog was hidden again; the model is then left alone.
    if (isVisible())
        m_model.Form_Activate();
}

void FrmLoginView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_model.cmdCancel.click();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_model.cmdOK.click();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace br
