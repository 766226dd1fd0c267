#pragma once

#include "ui/FormView.h"

namespace br {

// The progress window's view: a tool window, with a small caption, no
// minimise or maximise button and no place in the task bar.
class FrmProgressView : public FormView
{
public:
    explicit FrmProgressView(Form &model, QWidget *parent = nullptr) : FormView(model, parent)
    {
        setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    }
};

} // namespace br
