/*
 * Checks that LegacyDefaultsMigration copies preferences from the legacy domain into a target
 * once, without overwriting what the target already has. The fixture works in a temporary home,
 * where writeLegacy fills the legacy file before migrateIfNeeded is called. A flag stored in the
 * target marks the work as done and stops later runs from copying.
 */
#include "kit/base/preferences.h"
#include "kit/database/legacy_defaults_migration.h"

#include "tests/support/scoped_environment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class LegacyDefaults : public ::testing::Test
{
protected:
    // Adds to the legacy file and clears nothing, so keys of an earlier call are still there after
    // a second one.
    void writeLegacy(const QVariantMap &values)
    {
        Preferences legacy(Preferences::domainFilePath(QString::fromLatin1(LegacyDefaultsMigration::kLegacyDomain)));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            legacy.setValue(it.key(), it.value());
        // The values must reach the file, since the migration is given the domain's name and not
        // this object.
        legacy.sync();
    }

    // Declared first because members are built in this order, and the path of m_target is taken
    // from this home.
    test::TemporaryHome m_home;
    Preferences m_target{QDir(m_home.home()).filePath(QStringLiteral("target.conf"))};
    const QString m_domain = QString::fromLatin1(LegacyDefaultsMigration::kLegacyDomain);
};

TEST_F(LegacyDefaults, CopiesMissingKeysOnceAndKeepsCurrentValues)
{
    // One key that the target also has, and two that it lacks, with a number and a boolean among
    // them.
    writeLegacy({{QStringLiteral("ui.language"), QStringLiteral("en")},
                 {QStringLiteral("ui.zoom"), 2},
                 {QStringLiteral("telemetry/enabled"), false}});
    m_target.setValue(QStringLiteral("ui.language"), QStringLiteral("zh-Hans"));

    LegacyDefaultsMigration::migrateIfNeeded(m_domain, m_target);

    EXPECT_EQ(m_target.stringValue(QStringLiteral("ui.language")), QStringLiteral("zh-Hans"));
    EXPECT_EQ(m_target.value(QStringLiteral("ui.zoom")).toInt(), 2);
    // The fallback is true, so false can only be the copied value.
    EXPECT_FALSE(m_target.boolValue(QStringLiteral("telemetry/enabled"), true));
    EXPECT_TRUE(m_target.boolValue(QStringLiteral("migration.legacyDefaultsDone"), false));

    // Once done, later changes of the legacy domain and removed keys stay as they are.
    writeLegacy({{QStringLiteral("ui.theme"), QStringLiteral("dark")}});
    // The legacy file still holds ui.zoom = 2, so a second copy would bring the key back.
    m_target.remove(QStringLiteral("ui.zoom"));
    LegacyDefaultsMigration::migrateIfNeeded(m_domain, m_target);
    EXPECT_FALSE(m_target.contains(QStringLiteral("ui.theme")));
    EXPECT_FALSE(m_target.contains(QStringLiteral("ui.zoom")));
}

TEST_F(LegacyDefaults, WithoutALegacyDomainOnlyTheFlagIsSet)
{
    LegacyDefaultsMigration::migrateIfNeeded(m_domain, m_target);
    // The whole key list is compared, so a stray key would fail the test as well as a missing
    // flag.
    EXPECT_EQ(m_target.keys(), QStringList{QStringLiteral("migration.legacyDefaultsDone")});
    EXPECT_TRUE(m_target.boolValue(QStringLiteral("migration.legacyDefaultsDone"), false));
}

} // namespace
} // namespace zelvo
