#pragma once

#include "FindOrder.h"
#include "FormView.h"

namespace br {

// The open-order search's view: the list shows its column captions in a
// header line over the rows.
class FrmFindOrderView : public FormView
{
    Q_OBJECT

public:
    explicit FrmFindOrderView(FrmFindOrder &model, QWidget *parent = nullptr);

protected:
    void showSpecial(Control &control, QWidget *widget) override;

private:
    FrmFindOrder &m_model;
};

} // namespace br
