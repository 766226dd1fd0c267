#include "ui/ControlBinder.h"
#include "ui/FormView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleOptionFrame>

#include <cmath>
#include <list>
#include <utility>

namespace br {

namespace {

// A multi-line text may hold CR LF line ends (a query read from a file); the
// widget shows them as its own line breaks, and hands them back as CR LF.
bool crLfLines(const QString &text)
{
    return text.contains(QLatin1String("\r\n"));
}

QString shownText(const QString &text)
{
    return crLfLines(text) ? QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")) : text;
}

// A place in the widget's text as a place in the model's, and back: each
// CR LF before it counts one character more in the model.
int modelPosition(const QString &text, int shown)
{
    int model = 0;
    for (int i = 0; i < shown && model < text.size(); ++i)
        model += (text.at(model) == u'\r' && model + 1 < text.size() && text.at(model + 1) == u'\n') ? 2 : 1;
    return model;
}

int shownPosition(const QString &text, int model)
{
    return model - int(QStringView(text).left(model).count(u"\r\n"));
}

// A box the operator cannot type in looks it: the window's face behind its
// text, as behind a disabled box, unless the window gives it colours of its
// own. A read-only box drawn like an open one draws keys and clicks it never
// takes.
void showLocked(QWidget *widget, const TextBox &text)
{
    if (text.backColor())
        return;
    const QWidget *parent = widget->parentWidget();
    const QPalette inherited = parent ? parent->palette() : QApplication::palette(widget);
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::Base,
                         inherited.color(group, text.locked() ? QPalette::Window : QPalette::Base));
    if (palette != widget->palette())
        widget->setPalette(palette);
}

// The style of a one-line field: the application's, but the field's ground
// and frame are drawn from a picture the style drew once for each size,
// state and palette. A field is drawn whole at every change of its text (a
// till's entry line at every key and every line), and the style's rounded,
// smoothed frame cost more than the text in it.
class FieldStyle : public QProxyStyle
{
public:
    FieldStyle() : QProxyStyle(QApplication::style()->name()) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        const QTransform &place = painter->worldTransform();
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        if (element != PE_PanelLineEdit || !frame || option->rect.isEmpty()
            || place.type() > QTransform::TxTranslate || ratio != std::round(ratio)) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const Look look{option->rect.size(), int(ratio), int(option->state), option->palette.cacheKey(),
                        int(option->direction), frame->lineWidth, frame->midLineWidth, int(frame->features),
                        int(frame->frameShape)};
        painter->drawImage(option->rect.topLeft(), picture(look, *frame, widget));
    }

private:
    struct Look
    {
        QSize size;
        int ratio = 1;
        int state = 0;
        qint64 palette = 0;
        int direction = 0, lineWidth = 0, midLineWidth = 0, features = 0, shape = 0;
        bool operator==(const Look &) const = default;
    };

