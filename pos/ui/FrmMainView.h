#pragma once

#include "ui/FormView.h"
#include "sale/FrmMain.h"

namespace br {

// The main window's view: its design area laid out by a table, and what is
// special to it (the keypad's key caps, the picture beside them).
class FrmMainView : public FormView
{
    Q_OBJECT

public:
    explicit FrmMainView(FrmMain &model, QWidget *parent = nullptr);

    // The design area the controls are laid out in (twips).
    static constexpr int designWidth = 15270;
    static constexpr int designHeight = 15345;

protected:
    QWidget *makeWidget(Control &control, QWidget *parent) override;
    void showSpecial(Control &control, QWidget *widget) override;
};

} // namespace br
