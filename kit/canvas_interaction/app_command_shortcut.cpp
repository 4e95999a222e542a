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
    if (isDelete())
        return QKeySequence(combination | Qt::Key_Delete);
    // Letters map to Qt's key codes by their upper case; digits and punctuation are their own codes.
    const char16_t unicode = character.toUpper().unicode();
    return QKeySequence(combination | int(unicode));
}

} // namespace zelvo
