#pragma once

#include "kit/database/database_queue.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace zelvo::test {

/// Notes every statement run on a database's connection, by whether it ran on the thread that made the recorder
/// (the GUI thread of a test) or on another one, while the recorder lives. Only statements whose text contains one
/// of `tables` are noted (all when empty). Part of the space builder's library, which links the database.
class StatementsByThread
{
public:
    StatementsByThread(std::shared_ptr<DatabaseQueue> db, QStringList tables = {});
    ~StatementsByThread() { stop(); }
    StatementsByThread(const StatementsByThread &) = delete;
    StatementsByThread &operator=(const StatementsByThread &) = delete;

    /// Stops noting (also when the recorder goes).
    void stop();
    /// While it lives, statements run on the GUI thread are not noted: for work a test leaves out of its count (a
    /// coordinator made on the GUI thread reads its canvas there).
    class GuiThreadPause
    {
    public:
        explicit GuiThreadPause(StatementsByThread *recorder) : m_recorder(recorder)
        {
            if (m_recorder)
                ++m_recorder->m_guiPauses;
        }
        ~GuiThreadPause()
        {
            if (m_recorder)
                --m_recorder->m_guiPauses;
        }
        GuiThreadPause(const GuiThreadPause &) = delete;
        GuiThreadPause &operator=(const GuiThreadPause &) = delete;

    private:
        StatementsByThread *m_recorder;
    };

    QStringList onGuiThread()
    {
        const std::lock_guard lock(m_mutex);
        return m_gui;
    }
    QStringList onWorkers()
    {
        const std::lock_guard lock(m_mutex);
        return m_workers;
    }

private:
    static int note(unsigned, void *context, void *statement, void *);

    std::shared_ptr<DatabaseQueue> m_db;
    QStringList m_tables;
    const std::thread::id m_guiThread = std::this_thread::get_id();
    std::mutex m_mutex;
    QStringList m_gui;
    QStringList m_workers;
    bool m_stopped = false;
    std::atomic<int> m_guiPauses{0};
};

} // namespace zelvo::test
