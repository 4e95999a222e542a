#include "kit/canvas_interaction/app_command_shortcut.h"

namespace zelvo {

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
