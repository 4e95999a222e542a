#pragma once

#include <QHash>
#include <QString>

#include <cstddef>
#include <list>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvo {

/// The prepared statements of one connection, keyed by their SQL text, so a statement that runs again is not
/// prepared again. A statement is lent out for one use and comes back reset, its bindings cleared. A statement still
/// lent out is never lent a second time: a nested use of the same SQL gets a statement of its own. Used only under
/// the lock of the queue that owns the connection.
class StatementCache final
{
public:
    /// One use of a statement; gives it back (reset, bindings cleared) when it goes.
    class Lease
    {
    public:
        Lease() = default;
        Lease(Lease &&other) noexcept;
        Lease &operator=(Lease &&other) noexcept;
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;
        ~Lease();

        sqlite3_stmt *statement() const { return m_statement; }
        explicit operator bool() const { return m_statement != nullptr; }

    private:
        friend class StatementCache;
        Lease(StatementCache *cache, sqlite3_stmt *statement) : m_cache(cache), m_statement(statement) {}
        void release();

        StatementCache *m_cache = nullptr;
        sqlite3_stmt *m_statement = nullptr;
    };

    explicit StatementCache(sqlite3 *handle, std::size_t capacity = 64);
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    /// A statement for `sql` when the cache holds one that is free; an empty lease otherwise.
    Lease find(const QString &sql);
    /// Lends a statement just prepared from the whole of `sql` (one statement); the cache keeps it for later uses
    /// unless a free one for the same text is kept already. Takes ownership of `statement`.
    Lease adopt(const QString &sql, sqlite3_stmt *statement);
    /// Finalizes every kept statement (those lent out when they come back), for a schema that changed under them.
    void clear();

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry
    {
        QString sql;
        sqlite3_stmt *statement = nullptr;
        bool lent = false;
    };
    using Entries = std::list<Entry>;

    void giveBack(sqlite3_stmt *statement);
    void evictIfFull();

    sqlite3 *m_handle;
    std::size_t m_capacity;
    /// Most recently used first.
    Entries m_entries;
    QHash<QString, Entries::iterator> m_bySql;
    std::unordered_map<sqlite3_stmt *, Entries::iterator> m_byStatement;
};

} // namespace zelvo
