/*
 * Hooks SQLite's statement trace on the queue's connection and sorts the text of traced statements
 * into two lists, by the thread the callback runs on. The trace holds a bare pointer to the
 * recorder, so stop, which the destructor also calls, must unhook it before the object is gone.
 */
#include "tests/support/statements_by_thread.h"

#include "kit/database/database.h"

#include <sqlite3.h>

namespace zelvo::test {

StatementsByThread::StatementsByThread(std::shared_ptr<DatabaseQueue> db, QStringList tables)
    : m_db(std::move(db)), m_tables(std::move(tables))
{
    m_db->inDatabase([this](Database &d) { sqlite3_trace_v2(d.handle(), SQLITE_TRACE_STMT, &note, this); });
}

void StatementsByThread::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_db->inDatabase([](Database &d) { sqlite3_trace_v2(d.handle(), 0, nullptr, nullptr); });
}

int StatementsByThread::note(unsigned, void *context, void *statement, void *)
{
    auto &self = *static_cast<StatementsByThread *>(context);
    const char *sql = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
    const QString text = QString::fromUtf8(sql ? sql : "");
    bool wanted = self.m_tables.isEmpty();
    for (const QString &table : self.m_tables)
        wanted = wanted || text.contains(table);
    if (!wanted)
        return 0;
    const bool onGui = std::this_thread::get_id() == self.m_guiThread;
    if (onGui && self.m_guiPauses.load() > 0)
        return 0;
    // The callback runs on whichever thread runs the statement, so the appends and the readers'
    // copies share this lock.
    const std::lock_guard lock(self.m_mutex);
    (onGui ? self.m_gui : self.m_workers).append(text);
    return 0;
}

} // namespace zelvo::test
