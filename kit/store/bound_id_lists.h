#pragma once

#include <QStringList>

#include <algorithm>

namespace zelvo::bound_id_lists {

/// How many identifiers one "IN (?, …)" list binds: well below SQLite's limit on bound parameters (32766), so that an
/// id list of any length reads in a few statements instead of failing.
inline constexpr qsizetype kMaxBoundIds = 10000;

/// Calls `body` with consecutive slices of `ids` of at most `kMaxBoundIds` each, in order; never with an empty slice.
template<typename Body>
void forEachSlice(const QStringList &ids, Body &&body)
{
    for (qsizetype start = 0; start < ids.size(); start += kMaxBoundIds)
        body(ids.mid(start, std::min(kMaxBoundIds, ids.size() - start)));
}

} // namespace zelvo::bound_id_lists
