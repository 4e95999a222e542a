/*
 * Answers a search request for one space: a non-empty query under a search tool call is ranked
 * against the database on a pool thread, and the coroutine returns the hits with the decision they
 * belong to.
 */
#include "kit/coordinator/navigation/space_search_producer.h"

#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/search/space_keyword_search.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace zelvo {

SpaceSearchProducer::SpaceSearchProducer(std::shared_ptr<DatabaseQueue> db, QString spaceId,
                                         std::shared_ptr<Clock> clock)
    : m_db(std::move(db)), m_spaceId(std::move(spaceId)), m_clock(std::move(clock))
{
    Q_ASSERT(m_db && m_clock);
}

QCoro::Task<SearchProduced> SpaceSearchProducer::produce(SearchRequest request)
{
    assertOnGuiThread("SpaceSearchProducer");
    const RouterDecision::Invoke *call = request.decision.invokeValue();
    if (request.query.isEmpty() || !call || call->toolId != QLatin1String("search"))
        co_return SearchProduced{};
    // Milliseconds times 1'000'000 are nanoseconds: 1'700'000'000'000 becomes 1.7e18, within the
    // 9.2e18 a qint64 holds.
    const qint64 nowNs = m_clock->now().toMSecsSinceEpoch() * 1'000'000;
    // The task takes its own copies and nothing after the wait reads a member, so the read does
    // not depend on this producer staying alive.
    QFuture<QStringList> reading = QtConcurrent::run(
        &NamedPools::userInitiated(), [db = m_db, spaceId = m_spaceId, query = request.query, nowNs] {
            return db->read(
                [&](Database &database) { return SpaceKeywordSearch::rankedHits(database, spaceId, query, nowNs); });
        });
    QStringList hits = co_await reading;
    co_return SearchProduced{std::move(hits), request.decision};
}

} // namespace zelvo
