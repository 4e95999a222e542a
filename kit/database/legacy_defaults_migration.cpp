#include "kit/database/legacy_defaults_migration.h"

#include "kit/base/preferences.h"

#include <QString>

namespace zelvo::LegacyDefaultsMigration {

void migrateIfNeeded(const QString &legacyDomain, Preferences &into)
{
    const QString doneKey = QString::fromLatin1(kDoneKey);
    if (into.boolValue(doneKey, false))
        return;
    if (const auto legacy = Preferences::persistentDomain(legacyDomain)) {
        for (auto it = legacy->cbegin(); it != legacy->cend(); ++it) {
            // A value the user already has in the current store wins over the old one.
            if (!into.contains(it.key()))
                into.setValue(it.key(), it.value());
        }
    }
    // The store writes the copied values on its own writer, so the launch does not wait for the disk here.
    into.setValue(doneKey, true);
}

} // namespace zelvo::LegacyDefaultsMigration
