#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

#include <functional>
#include <optional>
#include <vector>

class QUrl;

namespace zelvo {

/// What a child process is to us, which decides how much of our environment it inherits. Nothing of ours (ZELVO_*,
/// API keys, tokens) reaches any child: only the variables named below pass.
enum class ChildProcessRole {
    /// A helper that parses untrusted files or answers for us: HOME, PATH, USER, LANG, LC_*, XDG_* and TMPDIR.
    Helper,
    /// A desktop opener (xdg-open, the file manager) and the application it starts: a helper's variables and the
    /// desktop session's (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS, DESKTOP_SESSION).
    DesktopOpener,
};

/// Whether a variable of this name passes to a child of `role`.
bool childProcessKeepsVariable(ChildProcessRole role, QByteArrayView name);

/// The environment a child of `role` starts with: the variables of `from` that pass.
QProcessEnvironment childProcessEnvironment(ChildProcessRole role,
                                            const QProcessEnvironment &from = QProcessEnvironment::systemEnvironment());

/// The same as "NAME=VALUE" entries of this process's environment, for exec-style calls (bytes as they are).
std::vector<QByteArray> childProcessEnvironmentEntries(ChildProcessRole role);

/// Starts the desktop's opener for `url` (xdg-email for a mail link, else xdg-open), detached and with the opener's
/// environment. Nothing when the desktop has no such program (the caller may fall back to the toolkit's own
/// opener); otherwise whether it started.
std::optional<bool> startDesktopOpener(const QUrl &url);

/// Opens `url` with the desktop's opener as `startDesktopOpener` does, and says later whether it was opened: `done`
/// runs with false when the opener could not start or ended in failure (xdg-open's answer when no application takes
/// the location), with true when it ended well. False, and `done` never runs, when the desktop has no such program.
/// An opener that waits for the application it started answers when that application ends. GUI thread.
bool openWithDesktopOpener(const QUrl &url, std::function<void(bool opened)> done);

} // namespace zelvo
