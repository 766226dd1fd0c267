#pragma once

#include "form/Form.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

namespace br::test {

// The text boxes of a window that look open to typing (shown, enabled, not
// locked) but that Tab never reaches: keys typed "into" one land in the
// control after it. Such a box must be locked, so that it looks it, or be a
// tab stop.
inline QStringList openBoxesTabPassesBy(const Form &form)
{
    QStringList names;
    for (const Control *c : form.controls()) {
        const auto *box = dynamic_cast<const TextBox *>(c);
        if (box && box->visible() && box->enabled() && !box->locked()
            && (box->tabIndex() < 0 || !box->tabStop()))
            names << box->objectName();
    }
    return names;
}

// Whether `c` lies on page `page` of `strip`, itself or through a tab control
// on that page.
inline bool liesOnPage(const Control &c, const TabStrip &strip, int page)
{
    for (const Control *up = &c; up->strip(); up = up->strip())
        if (up->strip() == &strip)
            return up->page() == page;
    return false;
}

// Where the keys are: the pages around a control, outermost last.
inline QString pagePath(const Control &c)
{
    QString path;
    for (const Control *up = &c; up->strip(); up = up->strip())
        path += QStringLiteral("%1:%2/").arg(up->strip()->name()).arg(up->page());
    return path;
}

// Every access letter of a window's labels and page titles, typed (Alt and
// the letter) with the keys in a control of each page the window has and
// of none: the keys land in the control the letter leads to (the field after
// its label, the first control of its page), on a page the operator sees,
// whatever page was shown. `typeAlt` types the key (the window's own key
// road unless given); `where` may add what the real window shows (empty when
// it agrees). Also a letter that stands on two of the window's labels, page
// titles, buttons or boxes, which can reach only one of them. Returns what
// went wrong, one line each.
inline QStringList accessLetterMisses(Form &form, std::function<void(QChar)> typeAlt = {},
                                      const std::function<QString(const Control &expected)> &where = {})
{
    if (!typeAlt)
        typeAlt = [&form](QChar letter) { form.typeKey(letter.toUpper().unicode(), vbAltMask, letter.toLower()); };
    std::vector<Control *> order;
    for (Control *c : form.controls())
        if (c->tabIndex() >= 0)
            order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [](Control *a, Control *b) { return a->tabIndex() < b->tabIndex(); });
    const auto takesKeys = [](const Control &c) { return c.canFocus() && c.tabStop(); };

    struct Letter
    {
        QChar letter;
        QString name;
        Control *lands = nullptr;
        // A page title's page, whose first control `lands` is; a page with
        // none sends the keys on to the next control seen after it.
        TabStrip *strip = nullptr;
        int page = -1;
    };
    // The next control the operator sees after the page's controls.
    const auto after = [&order, &takesKeys](const TabStrip &strip, int page) -> Control * {
        std::size_t last = order.size();
        for (std::size_t i = 0; i < order.size(); ++i)
            if (liesOnPage(*order[i], strip, page))
                last = i;
        for (std::size_t step = 1; last < order.size() && step <= order.size(); ++step) {
            Control *c = order[(last + step) % order.size()];
            if (takesKeys(*c) && c->onShownPage())
                return c;
        }
        return nullptr;
    };
    std::vector<Letter> letters;
    QStringList misses;
    QHash<QChar, QStringList> owners;
    const auto own = [&owners](const QString &caption, const QString &name) {
        if (const QChar l = accessLetter(caption); !l.isNull())
            owners[l.toLower()] << name;
    };
    for (Control *c : form.controls()) {
        if (!c->visible())
            continue;
        if (auto *strip = dynamic_cast<TabStrip *>(c)) {
            for (int page = 0; page < strip->Tabs(); ++page) {
                const QString name = QStringLiteral("%1 '%2'").arg(strip->name(), strip->TabCaption(page));
                own(strip->TabCaption(page), name);
                if (accessLetter(strip->TabCaption(page)).isNull() || !strip->enabled())
                    continue;
                Control *first = nullptr;
                for (Control *o : order)
                    if (!first && takesKeys(*o) && liesOnPage(*o, *strip, page))
                        first = o;
                letters.push_back({accessLetter(strip->TabCaption(page)), name, first, strip, page});
            }
        } else if (auto *label = dynamic_cast<Label *>(c)) {
            own(label->caption(), label->objectName());
            if (accessLetter(label->caption()).isNull() || !label->enabled())
                continue;
            Control *next = nullptr;
            const auto at = std::find(order.begin(), order.end(), c);
            for (auto it = at == order.end() ? at : std::next(at); !next && it != order.end(); ++it)
                if ((*it)->canFocus() && pagePath(**it) == pagePath(*label))
                    next = *it;
            letters.push_back({accessLetter(label->caption()), label->objectName(), next});
        } else if (auto *button = dynamic_cast<CommandButton *>(c)) {
            own(button->caption(), button->objectName());
        } else if (auto *check = dynamic_cast<CheckBox *>(c)) {
            own(check->caption(), check->objectName());
        } else if (auto *option = dynamic_cast<OptionButton *>(c)) {
            own(option->caption(), option->objectName());
        }
    }
    for (auto it = owners.cbegin(); it != owners.cend(); ++it)
        if (it.value().size() > 1)
            misses << QStringLiteral("Alt+%1 stands on %2").arg(it.key().toUpper(), it.value().join(QStringLiteral(", ")));

    // A control of every page, and one on none.
    std::vector<Control *> starts;
    QStringList paths;
    for (Control *c : order) {
        if (takesKeys(*c) && !paths.contains(pagePath(*c))) {
            paths << pagePath(*c);
            starts.push_back(c);
        }
    }
    for (const Letter &l : letters) {
        if (!l.lands && !l.strip) {
            misses << QStringLiteral("%1 (Alt+%2) leads to no control").arg(l.name, l.letter.toUpper());
            continue;
        }
        for (Control *start : starts) {
            if (!form.moveFocus(start)) {
                misses << QStringLiteral("the keys do not go to %1").arg(start->objectName());
                continue;
            }
            typeAlt(l.letter);
            const Control *landed = form.activeControl();
            Control *lands = l.lands ? l.lands : after(*l.strip, l.page);
            QString miss;
            if (!lands || landed != lands || !lands->onShownPage() || (l.strip && l.strip->Tab() != l.page))
                miss = QStringLiteral("in %1").arg(landed ? landed->objectName() : QStringLiteral("nothing"));
            else if (where)
                miss = where(*lands);
            if (!miss.isEmpty())
                misses << QStringLiteral("%1 (Alt+%2) typed in %3 left the keys %4, not in %5")
                              .arg(l.name, l.letter.toUpper(), start->objectName(), miss,
                                   lands ? lands->objectName() : QStringLiteral("the control after its page"));
        }
    }
    return misses;
}

} // namespace br::test
