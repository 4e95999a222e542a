#pragma once

#include "app/shelf/shelf_put_back_policy.h"
#include "kit/shelf/shelf_store.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace zelvo {

class DatabaseQueue;

/// The put-back menu state of every entry, with all destinations read in one transaction. A failed read is logged
/// and hides put back for every entry. Reads the database: call it off the GUI thread.
QHash<QString, ShelfPutBackPolicy::MenuState> readShelfPutBackStates(const std::shared_ptr<DatabaseQueue> &db,
                                                                     const std::vector<ShelfStore::Entry> &entries);

} // namespace zelvo
