/*
 * Ties a drop-down list to its control, which supplies the item model, the chosen index and the
 * text. Picks and typing by the user go to the control, and sync() brings the widget to the
 * control's index and text. The signals used fire for the user's actions only, so what sync() sets
 * does not echo back.
 */
#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QComboBox>
#include <QLineEdit>

namespace br {

namespace {

// A drop-down list over the control's item model, with a text part when the
// widget is editable.
class ComboBoxBinder : public Binder<ComboBox>
{
public:
    QWidget *make(ComboBox &, QWidget *parent) const override { return new QComboBox(parent); }

    void connect(ComboBox &combo, QWidget *widget, FormView &view) const override
    {
        auto *box = qobject_cast<QComboBox *>(widget);
        if (!box)
            return;
        box->setModel(combo.model());
        QObject::connect(box, &QComboBox::activated, &view, [&combo](int index) { combo.setListIndex(index); });
        if (box->isEditable() && box->lineEdit())
            QObject::connect(box->lineEdit(), &QLineEdit::textEdited, &view,
                             [&combo](const QString &typed) { combo.setText(typed); });
    }

    void sync(ComboBox &combo, QWidget *widget, FormView &) const override
    {
        auto *box = qobject_cast<QComboBox *>(widget);
        if (!box)
            return;
        if (box->currentIndex() != combo.ListIndex())
            box->setCurrentIndex(combo.ListIndex());
        // After the index, since choosing an item replaces the edit text with that item's text.
        if (box->isEditable() && box->currentText() != combo.text())
            box->setEditText(combo.text());
    }
};

} // namespace

BR_REGISTER_BINDER(ComboBox, ComboBoxBinder)

} // namespace br
