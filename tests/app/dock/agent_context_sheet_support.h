#pragma once

// What the hand-off sheet's tests hand it in place of the desktop: a dock system side that records what it is asked
// to open, and task pages answered by the test.

#include "app/dock/agent_context_sheet.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/app_dock_system_performing.h"
#include "tests/kit/dock/agent_context_file_reference.h"
#include "tests/support/temp_dir.h"

#include <QPromise>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace zelvo::test {

/// Finds the one agent application it is given and records every opening; called from the sheet's workers.
class SheetDockSystem final : public AppDockSystemPerforming
{
public:
    struct Opened
    {
        QList<QUrl> files;
        QUrl application;
    };

    void setInstalled(std::optional<AppDockResolvedApplication> application)
    {
        const std::lock_guard lock(m_mutex);
        m_installed = std::move(application);
    }
    QList<Opened> opened() const
    {
        const std::lock_guard lock(m_mutex);
        return m_opened;
    }
    /// While held, looking for the agent application waits (the sheet stays in its opening state).
    void holdLookups(bool held)
    {
        {
            const std::lock_guard lock(m_mutex);
            m_held = held;
        }
        m_released.notify_all();
    }
    QList<QUrl> activated() const
    {
        const std::lock_guard lock(m_mutex);
        return m_activated;
    }

    std::optional<AppDockResolvedApplication> defaultApplicationForFileExtension(const QString &) const override
    {
        return std::nullopt;
    }
    std::optional<AppDockResolvedApplication> defaultApplicationForFile(const QUrl &) const override
    {
        return std::nullopt;
    }
    std::optional<AppDockResolvedApplication> installedApplication(const QString &bundleIdentifier,
                                                                   const std::optional<QString> &) const override
    {
        std::unique_lock lock(m_mutex);
        m_released.wait(lock, [this] { return !m_held; });
        if (m_installed && m_installed->bundleIdentifier == bundleIdentifier)
            return m_installed;
        return std::nullopt;
    }
    std::optional<AppDockResolvedApplication> application(const QUrl &) const override { return std::nullopt; }
    bool open(const QList<QUrl> &files, const QUrl &applicationURL) const override
    {
        const std::lock_guard lock(m_mutex);
        m_opened.append({files, applicationURL});
        return true;
    }
    bool activateApplication(const QUrl &applicationURL) const override
    {
        const std::lock_guard lock(m_mutex);
        m_activated.append(applicationURL);
        return true;
    }
    QSet<QUrl> applicationURLsAbleToOpen(const QList<QUrl> &, const QList<QUrl> &) const override { return {}; }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_released;
    bool m_held = false;
    std::optional<AppDockResolvedApplication> m_installed;
    mutable QList<Opened> m_opened;
    mutable QList<QUrl> m_activated;
};

/// Task pages the test answers one by one, in the order the sheet asked for them.
class AnsweredTaskPages
{
public:
    using Page = CodexContextTaskList::Page;

    auto load()
    {
        return [this](const QString &, const std::optional<QString> &cursor) {
            auto promise = std::make_shared<QPromise<Page>>();
            promise->start();
            m_promises.append(promise);
            m_cursors.append(cursor);
            return promise->future();
        };
    }
    qsizetype requests() const { return m_promises.size(); }
    const std::optional<QString> &cursor(qsizetype request) const { return m_cursors.at(request); }
    void answer(qsizetype request, Page page)
    {
        m_promises.at(request)->addResult(std::move(page));
        m_promises.at(request)->finish();
    }
    void fail(qsizetype request)
    {
        m_promises.at(request)->setException(
            std::make_exception_ptr(AgentContextFailure(AgentContextFailure::Case::TaskListUnavailable)));
        m_promises.at(request)->finish();
    }

private:
    QList<std::shared_ptr<QPromise<Page>>> m_promises;
    QList<std::optional<QString>> m_cursors;
};

inline AgentContextTask agentSheetTask(const char *id, std::optional<QString> name, const QString &directory)
{
    return {QUuid(QLatin1String(id)), std::move(name), directory};
}

} // namespace zelvo::test
