#pragma once

class QString;

namespace zelvo {
class Preferences;
} // namespace zelvo

namespace zelvo::LegacyDefaultsMigration {

/// The preference domain of earlier builds.
inline constexpr const char *kLegacyDomain = "dev.marrowick.quillmate";
/// True once the legacy preferences have been copied.
inline constexpr const char *kDoneKey = "migration.legacyDefaultsDone";

/// Copies, once per target store, the values of the named legacy domain that the target does not have yet.
/// Never fails.
void migrateIfNeeded(const QString &legacyDomain, Preferences &into);

} // namespace zelvo::LegacyDefaultsMigration
