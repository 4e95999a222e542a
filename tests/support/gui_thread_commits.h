#pragma once

#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <QCoreApplication>
#include <QThread>

#include <sqlite3.h>

#include <atomic>
#include <memory>

namespace zelvo::test {

/// Counts the commits made on a database's connection while it lives: those the GUI thread makes, and all of them.
/// With `failNext`, the next commit is turned into a rollback, as a commit the disk refuses would be.
class GuiThreadCommits
{
public:
    explicit GuiThreadCommits(const std::shared_ptr<DatabaseQueue> &queue) : m_queue(queue)
    {
        m_queue->inDatabase([this](Database &db) { sqlite3_commit_hook(db.handle(), &GuiThreadCommits::count, this); });
    }
    ~GuiThreadCommits()
    {
        m_queue->inDatabase([](Database &db) { sqlite3_commit_hook(db.handle(), nullptr, nullptr); });
    }
    GuiThreadCommits(const GuiThreadCommits &) = delete;
    GuiThreadCommits &operator=(const GuiThreadCommits &) = delete;

    int commits() const { return m_commits.load(); }
    int allCommits() const { return m_all.load(); }
    /// The next commit, on any thread, fails and rolls its transaction back.
    void failNext() { m_failNext = true; }

private:
    static int count(void *context)
    {
        auto *self = static_cast<GuiThreadCommits *>(context);
        if (self->m_failNext.exchange(false))
            return 1;
        ++self->m_all;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++self->m_commits;
        return 0;
    }

    std::shared_ptr<DatabaseQueue> m_queue;
    std::atomic<int> m_commits{0};
    std::atomic<int> m_all{0};
    std::atomic<bool> m_failNext{false};
};

} // namespace zelvo::test
