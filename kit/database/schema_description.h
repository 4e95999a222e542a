#pragma once

class QString;

namespace zelvo {

class Database;

/// A stable, line-based text of a database's schema, for comparing schemas in tests and reviews: every table sorted
/// by name with its columns in physical order (declared type, NOT NULL, default, primary-key position), its foreign
/// keys with their actions and its UNIQUE constraints, then the statement of every explicitly created index, sorted
/// by name. Triggers and views, if any, are listed by name.
QString describeSchema(Database &db);

} // namespace zelvo
