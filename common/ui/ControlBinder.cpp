/*
 * Keeps one list of binders with a single entry per control type, filled by registrations and
 * searched by of(). The colour and alignment helpers hold no state.
 */
#include "ui/ControlBinder.h"

#include <QWidget>

#include <vector>

namespace br {

namespace {

struct Registered
{
    std::type_index type;
    bool (*accepts)(const Control &);
    std::unique_ptr<ControlBinder> binder;
};

// Filled while the program starts, from each binder's file; never destroyed,
// as views in static storage may still look up binders at program end.
std::vector<Registered> &registry()
{
    // Made at first use, so a registration finds the list ready in whatever order the files'
    // statics are initialised.
    static auto *list = new std::vector<Registered>;
    return *list;
}

} // namespace

bool ControlBinder::add(std::type_index type, bool (*accepts)(const Control &), std::unique_ptr<ControlBinder> binder)
{
    for (Registered &r : registry()) {
        if (r.type == type) {
            // This destroys the earlier binder, so a pointer that of() gave out for it must no
            // longer be used.
            r.binder = std::move(binder);
            return true;
        }
    }
    registry().push_back({type, accepts, std::move(binder)});
    return true;
}

const ControlBinder *ControlBinder::of(const Control &control)
{
    const std::type_index type(typeid(control));
    // The exact type goes first; otherwise a base type registered earlier would take a control
    // that has a binder of its own.
    for (const Registered &r : registry())
        if (r.type == type)
            return r.binder.get();
    for (const Registered &r : registry())
        if (r.accepts(control))
            return r.binder.get();
    return nullptr;
}

QColor qtColor(OleColor color)
{
    return QColor(redOf(color), greenOf(color), blueOf(color));
}

void applyColors(QWidget *widget, std::optional<OleColor> back, std::optional<OleColor> fore,
                 QPalette::ColorRole backRole, QPalette::ColorRole foreRole)
{
    // With neither colour given, the widget's palette is not touched at all.
    if (!back && !fore)
        return;
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        if (back)
            palette.setColor(group, backRole, qtColor(*back));
        if (fore)
            palette.setColor(group, foreRole, qtColor(*fore));
    }
    // Set again unchanged, a palette would have the control drawn again.
    if (palette != widget->palette())
        widget->setPalette(palette);
}

Qt::Alignment qtAlignment(Align alignment)
{
    switch (alignment) {
    case Align::Left: return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
    case Align::Center: return Qt::AlignHCenter | Qt::AlignVCenter;
    }
    // Reached only by a value outside the enumerators, which is shown as left-aligned.
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace br