    const QImage &picture(const Look &look, const QStyleOptionFrame &frame, const QWidget *widget) const
    {
        for (auto it = m_pictures.begin(); it != m_pictures.end(); ++it) {
            if (it->first == look) {
                m_pictures.splice(m_pictures.begin(), m_pictures, it);
                return m_pictures.front().second;
            }
        }
        QImage image(look.size * look.ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(look.ratio);
        image.fill(Qt::transparent);
        QStyleOptionFrame at = frame;
        at.rect = QRect(QPoint(), look.size);
        QPainter painter(&image);
        QProxyStyle::drawPrimitive(PE_PanelLineEdit, &at, &painter, widget);
        painter.end();
        m_pictures.emplace_front(look, std::move(image));
        constexpr std::size_t Kept = 64; // a window's fields in their states, and a few windows'
        if (m_pictures.size() > Kept)
            m_pictures.pop_back();
        return m_pictures.front().second;
    }

    mutable std::list<std::pair<Look, QImage>> m_pictures; // the last drawn first
};

// One for every field, made with the first and kept to the program's end
// (a window in static storage may draw after the application is gone).
QStyle *fieldStyle()
{
    static auto *style = new FieldStyle;
    return style;
}

// The operator's click into a one-line field. A click that brings the keys
// to the field (from another control, or into a window that did not have
// them) leaves it offering what it offers when the keys come, the text its
// got-focus handler selected, so the next scan replaces it; a field that
// offers no selection takes the caret where it was clicked. A click in a
// field that has the keys places the caret there, except in a field that
// offers its text on every click (a scan field).
class ClickFilter : public QObject
{
public:
    ClickFilter(QLineEdit *edit, TextBox &text, FormView &view) : QObject(edit), m_edit(edit), m_text(text), m_view(view)
    {
        FormView::markBound(this);
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (!FormView::stillBound(this))
            return false;
        switch (event->type()) {
        case QEvent::FocusIn:
            m_clickGaveKeys = static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason;
            break;
        case QEvent::MouseButtonPress: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            const bool gaveKeys = m_clickGaveKeys || !m_edit->isActiveWindow();
            m_clickGaveKeys = false;
            m_plainClick = mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier;
            if (m_plainClick && gaveKeys && m_text.selLength() > 0) {
                m_view.sync(m_text);
                m_swallowRelease = true;
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            if (std::exchange(m_swallowRelease, false))
                return true;
            if (std::exchange(m_plainClick, false) && m_text.offersTextOnClick() && !m_edit->hasSelectedText()
                && m_edit->text() == m_text.text()) {
                m_text.clicked();
                m_view.sync(m_text);
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    QLineEdit *m_edit;
    TextBox &m_text;
    FormView &m_view;
    bool m_clickGaveKeys = false;
    bool m_plainClick = false;
    bool m_swallowRelease = false;
};

// A text field: a line edit, or a plain-text edit for a multi-line field.
// Typed characters reach the model through the window's key road; what the
// widget edits itself (paste, Delete) and where the operator puts the caret
// come back here.
class TextBoxBinder : public Binder<TextBox>
{
public:
    QWidget *make(TextBox &text, QWidget *parent) const override
    {
        if (text.multiLine())
            return new QPlainTextEdit(parent);
        return new QLineEdit(parent);
    }

    void connect(TextBox &text, QWidget *widget, FormView &view) const override
    {
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            edit->setStyle(fieldStyle());
            new ClickFilter(edit, text, view);
            QObject::connect(edit, &QLineEdit::textEdited, &view, [&view, &text, edit](const QString &typed) {
                view.fromWidget([&] { text.edit(typed, edit->cursorPosition()); });
                view.sync(text);
            });
            // Only the operator in the field moves its selection: a field
            // that loses the keys to the menu bar forgets its selection,
            // which the window's field keeps for when the keys come back.
            QObject::connect(edit, &QLineEdit::selectionChanged, &view, [&view, &text, edit] {
                if (view.syncing() || edit->text() != text.text() || !edit->hasFocus())
                    return;
                view.fromWidget([&] {
                    if (edit->hasSelectedText())
                        text.setSelection(edit->selectionStart(), int(edit->selectedText().size()));
                    else
                        text.setSelection(edit->cursorPosition(), 0);
                });
            });
            QObject::connect(edit, &QLineEdit::cursorPositionChanged, &view, [&view, &text, edit](int, int now) {
                if (!view.syncing() && edit->hasFocus() && !edit->hasSelectedText() && edit->text() == text.text())
                    view.fromWidget([&] { text.setSelection(now, 0); });
            });
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            QObject::connect(plain, &QPlainTextEdit::textChanged, &view, [&view, &text, plain] {
                if (view.syncing())
                    return;
                QString edited = plain->toPlainText();
                int caret = plain->textCursor().position();
                if (crLfLines(text.text())) {
                    caret += int(edited.left(caret).count(u'\n'));
                    edited.replace(QLatin1String("\n"), QLatin1String("\r\n"));
                }
                if (edited != text.text())
                    view.fromWidget([&] { text.edit(edited, caret); });
            });
            // Where the operator puts the caret, typed keys go.
            QObject::connect(plain, &QPlainTextEdit::cursorPositionChanged, &view, [&view, &text, plain] {
                if (view.syncing() || plain->toPlainText() != shownText(text.text()))
                    return;
                const QTextCursor cursor = plain->textCursor();
                const int start = modelPosition(text.text(), cursor.selectionStart());
                const int end = modelPosition(text.text(), cursor.selectionEnd());
                view.fromWidget([&] { text.setSelection(start, end - start); });
            });
        }
    }

    void sync(TextBox &text, QWidget *widget, FormView &) const override
    {
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            if (edit->text() != text.text())
                edit->setText(text.text());
            // The line edit draws itself again for any alignment set.
            if (const Qt::Alignment alignment = qtAlignment(text.alignment()); edit->alignment() != alignment)
                edit->setAlignment(alignment);
            edit->setReadOnly(text.locked());
            edit->setFocusPolicy(text.tabIndex() >= 0 ? Qt::StrongFocus : Qt::NoFocus);
            if (!text.passwordChar().isNull()) {
                edit->setEchoMode(QLineEdit::Password);
                // The style's own mask is often a bullet; the window shows its own character.
                // A style sheet set again polishes and draws the box again.
                const QString mask = QStringLiteral("lineedit-password-character: %1").arg(text.passwordChar().unicode());
                if (edit->styleSheet() != mask)
                    edit->setStyleSheet(mask);
            } else {
                edit->setEchoMode(QLineEdit::Normal);
            }
            if (text.selLength() > 0) {
                if (edit->selectionStart() != text.selStart() || edit->selectedText().size() != text.selLength())
                    edit->setSelection(text.selStart(), text.selLength());
            } else if (edit->hasSelectedText() || edit->cursorPosition() != text.selStart()) {
                edit->setCursorPosition(text.selStart());
            }
            applyColors(edit, text.backColor(), text.foreColor(), QPalette::Base, QPalette::Text);
            showLocked(edit, text);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            const QString shown = shownText(text.text());
            if (plain->toPlainText() != shown) {
                plain->setPlainText(shown);
                QTextCursor cursor = plain->textCursor();
                cursor.setPosition(shownPosition(text.text(), text.selStart()));
                cursor.setPosition(shownPosition(text.text(), text.selStart() + text.selLength()), QTextCursor::KeepAnchor);
                plain->setTextCursor(cursor);
            }
            plain->setReadOnly(text.locked());
            plain->setFocusPolicy(text.tabIndex() >= 0 ? Qt::StrongFocus : Qt::NoFocus);
            applyColors(plain, text.backColor(), text.foreColor(), QPalette::Base, QPalette::Text);
            showLocked(plain, text);
        }
    }
};

} // namespace

BR_REGISTER_BINDER(TextBox, TextBoxBinder)

} // namespace br
