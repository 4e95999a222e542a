#pragma once

#include "kit/search/cross_space_search_result.h"

#include <QFuture>
#include <QString>

namespace zelvo {

/// What the window's search asks of the search across spaces. Both operations run off the GUI thread and answer
/// through their future.
class CrossSpaceSearching
{
public:
    virtual ~CrossSpaceSearching() = default;

    /// Whether the database may have changed since the last search, so that a shown result may be out of date. Cheap
    /// enough for every poll.
    virtual QFuture<bool> databaseHasChanged() = 0;
    /// The other spaces' hits for `query`, the files of the space `excluding` left out; the empty result for a query
    /// without words. Cancelling the future drops the search; a cancelled search never delivers a result. A failure
    /// to read the database is the future's exception.
    virtual QFuture<CrossSpaceSearchResult> search(const QString &query, const QString &excluding) = 0;
};

} // namespace zelvo
