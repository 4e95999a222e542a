#pragma once

#include "kit/database/database_migrator.h"

namespace zelvo::DatabaseManager {

/// A new migrator holding the 41 schema migrations "v1" … "v41" in their order. Built afresh on every call.
DatabaseMigrator migrator();

} // namespace zelvo::DatabaseManager
