#pragma once

#include <QChar>
#include <QKeySequence>

#include <optional>

namespace zelvo {

enum class CanvasActionKind;

/// The key and modifiers of a menu command. Modifiers keep their portable names; on this platform command is Ctrl,
/// option is Alt and shift is Shift.
struct AppCommandShortcut
{
    enum Modifier { Command = 0x1, Option = 0x2, Shift = 0x4 };

    /// The character of the key; the null character stands for the delete key.
    QChar character;
    int modifiers = 0;

    static AppCommandShortcut command(QChar c) { return {c, Command}; }
    static AppCommandShortcut commandOption(QChar c) { return {c, Command | Option}; }
    static AppCommandShortcut commandShift(QChar c) { return {c, Command | Shift}; }
    static AppCommandShortcut commandOptionShift(QChar c) { return {c, Command | Option | Shift}; }
    static AppCommandShortcut commandDelete() { return {QChar(), Command}; }

    bool isDelete() const { return character.isNull(); }
    /// The shortcut a canvas action shows in every menu that offers it; none for most actions.
    static std::optional<AppCommandShortcut> canvasAction(CanvasActionKind kind);

    /// The key sequence of this platform.
    QKeySequence keySequence() const;
    /// The shortcut written in portable text ("Ctrl+Alt+G", "Ctrl+Del"); none for an empty text or one that is not
    /// a single key with command and optional option and shift.
    static std::optional<AppCommandShortcut> fromPortableText(const QString &text);

    friend bool operator==(const AppCommandShortcut &, const AppCommandShortcut &) = default;
};

} // namespace zelvo
