#pragma once

#include "ui/FormView.h"

namespace br {

// The card-terminal window's view. The model is shown without a modal loop
// (the payment waits in its own loop), but while it is up the operator
// reaches no other window: a second tender must not start inside the wait.
class FrmBAXIView : public FormView
{
public:
    explicit FrmBAXIView(Form &model, QWidget *parent = nullptr) : FormView(model, parent)
    {
        setWindowModality(Qt::ApplicationModal);
    }
};

} // namespace br
