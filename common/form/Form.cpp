#include "form/Form.h"

#include "prompt/OperatorPrompt.h"

#include <algorithm>
#include <utility>

namespace br {

namespace {

// Windows live in the one window thread, so the list needs no lock. The
// list is never destroyed: a window held in static storage is destroyed at
// program end, after a function-local list would already be gone, and still
// takes itself off the list.
std::vector<Form *> &loadedList()
{
    static auto *list = new std::vector<Form *>;
    return *list;
}

template <class Listeners>
void tell(const Listeners &listeners, const Listeners &current, auto call)
{
    // A listener may remove itself (or others) while being told.
    for (const auto &[id, listener] : listeners) {
        const bool still = std::any_of(current.begin(), current.end(), [id = id](const auto &e) { return e.first == id; });
        if (still)
            call(listener);
    }
}

} // namespace

Form::Form(QString name, QString caption) : m_name(std::move(name)), m_caption(std::move(caption))
{
    registerLoaded();
}

Form::~Form()
{
    if (m_handlersWaiting)
        qFatal("The window %s declares handlers but never connects them (connectHandlers)", qPrintable(m_name));
    unregisterLoaded();
    notify(WindowChange::Destroyed);
}

void Form::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    m_windowChanges.changed();
}

void Form::setGeometry(const TwipRect &rect)
{
    m_geometry = rect;
    m_windowChanges.changed();
}

void Form::placed(int leftTwips, int topTwips, int widthTwips, int heightTwips, bool minimised)
{
    m_left = leftTwips;
    m_top = topTwips;
    if (widthTwips == m_width && heightTwips == m_height && minimised == m_minimised)
        return;
    m_width = widthTwips;
    m_height = heightTwips;
    m_minimised = minimised;
    Form_Resize();
}

// --- Loading and showing ---

void Form::Load()
{
    if (m_unloaded) {
        m_unloaded = false;
        registerLoaded();
    }
    if (m_loadRan)
        return;
    m_loadRan = true;
    const bool wasOpening = std::exchange(m_opening, true);
    Form_Load();
    m_opening = wasOpening;
}

void Form::Show(bool modal)
{
    Load();
    prompt().showForm(*this, modal);
}

void Form::setVisible(bool visible)
{
    if (visible && m_unloaded) {
        m_unloaded = false;
        m_loadRan = false;
        registerLoaded();
    }
    if (visible == m_visible)
        return;
    m_visible = visible;
    // A window opens with the keys in the first control of its tab order,
    // unless its own code has put them elsewhere.
    if (visible && (!m_active || !m_active->canFocus())) {
        const bool wasOpening = std::exchange(m_opening, true);
        moveFocus(firstInTabOrder());
        m_opening = wasOpening;
    }
    notify(visible ? WindowChange::Shown : WindowChange::Hidden);
}

void Form::unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_loadRan = false;
    m_visible = false;
    unregisterLoaded();
    notify(WindowChange::Unloaded);
}

void Form::closeByFrame()
{
    qint16 cancel = 0;
    Form_Unload(cancel);
    if (cancel == 0)
        unload();
}

void Form::activate()
{
    // Questions asked while activating activate the window again when they close.
    if (m_activating || !m_visible)
        return;
    m_activating = true;
    Form_Activate();
    m_activating = false;
}

void Form::registerLoaded()
{
    loadedList().push_back(this);
}

void Form::unregisterLoaded()
{
    std::erase(loadedList(), this);
}

std::vector<Form *> Form::loadedForms()
{
    return loadedList();
}

std::vector<Form *> Form::loadedForms(const QString &name)
{
    std::vector<Form *> out;
    for (Form *form : loadedList())
        if (form->name() == name)
            out.push_back(form);
    return out;
}

bool Form::isLoaded(const Form *form)
{
    const auto &list = loadedList();
    return std::find(list.begin(), list.end(), form) != list.end();
}

int Form::addWindowListener(WindowListener listener)
{
    m_windowListeners.emplace_back(++m_lastWindowListener, std::move(listener));
    return m_lastWindowListener;
}

void Form::removeWindowListener(int id)
{
    std::erase_if(m_windowListeners, [id](const auto &entry) { return entry.first == id; });
}

void Form::notify(WindowChange change)
{
    const auto listeners = m_windowListeners;
    tell(listeners, m_windowListeners, [change](const WindowListener &l) { l(change); });
}

// --- Controls and focus ---

