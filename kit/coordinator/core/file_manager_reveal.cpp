/*
 * Shows files in the desktop's file manager, first by one D-Bus call naming all of them, then by
 * opening their parent folders if that call is refused or fails. The paths are turned into URIs
 * and grouped by folder up front, so the fallback needs nothing from the caller any more. The
 * folder answers meet in one shared record, and the last of them reports the files that no folder
 * showed. The desktop calls sit behind an interface, and the callbacks keep it alive.
 */
#include "kit/coordinator/core/file_manager_reveal.h"

#include "kit/coordinator/core/coordinator_log.h"
#include "kit/base/child_environment.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace zelvo {

namespace {

class SystemDesktop final : public FileManagerReveal::Desktop
{
public:
    void showItems(const QStringList &uris, std::function<void(bool)> done) override
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Without a session bus the refusal is given at once, before this returns, and the caller
        // goes straight to the folders.
        if (!bus.isConnected()) {
            done(false);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << uris << QString();
        // Asynchronous: the GUI thread never waits for the file manager to start.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [done = std::move(done)](
                                                                           QDBusPendingCallWatcher *finished) {
            const QDBusPendingReply<> reply = *finished;
            // The watcher has no parent, so it must free itself; deferred, because it is still
            // emitting the signal that runs this.
            finished->deleteLater();
            // No answer within the call's 5000 ms also arrives as an error, so a hanging file
            // manager leads to the folders too.
            if (reply.isError())
                qCInfo(lcCoordinator) << "[SessionCoordinator] file manager did not show the items:"
                                      << reply.error().name();
            done(!reply.isError());
        });
    }

    void openFolder(const QUrl &folder, std::function<void(bool)> done) override
    {
        // The file manager gets the desktop session's variables, none of ours. An opener that started may still
        // find no file manager: its end says so.
        if (openWithDesktopOpener(folder, done))
            return;
        // No opener took the folder, so Qt's URL handler is asked and `done` runs before this
        // returns.
        done(QDesktopServices::openUrl(folder));
    }
};

} // namespace

std::shared_ptr<FileManagerReveal::Desktop> FileManagerReveal::systemDesktop()
{
    return std::make_shared<SystemDesktop>();
}

FileManagerReveal::FileManagerReveal(std::shared_ptr<Desktop> desktop) : m_desktop(std::move(desktop))
{
    Q_ASSERT(m_desktop);
}

void FileManagerReveal::reveal(const QStringList &paths, std::function<void(const QStringList &)> failed) const
{
    QStringList uris;
    // Each parent folder once, with the files in it that were asked for.
    QList<QUrl> folders;
    // Runs parallel to `folders`: /a/x, /b/z, /a/y give the folders /a, /b and the lists {/a/x,
    // /a/y}, {/b/z}.
    QList<QStringList> filesByFolder;
    for (const QString &path : paths) {
        if (!QDir::isAbsolutePath(path)) {
            qCWarning(lcCoordinator) << "[SessionCoordinator] not revealing a relative path";
            continue;
        }
        // Cleaned first, so that /a/./x and /a/y fall under the same parent folder.
        const QString clean = QDir::cleanPath(path);
        uris.append(QUrl::fromLocalFile(clean).toString(QUrl::FullyEncoded));
        const QUrl folder = QUrl::fromLocalFile(QFileInfo(clean).path());
        const qsizetype index = folders.indexOf(folder);
        if (index < 0) {
            folders.append(folder);
            filesByFolder.append({clean});
        } else {
            filesByFolder[index].append(clean);
        }
    }
    // With nothing left to show, neither the desktop nor `failed` is called.
    if (uris.isEmpty())
        return;
    // Holds the desktop itself, not `this`: the answer may come after this object is gone.
    m_desktop->showItems(uris, [desktop = m_desktop, folders, filesByFolder, failed = std::move(failed)](bool accepted) {
        if (accepted)
            return;
        // The folders answer in any order, now or later; the files no folder showed are said once, after the last.
        struct Answers
        {
            // Unset until the folder answers, which keeps "not yet" apart from "did not open".
            std::vector<std::optional<bool>> opened;
            qsizetype waiting = 0;
        };
        auto answers = std::make_shared<Answers>();
        answers->opened.resize(size_t(folders.size()));
        // The full count stands before the first folder is opened: an answer may come inside
        // `openFolder`, and counting up in the loop would report after the first one.
        answers->waiting = folders.size();
        for (qsizetype i = 0; i < folders.size(); ++i) {
            desktop->openFolder(folders.at(i), [answers, i, filesByFolder, failed](bool opened) {
                std::optional<bool> &answer = answers->opened[size_t(i)];
                // A repeated answer must not lower the count again, or the report would run while
                // another folder is still unset.
                if (answer)
                    return;
                answer = opened;
                if (!opened)
                    qCWarning(lcCoordinator) << "[SessionCoordinator] could not open a folder to reveal files";
                if (--answers->waiting > 0)
                    return;
                QStringList unshown;
                for (qsizetype k = 0; k < filesByFolder.size(); ++k) {
                    // The count reached zero, so each entry holds a value and may be dereferenced.
                    if (!*answers->opened[size_t(k)])
                        unshown.append(filesByFolder.at(k));
                }
                if (!unshown.isEmpty() && failed)
                    failed(unshown);
            });
        }
    });
}

} // namespace zelvo
