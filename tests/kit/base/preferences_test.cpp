#include "kit/base/preferences.h"

#include "tests/support/scoped_environment.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(Preferences, ValuesSurviveAReopenOfTheSameFile)
{
    test::TempDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.conf"));
    {
        Preferences prefs(file);
        prefs.setValue(QStringLiteral("general.shelfEnabled"), true);
        prefs.setValue(QStringLiteral("ai.text.model"), QStringLiteral("模型-1"));
        prefs.setValue(QStringLiteral("general.shelfPanelAnchor"), QStringLiteral(R"({"x":1,"y":2})"));
        prefs.sync();
    }
    Preferences reopened(file);
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("general.shelfEnabled"), false));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("ai.text.model")), QStringLiteral("模型-1"));
    EXPECT_EQ(reopened.stringValue(QStringLiteral("general.shelfPanelAnchor")), QStringLiteral(R"({"x":1,"y":2})"));
}

TEST(Preferences, DefaultsApplyOnlyToAbsentKeys)
{
    test::TempDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("p.conf")));
    struct Case
    {
        const char *key;
        std::optional<bool> stored;
        bool defaultValue;
        bool expected;
    };
    const Case cases[] = {
        {"absent.true", std::nullopt, true, true},
        {"absent.false", std::nullopt, false, false},
        {"stored.false", false, true, false},
        {"stored.true", true, false, true},
    };
    for (const Case &c : cases) {
        if (c.stored)
            prefs.setValue(QString::fromLatin1(c.key), *c.stored);
        EXPECT_EQ(prefs.boolValue(QString::fromLatin1(c.key), c.defaultValue), c.expected) << c.key;
    }
    prefs.remove(QStringLiteral("stored.false"));
    EXPECT_FALSE(prefs.contains(QStringLiteral("stored.false")));
    EXPECT_TRUE(prefs.boolValue(QStringLiteral("stored.false"), true));
}

TEST(Preferences, StandardStoreLivesInTheTemporaryConfigFolder)
{
    test::TemporaryHome home;
    Preferences &prefs = Preferences::standard();
    EXPECT_EQ(prefs.filePath(), home.configHome() + QStringLiteral("/ai.zelvo.app.conf"));
    prefs.setValue(QStringLiteral("lastOpenedWorkspaceId"), QStringLiteral("ABC"));
    prefs.sync();
    EXPECT_TRUE(QFileInfo::exists(prefs.filePath()));
}

TEST(Preferences, PersistentDomainReadsAnotherStoreOrNothing)
{
    test::TemporaryHome home;
    EXPECT_FALSE(Preferences::persistentDomain(QStringLiteral("dev.example.legacy")).has_value());
    {
        Preferences legacy(Preferences::domainFilePath(QStringLiteral("dev.example.legacy")));
        legacy.setValue(QStringLiteral("general.shelfEnabled"), true);
        legacy.setValue(QStringLiteral("ai.text.model"), QStringLiteral("m"));
    }
    const auto values = Preferences::persistentDomain(QStringLiteral("dev.example.legacy"));
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->size(), 2);
    EXPECT_EQ(values->value(QStringLiteral("ai.text.model")).toString(), QStringLiteral("m"));
}

} // namespace
} // namespace zelvo
