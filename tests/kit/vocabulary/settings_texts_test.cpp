/*
 * Checks the settings texts as a table of keys with Chinese source texts, then as they appear
 * under chosen interface languages. The language tests first create a ScopedKitTexts, and the
 * lookups after it read the texts that object puts in force; where a test uses two, a block ends
 * the first before the second is made. Without catalogs a lookup falls back to its source text.
 * The version label is tested last, from hand-made bundle maps and from the running one.
 */
#include "kit/vocabulary/settings_localization.h"

#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <QSet>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Key = SettingsLocalization::Key;

TEST(SettingsTexts, TheTableHasEveryKeyOnceInOrder)
{
    const QList<Key> &keys = SettingsLocalization::allKeys();
    // The count and both ends are pinned, so adding a key or moving one to either end means
    // updating this test.
    ASSERT_EQ(keys.size(), 107);
    EXPECT_EQ(keys.first(), Key::launchSection);
    EXPECT_EQ(keys.last(), Key::retry);
    EXPECT_STREQ(SettingsLocalization::sourceText(Key::generalTab), "通用");
    EXPECT_STREQ(SettingsLocalization::sourceText(Key::aboutSection), "关于");
    EXPECT_STREQ(SettingsLocalization::sourceText(Key::startupMigrationFailure),
                 "数据库升级失败，Zelvo Rozidedor 未进入工作区。\n数据库：%@\n恢复点：%@\n原因：%@");
    // Only the two "AI" keys share a source text.
    QSet<QString> seen;
    // Gets a text at each sighting after the first, so a third key reading "AI" would put it in
    // twice and fail the comparison too.
    QStringList repeated;
    for (const Key key : keys) {
        const QString source = QString::fromUtf8(SettingsLocalization::sourceText(key));
        if (seen.contains(source))
            repeated.append(source);
        seen.insert(source);
    }
    EXPECT_EQ(repeated, QStringList{QStringLiteral("AI")});
}

TEST(SettingsTexts, WithoutCatalogsEveryTextIsItsSourceWithPlaceholdersFilled)
{
    // Kept in a named variable because a temporary would be destroyed at the end of the statement,
    // before the lookups run.
    const auto texts = test::ScopedKitTexts::withoutCatalogs();
    for (const Key key : SettingsLocalization::allKeys())
        EXPECT_EQ(SettingsLocalization::text(key), QString::fromUtf8(SettingsLocalization::sourceText(key)));
    // The second argument contains a placeholder itself. It comes out unchanged, which shows that
    // filled-in text is not searched for placeholders again.
    EXPECT_EQ(SettingsLocalization::format(Key::startupBackupFailure, {QStringLiteral("/d/z.sqlite"), QStringLiteral("%@ full")}),
              QStringLiteral("数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。\n数据库：/d/z.sqlite\n原因：%@ full"));
    // The number is written without a grouping separator: 1200, not 1,200.
    EXPECT_EQ(SettingsLocalization::format(Key::builtinAIQuotaRemaining, {qint64(1200)}),
              QStringLiteral("剩余 1200 credits"));
    EXPECT_EQ(SettingsLocalization::toolDockTab(), QStringLiteral("工具坞"));
}

TEST(SettingsTexts, EnglishAndChineseInterfaces)
{
    {
        const auto texts = test::ScopedKitTexts::english();
        EXPECT_EQ(SettingsLocalization::text(Key::generalTab), QStringLiteral("General"));
        EXPECT_EQ(SettingsLocalization::toolDockTab(), QStringLiteral("Tool Dock"));
        EXPECT_EQ(SettingsLocalization::format(Key::aboutVersionFormat, {QStringLiteral("1.4 (318)")}),
                  QStringLiteral("Version 1.4 (318)"));
        // Both "AI" keys always show the same translation.
        EXPECT_EQ(SettingsLocalization::text(Key::aiModelsTab), SettingsLocalization::text(Key::modelSettingsTitle));
        EXPECT_EQ(SettingsLocalization::Context::current().locale.language(), QLocale::English);
    }
    {
        const auto texts = test::ScopedKitTexts::chinese();
        EXPECT_EQ(SettingsLocalization::text(Key::generalTab), QStringLiteral("通用"));
        // The Linux display form of the file manager's name.
        EXPECT_EQ(SettingsLocalization::text(Key::shelfDragBehavior), QStringLiteral("拖到文件管理器时"));
    }
}

TEST(SettingsTexts, NoPreferredLocalizationFormatsUnderSimplifiedChinese)
{
    // The locale used for formatting comes from the fallback: with French preferred it is zh-Hans,
    // not fr-FR.
    const test::ScopedKitTexts texts({QStringLiteral("fr-FR")}, KitLocalization::degradedFallback());
    EXPECT_EQ(SettingsLocalization::Context::current().locale, QLocale(QStringLiteral("zh-Hans")));
}

TEST(SettingsTexts, AppVersion)
{
    {
        const auto texts = test::ScopedKitTexts::withoutCatalogs();
        const QString shortKey = QString::fromLatin1(SettingsLocalization::shortVersionKey);
        const QString buildKey = QString::fromLatin1(SettingsLocalization::buildKey);
        struct Case
        {
            QVariant shortVersion; // invalid: absent
            QVariant build;
            QString expected;
        };
        // A string short version is required, even an empty one; when it is absent or a number,
        // the build is ignored and the development text appears. The build joins in parentheses if
        // it is a non-empty string: "57" gives "2.0 (57)", while the integer 57 leaves "2.0".
        const Case cases[] = {
            {QStringLiteral("2.0"), QStringLiteral("57"), QStringLiteral("2.0 (57)")},
            {QStringLiteral("1.4"), QStringLiteral("318"), QStringLiteral("1.4 (318)")},
            {QStringLiteral("2.0"), QStringLiteral(""), QStringLiteral("2.0")},
            {QStringLiteral("2.0"), QVariant(), QStringLiteral("2.0")},
            {QStringLiteral("2.0"), 57, QStringLiteral("2.0")},
            {QVariant(), QStringLiteral("57"), QStringLiteral("开发版")},
            {2.0, QStringLiteral("57"), QStringLiteral("开发版")},
            {QStringLiteral(""), QStringLiteral("9"), QStringLiteral(" (9)")},
        };
        for (const Case &c : cases) {
            QVariantMap bundle;
            if (c.shortVersion.isValid())
                bundle.insert(shortKey, c.shortVersion);
            if (c.build.isValid())
                bundle.insert(buildKey, c.build);
            EXPECT_EQ(SettingsLocalization::appVersion(bundle), c.expected)
                << c.shortVersion.toString().toStdString() << " / " << c.build.toString().toStdString();
        }
    }
    const auto english = test::ScopedKitTexts::english();
    EXPECT_EQ(SettingsLocalization::appVersion({}), QStringLiteral("Development build"));
}

TEST(SettingsTexts, TheRunningBundleHasAStringVersion)
{
    const QVariantMap bundle = SettingsLocalization::runningBundle();
    // The type is checked separately because appVersion also returns a non-empty text for a
    // missing version, so the check below would pass without one.
    EXPECT_EQ(bundle.value(QString::fromLatin1(SettingsLocalization::shortVersionKey)).metaType().id(),
              QMetaType::QString);
    EXPECT_FALSE(SettingsLocalization::appVersion(bundle).isEmpty());
}

} // namespace
} // namespace zelvo
