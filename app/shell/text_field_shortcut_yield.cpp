/*
 * Filters the events of the whole application and claims an editing key for the text field that
 * has the focus. Before matching a key press against shortcuts, Qt offers it to the focused widget
 * as a `ShortcutOverride`; accepting that offer keeps the shortcut from firing. The filter goes on
 * with construction and comes off with destruction, and the two static tests decide by field and
 * by key.
 */
#include "app/shell/text_field_shortcut_yield.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace zelvo {

TextFieldShortcutYield::TextFieldShortcutYield(QObject *parent)
    : QObject(parent)
{
    Q_ASSERT(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(this);
}

TextFieldShortcutYield::~TextFieldShortcutYield()
{
    // The application object may already be gone if this one outlives it.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
}

bool TextFieldShortcutYield::isEditableTextField(const QWidget *widget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    // `QPlainTextEdit` does not derive from `QTextEdit`, so it needs its own cast.
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    return false;
}

bool TextFieldShortcutYield::isTextEditingKey(const QKeyEvent &event)
{
    static constexpr QKeySequence::StandardKey kStandardKeys[] = {
        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste,
        QKeySequence::SelectAll, QKeySequence::Delete, QKeySequence::Backspace, QKeySequence::DeleteEndOfWord,
        QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfLine, QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
        QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine, QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine,
    };
    for (QKeySequence::StandardKey key : kStandardKeys) {
        if (event.matches(key))
            return true;
    }
    // Editing keys of the common desktop bindings that the platform theme may not list.
    const QKeyCombination combination = event.keyCombination();
    // Drops the keypad flag, so Ctrl+Delete from the numeric keypad compares equal to plain Ctrl
    // below.
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
    const Qt::Key key = combination.key();
    // The modifiers must match exactly: Ctrl+Alt+Z passes neither this test nor the next.
    if (modifiers == Qt::ControlModifier)
        return key == Qt::Key_Y || key == Qt::Key_Z || key == Qt::Key_A || key == Qt::Key_Delete
               || key == Qt::Key_Backspace;
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return key == Qt::Key_Z;
    return false;
}

bool TextFieldShortcutYield::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // An override nobody accepts travels on to the parent widgets; the focus test keeps the filter
    // to the field itself. It also turns away watched objects that are not widgets.
    if (!widget || widget != QApplication::focusWidget() || !isEditableTextField(widget))
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (!isTextEditingKey(*keyEvent))
        return false;
    // Accepting the override sends the key to the field instead of matching it against shortcuts.
    keyEvent->accept();
    // Ends the override here, before the field's own handler. The key press that follows is a
    // separate event, which this filter lets through.
    return true;
}

} // namespace zelvo
