#pragma once

#include "kit/database/database_migrator.h"

namespace zelvo::DatabaseManager {

/// A new migrator holding the 41 schema migrations "v1" … "v41" in their order. Built afresh on every call.
DatabaseMigrator migrator();

/// Writes the schema that `migrator()` leaves with every migration applied, migration records included, into a
/// database that holds nothing yet, in one transaction. Returns false, writing nothing, when the database holds any
/// table, index or view: such a database is the migrator's to bring forward.
bool createCurrentSchema(DatabaseQueue &queue);

} // namespace zelvo::DatabaseManager
