#include "kit/search/cross_space_search_engine.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"
#include "kit/database/database_stamp.h"
#include "kit/database/database_queue.h"
#include "kit/tools/keyword_search_compiler.h"
#include "kit/base/pooled_run.h"

#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace zelvo {

namespace {

QThreadPool &crossSpaceSearchPool()
{
    // One thread: searches and polls run one after another, as the engine's lock would order them anyway.
    static QThreadPool &pool = NamedPools::create(QStringLiteral("cross-space-search"), QThread::NormalPriority, 1);
    return pool;
}

} // namespace

CrossSpaceSearchCancelled::CrossSpaceSearchCancelled() : Error(QStringLiteral("search cancelled"))
{
}

std::shared_ptr<CrossSpaceSearchEngine> CrossSpaceSearchEngine::create(std::shared_ptr<DatabaseQueue> db, Hooks hooks)
{
    Q_ASSERT(db);
    return std::shared_ptr<CrossSpaceSearchEngine>(new CrossSpaceSearchEngine(std::move(db), std::move(hooks)));
}

CrossSpaceSearchEngine::CrossSpaceSearchEngine(std::shared_ptr<DatabaseQueue> db, Hooks hooks)
    : m_db(std::move(db)), m_hooks(std::move(hooks))
{
}

CrossSpaceSearchEngine::~CrossSpaceSearchEngine() = default;

int CrossSpaceSearchEngine::indexBuildCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_indexBuildCount;
}

int CrossSpaceSearchEngine::evaluationCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_evaluationCount;
}

CrossSpaceSearchResult CrossSpaceSearchEngine::searchNow(const QString &query, const QString &excluding,
                                                         const std::function<bool()> &cancelled)
{
    const std::lock_guard lock(m_mutex);
    if (cancelled && cancelled())
        throw CrossSpaceSearchCancelled();
    // A query without words needs no index.
    if (KeywordSearchCompiler::tokens(query).isEmpty())
        return CrossSpaceSearchResult::empty();

    const std::optional<DatabaseStamp> before = DatabaseStamp::read(*m_db);
    const bool fresh = m_index && before && m_stamp && *m_stamp == *before;
    if (!fresh) {
        // A failed load is thrown as it is; the cached index and stamp stay for the next try.
        CrossSpaceSearchIndex loaded = m_hooks.load
            ? m_hooks.load(*m_db)
            : m_db->read([](Database &db) { return CrossSpaceSearchIndex::load(db); });
        // The previous index is released on another thread: a large one takes a while, which this search need not
        // wait for. The narrowing of the last search holds it too.
        m_narrowing.clear();
        std::optional<CrossSpaceSearchIndex> previous = std::exchange(m_index, std::move(loaded));
        if (previous)
            CrossSpaceSearchIndex::releaseInBackground(std::move(*previous));
        if (m_hooks.afterLoad)
            m_hooks.afterLoad();
        // A write between the two reads may be missing from the index: leave the stamp unknown so the next search
        // loads again.
        const std::optional<DatabaseStamp> after = DatabaseStamp::read(*m_db);
        if (before && after && *before == *after)
            m_stamp = std::make_unique<DatabaseStamp>(*before);
        else
            m_stamp.reset();
        ++m_indexBuildCount;
    }

    if (cancelled && cancelled())
        throw CrossSpaceSearchCancelled();
    ++m_evaluationCount;
    return m_index ? m_index->search(query, excluding, &m_narrowing) : CrossSpaceSearchResult::empty();
}

bool CrossSpaceSearchEngine::databaseHasChangedNow()
{
    const std::lock_guard lock(m_mutex);
    if (!m_stamp)
        return true;
    const std::optional<DatabaseStamp> current = DatabaseStamp::read(*m_db);
    return !current || *current != *m_stamp;
}

QFuture<bool> CrossSpaceSearchEngine::databaseHasChanged()
{
    return runPooled(crossSpaceSearchPool(),
                             [self = shared_from_this()] { return self->databaseHasChangedNow(); });
}

QFuture<CrossSpaceSearchResult> CrossSpaceSearchEngine::search(const QString &query, const QString &excluding)
{
    return runPooled(crossSpaceSearchPool(),
                             [self = shared_from_this(), query, excluding](QPromise<CrossSpaceSearchResult> &promise) {
                                 try {
                                     promise.addResult(self->searchNow(query, excluding,
                                                                       [&promise] { return promise.isCanceled(); }));
                                 } catch (const CrossSpaceSearchCancelled &) {
                                     // The caller gave the search up: nothing to deliver.
                                 } catch (...) {
                                     logCaughtException(lcDatabase(), "CrossSpaceSearchEngine", QStringLiteral("search failed"));
                                     promise.setException(std::current_exception());
                                 }
                             });
}

} // namespace zelvo
