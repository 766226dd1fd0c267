#pragma once

#include "ui/FormView.h"

namespace br {

class QtOperatorPrompt;

// The export server's window keeps the size its layout gives it: a fixed
// frame without minimise and maximise buttons.
class FrmServerView : public FormView
{
    Q_OBJECT

public:
    FrmServerView(Form &form, QWidget *parent);

    void setVisible(bool visible) override;
};

// Registers the export server's window with the program's prompt.
void registerServerViews(QtOperatorPrompt &prompt);

} // namespace br
