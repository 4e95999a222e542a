#pragma once

#include "kit/base/error.h"
#include "kit/search/cross_space_search_index.h"
#include "kit/search/cross_space_searching.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelvo {

class DatabaseQueue;
struct DatabaseStamp;

/// A search given up because its caller cancelled it.
class CrossSpaceSearchCancelled : public Error
{
public:
    CrossSpaceSearchCancelled();
};

/// Answers searches across spaces from one cached index, which it loads again only when the database changed since
/// (the stamp of changed rows and "PRAGMA data_version" differs): while the user types, each search costs one small
/// read and an in-memory pass. Calls are serialised, so a newer search waits for an older one that is still loading.
/// Made with `create`: the asynchronous operations keep the engine alive until they finish.
class CrossSpaceSearchEngine final : public CrossSpaceSearching,
                                     public std::enable_shared_from_this<CrossSpaceSearchEngine>
{
public:
    /// What tests put between the steps of a search.
    struct Hooks
    {
        /// Runs after an index was loaded, before the stamp is read again.
        std::function<void()> afterLoad;
        /// Runs instead of the load (to make it fail).
        std::function<CrossSpaceSearchIndex(DatabaseQueue &)> load;
    };

    static std::shared_ptr<CrossSpaceSearchEngine> create(std::shared_ptr<DatabaseQueue> db, Hooks hooks = {});
    ~CrossSpaceSearchEngine() override;

    /// The search on the calling thread. `cancelled` is asked before any work and again just before the evaluation;
    /// when it answers true the search throws `CrossSpaceSearchCancelled` (an index loaded meanwhile stays cached).
    /// Throws the database's error when the index cannot be loaded; the previous index stays cached.
    CrossSpaceSearchResult searchNow(const QString &query, const QString &excluding,
                                     const std::function<bool()> &cancelled = {});
    /// True when the cached index may be out of date; never throws.
    bool databaseHasChangedNow();

    /// Completed index loads.
    int indexBuildCount() const;
    /// Searches evaluated against an index.
    int evaluationCount() const;

    QFuture<bool> databaseHasChanged() override;
    QFuture<CrossSpaceSearchResult> search(const QString &query, const QString &excluding) override;

private:
    CrossSpaceSearchEngine(std::shared_ptr<DatabaseQueue> db, Hooks hooks);

    std::shared_ptr<DatabaseQueue> m_db;
    Hooks m_hooks;
    mutable std::mutex m_mutex;
    std::optional<CrossSpaceSearchIndex> m_index;
    std::unique_ptr<DatabaseStamp> m_stamp;
    /// The last search, which the next one may narrow.
    CrossSpaceSearchIndex::Narrowing m_narrowing;
    int m_indexBuildCount = 0;
    int m_evaluationCount = 0;
};

} // namespace zelvo
