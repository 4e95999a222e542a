#pragma once

#include "kit/coordinator/core/file_manager_reveal.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

namespace zelvo {

class HandoffNotice;

/// Hands links, mails, files and folders to the desktop (the browser, the mail application, the file manager) and,
/// when nothing there takes them, says so in the window that asked: a notice with the address or path to copy. Every
/// place that hands something to the desktop goes through here, so that none fails silently. GUI thread only.
class DesktopHandoff final
{
public:
    DesktopHandoff() = delete;

    /// Hands a URL to the desktop; false when nothing took it.
    using UrlOpener = std::function<bool(const QUrl &)>;

    /// What could not be handed over; it picks the notice's words.
    enum class Failure {
        /// A web link: the browser did not open it.
        Link,
        /// A mail: no mail application answered.
        Mail,
        /// A file or folder to open.
        Open,
        /// Files to show in the file manager.
        Reveal,
    };

    /// The desktop's own handler: its opener started with the desktop session's environment and none of ours
    /// (`startDesktopOpener`), else `QDesktopServices::openUrl`.
    static bool openWithDesktop(const QUrl &url);
    /// Opens `url` with `opener` (the desktop's handler when empty); when it is not taken, the notice shows in the
    /// window of `from`. Answers whether it was taken.
    static bool open(const QUrl &url, const QWidget *from, const UrlOpener &opener = {});
    /// Shows the files in the file manager through `reveal`; when neither the file manager nor their folders took
    /// them, the notice shows later in the window of `from`, if that window is still there.
    static void reveal(const QStringList &paths, const QWidget *from, const FileManagerReveal &reveal = FileManagerReveal());

    /// The notice of a failed hand-off of `target` (the address or path, as the user copies it) in the window of
    /// `from`, or in the active window when `from` is null, in place of the one shown there before. Null when there
    /// is no such window. Logged in any case.
    static HandoffNotice *showFailure(const QWidget *from, Failure failure, const QString &target);
    /// `showFailure` for a URL that was not taken: a mail names its address, a local file its path, a link itself.
    static HandoffNotice *showFailure(const QWidget *from, const QUrl &url);

    /// What failed when `url` was not taken, and the text the user copies.
    static Failure failureOf(const QUrl &url);
    static QString targetOf(const QUrl &url);
    /// The notice's message for a failure, in the current language.
    static QString message(Failure failure);
};

} // namespace zelvo
