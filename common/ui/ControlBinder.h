#pragma once

#include "form/Controls.h"

#include <QColor>
#include <QPalette>

#include <memory>
#include <typeindex>
#include <typeinfo>

class QWidget;

namespace br {

class FormView;

// How the generic view shows one type of control: the widget it makes where
// a layout table places the control, what it connects from the widget to the
// control once, and what it redraws of the widget after each change of the
// control. Each control type has its binder in a file of its own under
// binders/, which registers it there (BR_REGISTER_BINDER), so a new type
// needs no change to the view.
class ControlBinder
{
public:
    enum class Place {
        Content, // among the window's controls
        Behind,  // among them, behind the others (frames)
        Foot,    // made by the view along the window's foot, under the controls (status bars)
    };

    virtual ~ControlBinder() = default;

    virtual Place place() const { return Place::Content; }
    // The widget of a control that the view places itself.
    virtual QWidget *makeWidget(Control &control, QWidget *parent) const = 0;
    // Once, when the view binds the control to its widget. A .ui file may
    // have chosen another widget class than makeWidget makes: a binder
    // handles the classes it knows and leaves others alone.
    virtual void connectWidget(Control &control, QWidget *widget, FormView &view) const = 0;
    // After each change of the control, what the widget shows of it beyond
    // what every control shares (place, visibility, enabled, font), which the
    // view draws itself.
    virtual void syncWidget(Control &control, QWidget *widget, FormView &view) const = 0;

    // The binder of the control's type, else of the nearest registered type
    // it derives from; nullptr for a type without one.
    static const ControlBinder *of(const Control &control);

    // Registers the binder of a control type; a later one for the same type
    // replaces it.
    template <class C>
    static bool add(std::unique_ptr<ControlBinder> binder)
    {
        return add(typeid(C), [](const Control &c) { return dynamic_cast<const C *>(&c) != nullptr; },
                   std::move(binder));
    }

private:
    static bool add(std::type_index type, bool (*accepts)(const Control &), std::unique_ptr<ControlBinder> binder);
};

// A binder written for one control type C.
template <class C>
class Binder : public ControlBinder
{
public:
    virtual QWidget *make(C &control, QWidget *parent) const = 0;
    virtual void connect(C &control, QWidget *widget, FormView &view) const
    {
        (void)control, (void)widget, (void)view;
    }
    virtual void sync(C &control, QWidget *widget, FormView &view) const = 0;

private:
    QWidget *makeWidget(Control &control, QWidget *parent) const final
    {
        return make(static_cast<C &>(control), parent);
    }
    void connectWidget(Control &control, QWidget *widget, FormView &view) const final
    {
        connect(static_cast<C &>(control), widget, view);
    }
    void syncWidget(Control &control, QWidget *widget, FormView &view) const final
    {
        sync(static_cast<C &>(control), widget, view);
    }
};

// Registers a binder from its own file: BR_REGISTER_BINDER(TextBox, TextBoxBinder).
#define BR_REGISTER_BINDER(ControlType, BinderType)                                                                    \
    namespace {                                                                                                        \
    const bool registered##BinderType = ::br::ControlBinder::add<ControlType>(std::make_unique<BinderType>());        \
    }

// What binders share: the model's colours and alignments in Qt's terms.
QColor qtColor(OleColor color);
// Colours for the active and inactive window; a disabled control keeps the
// platform's greyed look. Empty colours leave the widget's own.
void applyColors(QWidget *widget, std::optional<OleColor> back, std::optional<OleColor> fore,
                 QPalette::ColorRole backRole, QPalette::ColorRole foreRole);
Qt::Alignment qtAlignment(Align alignment);

} // namespace br
