#pragma once

#include "app/shelf/shelf_row.h"

#include <QList>
#include <QSet>
#include <QString>

#include <vector>

namespace zelvo {

/// How the shelf's entries become the panel's rows.
namespace ShelfRowPolicy {

/// One pass in shelf order. An entry with both a group token and a group name opens a run: the longest sequence of
/// consecutive entries with that token and some group name. A run gives a header (the first entry's name, the run's
/// item ids) followed by its item rows, even a run of one; every other entry is a plain item row. The same token
/// after an ungrouped item starts a new run with its own header.
QList<ShelfRow> rows(const std::vector<ShelfStore::Entry> &entries);

/// The ids of every item that sits under a header.
QSet<QString> groupedMemberIDs(const QList<ShelfRow> &rows);

} // namespace ShelfRowPolicy

} // namespace zelvo
