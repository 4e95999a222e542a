/*
 * Ties menu commands to their keyboard shortcuts and converts between a shortcut, a platform key
 * sequence and portable text. canvasAction looks up the shortcut of an action, keySequence turns
 * it into what Qt matches, and fromPortableText reads one back. Both conversions share one
 * convention: letters are kept in lower case, and a null character means the delete key.
 */
#include "kit/canvas_interaction/app_command_shortcut.h"

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"

namespace zelvo {

std::optional<AppCommandShortcut> AppCommandShortcut::canvasAction(CanvasActionKind kind)
{
    switch (kind) {
    case CanvasActionKind::Open: return command(u'o');
    case CanvasActionKind::Organize: return commandShift(u'o');
    case CanvasActionKind::Group: return commandOption(u'g');
    case CanvasActionKind::DissolveGroup: return commandOptionShift(u'g');
    case CanvasActionKind::Trash:
    case CanvasActionKind::TrashMembers: return commandDelete();
    default: return std::nullopt;
    }
}

QKeySequence AppCommandShortcut::keySequence() const
{
    int combination = 0;
    if (modifiers & Command)
        combination |= Qt::CTRL;
    if (modifiers & Option)
        combination |= Qt::ALT;
    if (modifiers & Shift)
        combination |= Qt::SHIFT;
    // Comes before the character is mapped: a null character has code 0, which would name no key.
    if (isDelete())
        return QKeySequence(combination | Qt::Key_Delete);
    // Letters map to Qt's key codes by their upper case; digits and punctuation are their own codes.
    const char16_t unicode = character.toUpper().unicode();
    return QKeySequence(combination | int(unicode));
}

std::optional<AppCommandShortcut> AppCommandShortcut::fromPortableText(const QString &text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // Refuses an empty text (count 0) and a chord such as "Ctrl+K, Ctrl+C" (count 2).
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination combination = sequence[0];
    const Qt::KeyboardModifiers given = combination.keyboardModifiers();
    // Ctrl is required and only Alt and Shift may join it: "Alt+G" and "Ctrl+Meta+G" both give
    // none.
    if (!(given & Qt::ControlModifier) || (given & ~(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier)))
        return std::nullopt;
    int modifiers = Command;
    if (given & Qt::AltModifier)
        modifiers |= Option;
    if (given & Qt::ShiftModifier)
        modifiers |= Shift;
    const int key = int(combination.key());
    if (key == Qt::Key_Delete)
        return AppCommandShortcut{QChar(), modifiers};
    // Letters are kept by their lower case, as the menus name them; digits and punctuation are their own codes.
    if (key <= 0x20 || key > 0x7e)
        return std::nullopt;
    return AppCommandShortcut{QChar(char16_t(key)).toLower(), modifiers};
}

} // namespace zelvo
