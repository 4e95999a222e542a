#include "kit/database/statement_cache.h"

#include <sqlite3.h>

#include <algorithm>
#include <QtGlobal>
#include <utility>

namespace zelvo {

StatementCache::Lease::Lease(Lease &&other) noexcept
    : m_cache(std::exchange(other.m_cache, nullptr))
    , m_statement(std::exchange(other.m_statement, nullptr))
{
}

StatementCache::Lease &StatementCache::Lease::operator=(Lease &&other) noexcept
{
    if (this != &other) {
        release();
        m_cache = std::exchange(other.m_cache, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
    }
    return *this;
}

StatementCache::Lease::~Lease()
{
    release();
}

void StatementCache::Lease::release()
{
    if (!m_statement)
        return;
    if (m_cache)
        m_cache->giveBack(m_statement);
    else
        sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_cache = nullptr;
}

StatementCache::StatementCache(sqlite3 *handle, std::size_t capacity)
    : m_handle(handle)
    , m_capacity(capacity)
{
    Q_ASSERT(capacity > 0);
}

StatementCache::~StatementCache()
{
    // Every lease lives inside one call of the queue, so none can be out when the connection's cache goes.
    Q_ASSERT(std::none_of(m_entries.begin(), m_entries.end(), [](const Entry &e) { return e.lent; }));
    for (Entry &entry : m_entries)
        sqlite3_finalize(entry.statement);
}

StatementCache::Lease StatementCache::find(const QString &sql)
{
    const auto found = m_bySql.constFind(sql);
    if (found == m_bySql.cend() || found.value()->lent)
        return {};
    Entries::iterator entry = found.value();
    entry->lent = true;
    m_entries.splice(m_entries.begin(), m_entries, entry);
    return Lease(this, entry->statement);
}

StatementCache::Lease StatementCache::adopt(const QString &sql, sqlite3_stmt *statement)
{
    Q_ASSERT(statement);
    if (m_bySql.contains(sql)) {
        // A nested use while the kept one is lent out: this one lives for its use only.
        return Lease(nullptr, statement);
    }
    evictIfFull();
    m_entries.push_front(Entry{sql, statement, true});
    m_bySql.insert(sql, m_entries.begin());
    m_byStatement.emplace(statement, m_entries.begin());
    return Lease(this, statement);
}

void StatementCache::giveBack(sqlite3_stmt *statement)
{
    // The error of a failed step is reported when it happens; the reset repeats it and is not an error here.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    const auto found = m_byStatement.find(statement);
    if (found == m_byStatement.end()) {
        // Dropped by `clear` while lent out.
        sqlite3_finalize(statement);
        return;
    }
    found->second->lent = false;
}

void StatementCache::evictIfFull()
{
    for (auto it = m_entries.end(); m_entries.size() >= m_capacity && it != m_entries.begin();) {
        --it;
        if (it->lent)
            continue;
        m_bySql.remove(it->sql);
        m_byStatement.erase(it->statement);
        sqlite3_finalize(it->statement);
        it = m_entries.erase(it);
    }
}

void StatementCache::clear()
{
    for (Entry &entry : m_entries) {
        if (!entry.lent)
            sqlite3_finalize(entry.statement);
        // A lent statement is finalized when it comes back and is no longer known.
    }
    m_entries.clear();
    m_bySql.clear();
    m_byStatement.clear();
}

} // namespace zelvo