Control *Form::control(const QString &name, int index) const
{
    for (Control *c : m_controls)
        if (c->index() == index && c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

QString Form::activeControlName() const
{
    return m_active ? m_active->name() : QString();
}

void Form::tellFocusListeners()
{
    const auto listeners = m_focusListeners;
    tell(listeners, m_focusListeners, [](const std::function<void()> &l) { l(); });
}

bool Form::moveFocus(Control *to)
{
    if (to == m_active)
        return true;
    if (to && !to->canFocus())
        return false;
    // The leave check of one control cannot be interrupted by another move:
    // a move it asks for itself (after telling of a failure, the keys go
    // back to where the operator works) is where the keys go once it has
    // let the control go.
    if (m_validating) {
        m_focusAfterCheck = to;
        return false;
    }
    Control *from = m_active;
    bool redirected = false;
    if (from && from->onValidate) {
        bool cancel = false;
        m_validating = true;
        m_focusAfterCheck = nullptr;
        from->onValidate(cancel);
        m_validating = false;
        Control *asked = std::exchange(m_focusAfterCheck, nullptr);
        if (cancel) {
            tellFocusListeners();
            return false;
        }
        if (asked && asked->canFocus() && asked != from) {
            to = asked;
            redirected = true;
        }
    }
    // The leave check may itself have moved the focus or locked the target.
    if (m_active != from)
        return m_active == to;
    if (to && !to->canFocus())
        return false;
    // A control on a page that is not shown brings its page forward.
    if (to && to->strip())
        to->strip()->showPage(to->page());
    m_active = to;
    // A field reached by Tab, or given the keys as its window opens, offers
    // its whole text, so typing replaces it; the field's own got-focus
    // handler may choose otherwise.
    if (auto *field = dynamic_cast<TextBox *>(to); field && (m_focusByTab || m_opening || redirected) && !field->multiLine())
        field->setSelection(0, int(field->text().size()));
    if (from && from->onLostFocus)
        from->onLostFocus();
    tellFocusListeners();
    if (to && m_active == to && to->onGotFocus)
        to->onGotFocus();
    return m_active == to;
}

std::vector<Control *> Form::tabOrder() const
{
    std::vector<Control *> order;
    for (Control *c : m_controls)
        if (c->tabIndex() >= 0)
            order.push_back(c);
    std::stable_sort(order.begin(), order.end(), [](Control *a, Control *b) { return a->tabIndex() < b->tabIndex(); });
    return order;
}

Control *Form::firstInTabOrder(const TabStrip *within) const
{
    for (Control *c : tabOrder())
        if (c->canFocus() && c->tabStop() && c->onShownPage() && (!within || within->holds(*c)))
            return c;
    return nullptr;
}

Control *Form::nextInTabOrder(Control *from, bool backwards) const
{
    const std::vector<Control *> order = tabOrder();
    if (order.empty())
        return nullptr;
    const auto n = std::ptrdiff_t(order.size());
    std::ptrdiff_t start = -1;
    if (from) {
        const auto it = std::find(order.begin(), order.end(), from);
        if (it != order.end())
            start = it - order.begin();
    }
    for (std::ptrdiff_t step = 1; step <= n; ++step) {
        std::ptrdiff_t i;
        if (start < 0)
            i = backwards ? n - step : step - 1;
        else
            i = ((start + (backwards ? -step : step)) % n + n) % n;
        Control *c = order[std::size_t(i)];
        if (c->canFocus() && c->tabStop() && c->onShownPage())
            return c;
    }
    return nullptr;
}

int Form::addFocusListener(std::function<void()> listener)
{
    m_focusListeners.emplace_back(++m_lastFocusListener, std::move(listener));
    return m_lastFocusListener;
}

void Form::removeFocusListener(int id)
{
    std::erase_if(m_focusListeners, [id](const auto &entry) { return entry.first == id; });
}

void Form::controlCannotFocus(Control *control)
{
    // A control that is hidden or disabled while it has the focus hands it on.
    if (control != m_active)
        return;
    Control *next = nextInTabOrder(control);
    m_active = next;
    tellFocusListeners();
    if (next && next->onGotFocus)
        next->onGotFocus();
}

Form::AccessTarget Form::accessTarget(QChar letter) const
{
    if (letter.isNull())
        return {};
    const auto matches = [letter](const QString &caption) {
        const QChar own = accessLetter(caption);
        return !own.isNull() && own.toLower() == letter.toLower();
    };
    // Whether `c` lies on the page `label` lies on (its own page, or a page
    // of a tab control on that page).
    const auto besideLabel = [](const Control &label, const Control &c) {
        if (!label.strip())
            return c.onShownPage();
        for (const Control *up = &c; up->strip(); up = up->strip())
            if (up->strip() == label.strip())
                return up->page() == label.page();
        return false;
    };
    // What the operator sees first; a letter of a page not shown reaches its
    // label or title all the same, and brings the page forward.
    const std::vector<Control *> order = tabOrder();
    for (const bool shown : {true, false}) {
        for (auto it = order.begin(); it != order.end(); ++it) {
            const auto *label = dynamic_cast<const Label *>(*it);
            if (!label || !label->visible() || !label->enabled() || label->onShownPage() != shown
                || !matches(label->caption()))
                continue;
            for (auto next = std::next(it); next != order.end(); ++next)
                if ((*next)->canFocus() && besideLabel(*label, **next))
                    return {*next, nullptr, -1};
        }
        for (Control *c : m_controls) {
            auto *strip = dynamic_cast<TabStrip *>(c);
            if (!strip || !strip->visible() || !strip->enabled() || strip->onShownPage() != shown)
                continue;
            for (int page = 0; page < strip->Tabs(); ++page)
                if (matches(strip->TabCaption(page)))
                    return {nullptr, strip, page};
        }
    }
    return {};
}

bool Form::turnPage(bool backwards)
{
    // The tab control around the focus, else the window's outermost one.
    TabStrip *strip = m_active ? m_active->strip() : nullptr;
    for (auto it = m_controls.begin(); !strip && it != m_controls.end(); ++it)
        if (auto *s = dynamic_cast<TabStrip *>(*it); s && !s->strip() && s->visible() && s->enabled())
            strip = s;
    if (!strip)
        return false;
    strip->nextTab(backwards);
    return true;
}

// --- Handlers ---

void Form::connectHandlers(Handlers from)
{
    m_handlersFrom = from;
    const QHash<QString, RoutineBase *> routines = routineHandlers();
    const auto *withRoutines = routines.isEmpty() ? nullptr : &routines;
    for (Control *c : m_controls) {
        EventConnector connect(m_handlers, withRoutines, c->name(), c->index());
        c->connectEvents(connect);
    }
    for (MenuItem *item : allMenuItems()) {
        EventConnector connect(m_handlers, withRoutines, item->name(), -1);
        item->connectEvents(connect);
    }
    m_handlersConnected = true;
    m_handlersWaiting = false;
    if (const QStringList unmatched = m_handlers.unconnected(); !unmatched.isEmpty())
        qFatal("No control of the window %s has the event of the handler %s", qPrintable(m_name),
               qPrintable(unmatched.join(QLatin1String(", "))));
}

QHash<QString, RoutineBase *> Form::routineHandlers() const
{
    QHash<QString, RoutineBase *> routines;
    if (m_handlersFrom == Handlers::OwnAndRoutines)
        for (RoutineBase *routine : RoutineBase::all())
            routines.insert(routine->name(), routine);
    return routines;
}

void connectAddedControl(Control &control)
{
    // A member added to an array after the window connected its handlers.
    Form *form = control.form();
    if (!form || !form->m_handlersConnected)
        return;
    const QHash<QString, RoutineBase *> routines = form->routineHandlers();
    EventConnector connect(form->m_handlers, routines.isEmpty() ? nullptr : &routines, control.name(),
                           control.index());
    control.connectEvents(connect);
}

// --- Menus ---

std::vector<MenuItem *> Form::allMenuItems() const
{
    std::vector<MenuItem *> out;
    const std::function<void(MenuItem *)> walk = [&](MenuItem *item) {
        out.push_back(item);
        for (MenuItem *child : item->children())
            walk(child);
    };
    for (MenuItem *top : m_menuBar)
        walk(top);
    return out;
}

MenuItem *Form::menuItem(const QString &name) const
{
    for (MenuItem *item : allMenuItems())
        if (item->name().compare(name, Qt::CaseInsensitive) == 0)
            return item;
    return nullptr;
}

MenuItem *Form::menuItemForShortcut(int keyCode, int shift) const
{
    const Shortcut key{keyCode, shift};
    for (MenuItem *item : allMenuItems())
        if (!item->shortcut().isNone() && item->shortcut() == key && !item->isSeparator() && item->reachable())
            return item;
    return nullptr;
}

// --- Keys ---

bool Form::takesKey(int keyCode, int shift) const
{
    if (keyCode == 0)
        return false;
    if (menuItemForShortcut(keyCode, shift) || (m_keyPreview && hasKeyRule(keyCode, shift)))
        return true;
    // A letter's or a digit's key code is its upper-case character.
    const bool letter = (keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9');
    return shift == vbAltMask && letter && accessTarget(QChar(keyCode)).found();
}

bool Form::typeKey(int keyCode, int shift, QChar character)
{
    if (keyCode == 0)
        return false;
    // A menu shortcut is taken before the key handler sees the key, so one
    // key press runs one action.
    // A key that runs something leaves the keys where the operator works,
    // what a scan field holds offered for the next scan.
    const auto offerScanField = [this] {
        if (auto *field = dynamic_cast<TextBox *>(m_active))
            field->offerText();
    };
    if (MenuItem *item = menuItemForShortcut(keyCode, shift)) {
        item->click();
        offerScanField();
        return true;
    }
    if (m_keyPreview) {
        const bool rule = hasKeyRule(keyCode, shift);
        qint16 code = qint16(keyCode);
        qint16 state = qint16(shift);
        Form_KeyDown(code, state);
        if (rule)
            offerScanField();
        if (code == 0)
            return true;
    }
    if (auto *grid = dynamic_cast<DataGrid *>(m_active); grid && grid->onKeyDown) {
        qint16 code = qint16(keyCode);
        qint16 state = qint16(shift);
        grid->onKeyDown(code, state);
        if (code == 0)
            return true;
    }
    const bool ctrlOrAlt = (shift & (vbCtrlMask | vbAltMask)) != 0;
    constexpr int vbKeyPageUp = 33;
    constexpr int vbKeyPageDown = 34;
    if ((keyCode == vbKeyTab && (shift & (vbCtrlMask | vbAltMask)) == vbCtrlMask)
        || ((keyCode == vbKeyPageUp || keyCode == vbKeyPageDown) && shift == vbCtrlMask)) {
        if (turnPage(keyCode == vbKeyPageUp || (keyCode == vbKeyTab && (shift & vbShiftMask) != 0)))
            return true;
    }
    if (keyCode == vbKeyTab) {
        if (!ctrlOrAlt) {
            m_focusByTab = true;
            moveFocus(nextInTabOrder(m_active, (shift & vbShiftMask) != 0));
            m_focusByTab = false;
        }
        return true;
    }
    // Alt with a letter never types into a field; a label's access letter
    // gives the focus to the control after the label, a page title's brings
    // its page forward with the keys in its first control.
    if ((shift & (vbAltMask | vbCtrlMask)) == vbAltMask && !character.isNull()) {
        const AccessTarget target = accessTarget(character);
        if (target.field)
            moveFocus(target.field);
        else if (target.strip)
            target.strip->pressTab(target.page);
        return true;
    }

    int ascii = 0;
    if (keyCode == vbKeyReturn)
        // Ctrl+Enter types a line feed, so it is no Enter.
        ascii = (shift & vbCtrlMask) != 0 ? 10 : vbKeyReturn;
    else if ((keyCode == vbKeyBack || keyCode == vbKeyEscape) && !ctrlOrAlt)
        ascii = keyCode;
    else if (!ctrlOrAlt && typesText(character))
        ascii = character.unicode();
    if (ascii == 0)
        return false;

    if (ascii == vbKeyReturn && m_defaultButton && !enterStaysInControl()) {
        m_defaultButton->click();
        return true;
    }
    if (ascii == vbKeyEscape && m_cancelButton) {
        m_cancelButton->click();
        return true;
    }
    if (ascii == vbKeyEscape) {
        Form *closing = m_escapeCloses                                  ? this
                        : m_mdiParent && m_mdiParent->m_escapeCloses ? m_mdiParent
                                                                       : nullptr;
        if (closing) {
            closing->closeByFrame();
            return true;
        }
    }
    if (m_keyPreview) {
        qint16 value = qint16(ascii);
        Form_KeyPress(value);
        ascii = value;
        if (ascii == 0)
            return true;
    }
    return deliverCharacter(ascii);
}

bool Form::enterStaysInControl() const
{
    // A button takes Enter itself, and a text of several lines breaks its line.
    if (dynamic_cast<const CommandButton *>(m_active))
        return true;
    const auto *field = dynamic_cast<const TextBox *>(m_active);
    return field && field->multiLine() && !field->locked();
}

bool Form::deliverCharacter(int ascii)
{
    if (auto *field = dynamic_cast<TextBox *>(m_active)) {
        if (ascii == vbKeyBack)
            field->typeBackspace();
        else if ((ascii == vbKeyReturn || ascii == 10) && field->multiLine())
            field->typeText(field->lineBreak());
        else if (typesText(QChar(char16_t(ascii))))
            field->typeText(QString(QChar(char16_t(ascii))));
    } else if (auto *button = dynamic_cast<CommandButton *>(m_active)) {
        if (ascii == vbKeyReturn || ascii == vbKeySpace)
            button->press();
    } else if (auto *option = dynamic_cast<OptionButton *>(m_active)) {
        if (ascii == vbKeySpace)
            option->press();
    } else if (auto *check = dynamic_cast<CheckBox *>(m_active)) {
        if (ascii == vbKeySpace)
            check->press();
    } else if (auto *grid = dynamic_cast<DataGrid *>(m_active)) {
        grid->keyPress(ascii);
    } else {
        // A list or a drop-down takes its characters itself: a letter finds
        // an entry, Space selects the current one.
        return false;
    }
    return true;
}

void Form::typeKeys(const QString &keys)
{
    for (QChar c : keys) {
        if (c == QLatin1Char('\t'))
            typeKey(vbKeyTab, 0, c);
        else if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            typeKey(vbKeyReturn, 0, QChar(u'\r'));
        else
            typeKey(c.toUpper().unicode(), 0, c);
    }
}

} // namespace br
