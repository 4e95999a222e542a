#pragma once

// A stand-in for the desktop that the tool dock's tests hand the coordinator.

#include "kit/dock/app_dock_system_performing.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <utility>

namespace zelvo::test {

/// The desktop as the dock sees it: applications by id and by entry path, defaults by extension and by file, and
/// every open and lookup it was asked for.
class RecordingDockSystem final : public AppDockSystemPerforming
{
public:
    std::optional<AppDockResolvedApplication> defaultApplicationForFileExtension(const QString &extension) const override
    {
        noteThread();
        if (QSemaphore *held = gate.load())
            held->acquire();
        ++byExtension;
        return byExtensionAnswer.contains(extension) ? std::optional(byExtensionAnswer.value(extension)) : std::nullopt;
    }
    std::optional<AppDockResolvedApplication> defaultApplicationForFile(const QUrl &) const override
    {
        noteThread();
        ++byFile;
        return byFileAnswer;
    }
    std::optional<AppDockResolvedApplication> installedApplication(const QString &id,
                                                                   const std::optional<QString> &) const override
    {
        noteThread();
        return installed.contains(id) ? std::optional(installed.value(id)) : std::nullopt;
    }
    std::optional<AppDockResolvedApplication> application(const QUrl &url) const override
    {
        for (const AppDockResolvedApplication &app : installed) {
            if (app.applicationURL == url)
                return app;
        }
        return std::nullopt;
    }
    bool open(const QList<QUrl> &files, const QUrl &applicationURL) const override
    {
        opens.append({applicationURL, files});
        return !failsToStart;
    }
    bool activateApplication(const QUrl &applicationURL) const override
    {
        activations.append(applicationURL);
        return !failsToStart;
    }
    QSet<QUrl> applicationURLsAbleToOpen(const QList<QUrl> &, const QList<QUrl> &candidates) const override
    {
        return {candidates.begin(), candidates.end()};
    }

    /// The application of this id, its entry in `entryFolder`, named by the id's last part.
    static AppDockResolvedApplication app(const QString &id, const QString &entryFolder = QStringLiteral("/apps"),
                                          const QString &iconName = {})
    {
        return {id, id.section(u'.', -1), QUrl::fromLocalFile(QStringLiteral("%1/%2.desktop").arg(entryFolder, id)),
                iconName};
    }
    void install(const QString &id, const QString &entryFolder = QStringLiteral("/apps"))
    {
        installed.insert(id, app(id, entryFolder, iconName));
    }
    /// Lookups asked on the GUI thread, where reading the desktop's entries would stall the window.
    void noteThread() const
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++guiThreadLookups;
    }

    /// The icon every application installed from now on names.
    QString iconName;
    QHash<QString, AppDockResolvedApplication> installed;
    QHash<QString, AppDockResolvedApplication> byExtensionAnswer;
    std::optional<AppDockResolvedApplication> byFileAnswer;
    mutable std::atomic<int> byExtension = 0;
    mutable std::atomic<int> byFile = 0;
    mutable std::atomic<int> guiThreadLookups = 0;
    /// When set, every lookup by extension waits for a permit of it.
    std::atomic<QSemaphore *> gate = nullptr;
    mutable QList<std::pair<QUrl, QList<QUrl>>> opens;
    mutable QList<QUrl> activations;
    /// Opening and starting are asked for, and answer that the program did not start.
    bool failsToStart = false;
};

} // namespace zelvo::test
