#pragma once

#include "kit/coordinator/navigation/search_producer.h"

#include <memory>

namespace zelvo {

class Clock;
class DatabaseQueue;

/// The rule-based search pipeline of an open space: typed keywords compiled into a file predicate over the space's
/// files, judged and ranked off the GUI thread. A stored decision of the command bar has no rule-based route: it
/// produces nothing here.
class SpaceSearchProducer final : public SearchProducer
{
public:
    SpaceSearchProducer(std::shared_ptr<DatabaseQueue> db, QString spaceId, std::shared_ptr<Clock> clock);

    QCoro::Task<SearchProduced> produce(SearchRequest request) override;
    /// No outcome of the keyword route is anything but hits.
    void applyOther(const SearchProduced &) override {}

private:
    std::shared_ptr<DatabaseQueue> m_db;
    QString m_spaceId;
    std::shared_ptr<Clock> m_clock;
};

} // namespace zelvo
