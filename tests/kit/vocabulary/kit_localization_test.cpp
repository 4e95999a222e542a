/*
 * Checks how a user's UI languages become a catalog and then a text. The tests begin with matching
 * language tags against lists of catalogs, go on to finding a catalog folder along search roots,
 * and end with lookups through the process-wide languages and bundle, including runs in child
 * processes with chosen environment variables. Languages and bundle are shared by the whole
 * process, so a test that swaps either has to put it back, through ScopedKitTexts or by hand, or
 * the tests after it would run under its settings.
 */
#include "kit/vocabulary/app_feed_language.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"
#include "kit/vocabulary/kit_text_context.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/child_test_process.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::ScopedKitTexts;

// Pairs a language tag with the localization it must select. An empty optional means that the tag
// selects none: the fallback to Chinese belongs to the matching of whole lists, not of single
// tags.
struct LanguageCase
{
    const char *uiLanguage;
    std::optional<const char *> localization;
};

TEST(KitLocalizationMatching, OneUiLanguageSelectsAShippedLocalization)
{
    // An explicit script outweighs the region: zh-Hans-HK selects Simplified Chinese, zh-Hant-CN
    // selects nothing. Without a script the region decides, so zh-SG matches while zh-TW, zh_HK
    // and zh-MO do not. Underscores, letter case and a suffix such as .UTF-8 make no difference.
    // The language part must match whole, so eng is not taken for en.
    const LanguageCase cases[] = {
        {"zh-Hans", "zh-Hans"},     {"zh-Hans-CN", "zh-Hans"}, {"zh-CN", "zh-Hans"},       {"zh", "zh-Hans"},
        {"zh_CN", "zh-Hans"},       {"zh_CN.UTF-8", "zh-Hans"}, {"zh-SG", "zh-Hans"},      {"ZH-hans-cn", "zh-Hans"},
        {"zh-Hans-HK", "zh-Hans"},  {"zh-Hant", std::nullopt}, {"zh-Hant-CN", std::nullopt}, {"zh-TW", std::nullopt},
        {"zh_HK", std::nullopt},    {"zh-MO", std::nullopt},   {"en", "en"},               {"en-US", "en"},
        {"en_GB.UTF-8", "en"},      {"en-Latn-US", "en"},      {"ja-JP", std::nullopt},    {"C", std::nullopt},
        {"", std::nullopt},         {"eng", std::nullopt},     {"fr_FR@euro", std::nullopt},
    };
    for (const auto &c : cases) {
        const auto actual = KitLocalization::localizationForLanguage(QString::fromUtf8(c.uiLanguage));
        if (c.localization)
            EXPECT_EQ(actual, std::optional<QString>(QString::fromUtf8(*c.localization))) << c.uiLanguage;
        else
            EXPECT_EQ(actual, std::nullopt) << c.uiLanguage;
    }
}

TEST(KitLocalizationMatching, UiLanguageListsGiveTheBundlesOrder)
{
    // Results follow the order of the user's languages, not of this list: zh-Hans-CN before en-US
    // gives zh-Hans, en, although en stands first here.
    const QStringList shipped{QStringLiteral("en"), QStringLiteral("zh-Hans")};
    struct Case
    {
        QStringList uiLanguages;
        QStringList available;
        QStringList expected;
    };
    // Languages that select the same catalog yield it once, as en-US, en-GB, en show. A language
    // without a catalog is passed over, so ja-JP, en-US gives just en. Catalog names come back
    // spelled as in the available list, hence zh-hans in lower case below.
    const Case cases[] = {
        // What LANGUAGE=en and LANGUAGE=zh_CN give Qt.
        {{"en"}, shipped, {"en"}},
        {{"zh-CN"}, shipped, {"zh-Hans"}},
        {{"en-GB", "zh-Hans"}, shipped, {"en", "zh-Hans"}},
        {{"zh-Hans-CN", "en-US"}, shipped, {"zh-Hans", "en"}},
        {{"ja-JP", "en-US"}, shipped, {"en"}},
        {{"zh-TW", "en"}, shipped, {"en"}},
        {{"en-US", "en-GB", "en"}, shipped, {"en"}},
        // Nothing matches: the Chinese source language.
        {{"ja-JP"}, shipped, {"zh-Hans"}},
        {{"zh-Hant-TW"}, shipped, {"zh-Hans"}},
        {{}, shipped, {"zh-Hans"}},
        {{"C"}, shipped, {"zh-Hans"}},
        // A bundle of one catalog answers with it; a bundle without any answers nothing.
        {{"ja-JP"}, {"en"}, {"en"}},
        {{"en"}, {"zh-hans"}, {"zh-hans"}},
        {{"en", "zh-Hans"}, {}, {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KitLocalization::preferredLocalizations(c.uiLanguages, c.available), c.expected)
            << c.uiLanguages.join(u',').toStdString() << " / " << c.available.join(u',').toStdString();
    }
}

TEST(KitLocalizationMatching, AppFeedLanguageKey)
{
    struct Case
    {
        QStringList preferred;
        const char *expected;
    };
    // The first entry alone decides: ja before zh-Hans gives en, not zh. Unlike catalog matching,
    // this counts zh-Hant as Chinese, and an empty list gives zh too.
    const Case cases[] = {
        {{}, "zh"},
        {{"zh-Hans"}, "zh"},
        {{"zh-Hant"}, "zh"},
        {{"en-GB", "zh-Hans"}, "en"},
        {{"en"}, "en"},
        {{"ja", "zh-Hans"}, "en"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppFeedLanguage::key(c.preferred), QString::fromLatin1(c.expected)) << c.preferred.join(u',').toStdString();
}

TEST(KitLocalizationBundle, TheEmbeddedCatalogsAreFound)
{
    EXPECT_TRUE(KitLocalization::bundleIsReachable(KitLocalization::defaultSearchRoots()));
    const auto bundle = KitLocalization::bundle();
    // The canonical bundle checked next is a narrower view than this one: it lists Chinese alone
    // even though English is shipped as well.
    EXPECT_EQ(bundle->localizations(), (QStringList{QStringLiteral("en"), QStringLiteral("zh-Hans")}));
    EXPECT_EQ(KitLocalization::canonicalZhHans()->localizations(), QStringList{QStringLiteral("zh-Hans")});
}

TEST(KitLocalizationBundle, SearchRootsAreWalkedInOrderAndAbsentOnesSkipped)
{
    test::TempDir empty;
    test::TempDir holder;
    // A search root is the parent of the catalog folder, so the catalogs must lie in a subfolder
    // with exactly this name to be found.
    const QString folder = QDir(holder.path()).filePath(KitLocalization::bundleFolderName());
    ASSERT_TRUE(QDir().mkpath(folder));
    // One catalog is copied on purpose: a bundle that lists just en cannot be mistaken for the
    // embedded one, which lists two localizations.
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/zelvo/kit-texts/kit_en.qm"), QDir(folder).filePath(QStringLiteral("kit_en.qm"))));

    // A root that has no value and an existing directory without the catalog folder are both
    // passed over rather than treated as errors.
    EXPECT_FALSE(KitLocalization::bundleIsReachable({std::nullopt, empty.path()}));
    EXPECT_FALSE(KitLocalization::bundleIsReachable({}));
    // Found through the second root, as when the catalogs sit beside the code rather than inside it.
    const QList<std::optional<QString>> roots{std::nullopt, empty.path(), holder.path()};
    EXPECT_TRUE(KitLocalization::bundleIsReachable(roots));
    const auto bundle = KitLocalization::resolveBundle(roots);
    EXPECT_EQ(bundle->folder(), folder);
    EXPECT_EQ(bundle->localizations(), QStringList{QStringLiteral("en")});

    // This compares pointers, so a failed search must hand out the shared fallback object itself,
    // not another bundle that happens to be empty. Other tests rely on that identity to recognise
    // the fallback.
    EXPECT_EQ(KitLocalization::resolveBundle({empty.path()}), KitLocalization::degradedFallback());
}

TEST(KitLocalizationBundle, CanonicalChineseCatalogMatchesRegardlessOfLetterCase)
{
    test::TempDir dir;
    // Only the file name changes case, the catalog's content stays the same, so a failure here
    // points at name matching.
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/zelvo/kit-texts/kit_zh-Hans.qm"),
                            QDir(dir.path()).filePath(QStringLiteral("kit_ZH-HANS.qm"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/zelvo/kit-texts/kit_en.qm"), QDir(dir.path()).filePath(QStringLiteral("kit_en.qm"))));
    // Declared after the directory, so it is destroyed first: the previous bundle is back in place
    // before the directory object goes away.
    ScopedKitTexts texts({QStringLiteral("en")}, KitTextBundle::open(dir.path()));

    const auto canonical = KitLocalization::canonicalZhHans();
    ASSERT_NE(canonical, KitLocalization::degradedFallback());
    // The localization keeps the spelling of the file name; matching ignores case but does not
    // normalise the name.
    EXPECT_EQ(canonical->localizations(), QStringList{QStringLiteral("ZH-HANS")});
    // The canonical context looks up Chinese whatever the UI languages say.
    EXPECT_EQ(KitTextContext::canonicalZhHans().text("文件已在废纸篓，无法重命名"), QStringLiteral("文件已在回收站，无法重命名"));
    // The key and the Chinese catalog use different words for the bin. That is why the check above
    // proves that the catalog was read: a lookup that fell back to the key would show the key's
    // word.
    EXPECT_EQ(KitTextContext::current().text("文件已在废纸篓，无法重命名"),
              QStringLiteral("The file is in the Trash and can't be renamed"));
}

TEST(KitLocalizationBundle, WithoutChineseCatalogTheCanonicalBundleIsTheFallback)
{
    test::TempDir dir;
    ASSERT_TRUE(QFile::copy(QStringLiteral(":/zelvo/kit-texts/kit_en.qm"), QDir(dir.path()).filePath(QStringLiteral("kit_en.qm"))));
    // With English as both the UI language and the sole catalog, an English answer from the
    // canonical context would reveal that it follows the user's settings.
    ScopedKitTexts texts({QStringLiteral("en")}, KitTextBundle::open(dir.path()));

    EXPECT_EQ(KitLocalization::canonicalZhHans(), KitLocalization::degradedFallback());
    // The fallback has no catalogs, so the Chinese key itself serves as the format, and its
    // placeholder is still filled with 6.
    EXPECT_EQ(KitTextContext::canonicalZhHans().format("最多同时对比 %lld 项", {qint64(6)}), QStringLiteral("最多同时对比 6 项"));
}

TEST(KitLocalizationBundle, ContextLocaleFollowsTheFirstPreferredLocalization)
{
    {
        // ScopedKitTexts cannot be copied, so the factory's result is built directly in this
        // variable and restores the settings once, at the end of the block. The separate blocks
        // keep the three setups from nesting.
        auto texts = ScopedKitTexts::english();
        EXPECT_EQ(KitTextContext::current().locale.language(), QLocale::English);
        EXPECT_EQ(KitLocalization::currentLocalization(), QStringLiteral("en"));
    }
    {
        auto texts = ScopedKitTexts::chinese();
        EXPECT_EQ(KitTextContext::current().locale.language(), QLocale::Chinese);
        // Language alone would not tell Simplified from Traditional Chinese, so the script is
        // checked too.
        EXPECT_EQ(KitTextContext::current().locale.script(), QLocale::SimplifiedChineseScript);
    }
    {
        // A bundle without localizations: the context is Chinese even for an English user.
        auto texts = ScopedKitTexts::withoutCatalogs();
        // The two queries differ here: the list of matched localizations is empty, while the
        // current localization still names Chinese, the language of the keys.
        EXPECT_TRUE(KitLocalization::preferredLocalizations().isEmpty());
        EXPECT_EQ(KitLocalization::currentLocalization(), QStringLiteral("zh-Hans"));
        EXPECT_EQ(KitTextContext::current().locale.language(), QLocale::Chinese);
    }
}

TEST(KitLocalizationLookup, FixedAndPluralTextsInBothLanguagesAndWithoutCatalogs)
{
    struct Case
    {
        QStringList ui;
        // Null keeps the bundle already installed, since ScopedKitTexts swaps the bundle only when
        // it is given one.
        std::shared_ptr<const KitTextBundle> bundle;
        const char *fixed;
        const char *one;
        const char *six;
    };
    const Case cases[] = {
        {{"en-US"}, nullptr, "The canvas isn't ready yet. Please try again in a moment.",
         "You can compare at most 1 item at a time", "You can compare at most 6 items at a time"},
        {{"zh-CN"}, nullptr, "画布还没准备好，请稍后再试", "最多同时对比 1 项", "最多同时对比 6 项"},
        {{"en-US"}, KitLocalization::degradedFallback(), "画布还没准备好，请稍后再试", "最多同时对比 1 项",
         "最多同时对比 6 项"},
    };
    for (const auto &c : cases) {
        // Built anew in each iteration, so one case's languages and bundle are restored before the
        // next case sets its own.
        ScopedKitTexts texts(c.ui, c.bundle);
        EXPECT_EQ(KitLocalization::text("画布还没准备好，请稍后再试"), QString::fromUtf8(c.fixed));
        // One and six take different English forms, item and items, so this pair shows that the
        // count picks the plural form. In Chinese the wording is the same for both.
        EXPECT_EQ(CanvasFeedbackLocalization::compareLimit(1), QString::fromUtf8(c.one));
        EXPECT_EQ(CanvasFeedbackLocalization::compareLimit(6), QString::fromUtf8(c.six));
    }
}

TEST(KitLocalizationLookup, KeptLanguagesFollowEachChange)
{
    // The languages and their matched catalog are kept between lookups: each change of either is seen at once.
    const char *key = "画布还没准备好，请稍后再试";
    const QString english = QStringLiteral("The canvas isn't ready yet. Please try again in a moment.");
    const QString chinese = QString::fromUtf8(key);
    auto texts = ScopedKitTexts::english();
    EXPECT_EQ(KitLocalization::text(key), english);
    // The repeated lookup runs with the languages already kept from the first one and must give
    // the same text.
    EXPECT_EQ(KitLocalization::text(key), english);
    // The generation is compared for inequality alone, so the test does not depend on how the
    // number advances.
    const quint64 before = KitLocalization::languageGeneration();
    KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-CN")});
    EXPECT_NE(KitLocalization::languageGeneration(), before);
    EXPECT_EQ(KitLocalization::text(key), chinese);
    EXPECT_EQ(KitLocalization::currentLocalization(), QStringLiteral("zh-Hans"));
    KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en-GB"), QStringLiteral("zh-CN")});
    // Both languages have a catalog now, and the text comes from the first in the user's order.
    EXPECT_EQ(KitLocalization::text(key), english);
    EXPECT_EQ(KitLocalization::preferredLocalizations(), (QStringList{QStringLiteral("en"), QStringLiteral("zh-Hans")}));

    // Another bundle: the one kept for the old bundle is not used.
    const auto previous = KitLocalization::replaceBundleForTesting(KitLocalization::degradedFallback());
    // The languages still begin with en-GB; the text turns Chinese because the new bundle has no
    // catalogs and the key shows through.
    EXPECT_EQ(KitLocalization::text(key), chinese);
    EXPECT_TRUE(KitLocalization::preferredLocalizations().isEmpty());
    // Needed by hand: the scoped object above was created without a bundle, so its destructor
    // restores the languages only.
    KitLocalization::replaceBundleForTesting(previous);
    EXPECT_EQ(KitLocalization::text(key), english);
}

// More sets of catalogs than are kept at once: each still answers for itself, the forgotten ones matched anew.
TEST(KitLocalizationLookup, MoreSetsOfCatalogsThanAreKeptEachAnswerForThemselves)
{
    // The same list is installed as the override and passed explicitly below, so that both ways of
    // matching start from equal input.
    const QStringList ui{QStringLiteral("fr-FR"), QStringLiteral("en-US")};
    KitLocalization::replaceUiLanguagesForTesting(ui);
    const QList<QStringList> sets{{QStringLiteral("en")},
                                  {QStringLiteral("fr")},
                                  {QStringLiteral("en"), QStringLiteral("fr")},
                                  {QStringLiteral("de")},
                                  {QStringLiteral("zh-Hans"), QStringLiteral("de")},
                                  {QStringLiteral("fr"), QStringLiteral("zh-Hans")}};
    // Later rounds come back to sets that the others may have pushed out in the meantime, so both
    // kept and forgotten answers are exercised.
    for (int round = 0; round < 3; ++round) {
        for (const QStringList &available : sets) {
            SCOPED_TRACE(available.join(u',').toStdString());
            // The overload that takes its languages as an argument supplies the expected value, so
            // the kept result is compared with a direct match of the same input.
            EXPECT_EQ(KitLocalization::preferredLocalizationsAmong(available),
                      KitLocalization::preferredLocalizations(ui, available));
        }
    }
    // Removes the override altogether instead of restoring an earlier one, so lookups go back to
    // the system's languages.
    KitLocalization::replaceUiLanguagesForTesting(std::nullopt);
}

TEST(KitLocalizationLookup, CatalogsOutsideTheBundleAreMatchedAgainAfterEachChange)
{
    // Sets of catalogs kept side by side answer each for itself, and each change of the languages is seen at once.
    const QStringList both{QStringLiteral("en"), QStringLiteral("zh-Hans")};
    const QStringList chineseOnly{QStringLiteral("zh-Hans")};
    const QList<QStringList> languages{{QStringLiteral("en-US")},
                                       {QStringLiteral("zh-CN")},
                                       {QStringLiteral("fr-FR")},
                                       {QStringLiteral("en-GB"), QStringLiteral("zh-CN")}};
    // Remembers the languages in force before the test. The overrides set in the loop can
    // therefore discard their return values: the destructor puts the first state back.
    auto texts = ScopedKitTexts::english();
    for (const QStringList &ui : languages) {
        SCOPED_TRACE(ui.join(u',').toStdString());
        KitLocalization::replaceUiLanguagesForTesting(ui);
        // The first round follows a change of languages and must not reuse the old match; the
        // second repeats the same questions with nothing changed.
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(KitLocalization::preferredLocalizationsAmong(both),
                      KitLocalization::preferredLocalizations(ui, both));
            // Holds for all four language lists: zh-CN matches the Chinese catalog directly, and
            // en-US or fr-FR end at it because nothing else is on offer.
            EXPECT_EQ(KitLocalization::preferredLocalizationsAmong(chineseOnly), chineseOnly);
            EXPECT_TRUE(KitLocalization::preferredLocalizationsAmong({}).isEmpty());
        }
    }
    const QStringList english{QStringLiteral("en")};
    KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en-US")});
    EXPECT_EQ(KitLocalization::preferredLocalizationsAmong(both), english);
    // The kit bundle going does not touch what other catalogs match.
    const auto previous = KitLocalization::replaceBundleForTesting(KitLocalization::degradedFallback());
    EXPECT_EQ(KitLocalization::preferredLocalizationsAmong(both), english);
    // The scoped object did not swap the bundle, so it would not bring this one back.
    KitLocalization::replaceBundleForTesting(previous);
}

TEST(KitLocalizationLookup, WithoutOverrideTheSystemsLanguagesAreReadAgainWhenTheyChange)
{
    // An empty optional removes the override. The return value is the override that was in force,
    // itself empty if there was none, so handing it back at the end restores either state.
    const std::optional<QStringList> previous = KitLocalization::replaceUiLanguagesForTesting(std::nullopt);
    EXPECT_EQ(KitLocalization::uiLanguages(), QLocale::system().uiLanguages());
    const quint64 before = KitLocalization::languageGeneration();
    // The system's languages have not really changed here. The notification alone must move the
    // generation on, and reading them again gives the same list.
    KitLocalization::systemLanguagesChanged();
    EXPECT_NE(KitLocalization::languageGeneration(), before);
    EXPECT_EQ(KitLocalization::uiLanguages(), QLocale::system().uiLanguages());
    // An override set afterwards wins over the languages read from the system.
    KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en-US")});
    EXPECT_EQ(KitLocalization::uiLanguages(), QStringList{QStringLiteral("en-US")});
    EXPECT_EQ(KitLocalization::currentLocalization(), QStringLiteral("en"));
    KitLocalization::replaceUiLanguagesForTesting(previous);
}

TEST(KitLocalizationLookup, UnknownKeysShowThemselvesWithArgumentsFilled)
{
    auto texts = ScopedKitTexts::english();
    EXPECT_EQ(KitLocalization::text("没有这条文本"), QStringLiteral("没有这条文本"));
    // A missing key acts as its own format: 3 and A fill the two placeholders in order.
    EXPECT_EQ(KitLocalization::format("没有这条文本 %lld「%@」", {qint64(3), QStringLiteral("A")}),
              QStringLiteral("没有这条文本 3「A」"));
    // The count 2 is passed apart from the arguments: the first chooses the plural form, the list
    // fills the placeholder. Without an entry there is no form to choose, and the key is used.
    EXPECT_EQ(KitLocalization::formatPlural("没有这条文本 %lld", 2, {qint64(2)}), QStringLiteral("没有这条文本 2"));
}

// Run by the next test in child processes (hence disabled): prints what the process-wide lookup gives under the
// environment the child was started with.
TEST(KitLocalizationChildProcess, DISABLED_PrintTexts)
{
    // The marker and the closing bracket let the parent cut this line out of whatever else the
    // test runner prints.
    const QByteArray line = "KIT_TEXT[" + CanvasFeedbackLocalization::compareLimit(6).toUtf8() + "|"
                            + CanvasFeedbackLocalization::renameInTrash().toUtf8() + "]\n";
    // Writes the UTF-8 bytes as they are, so the locale under test affects which text is chosen
    // but not how it is encoded.
    fputs(line.constData(), stdout);
    fflush(stdout);
}

TEST(KitLocalizationProcess, LanguageEnvironmentSelectsTheCatalog)
{
    // An empty language stands for a LANGUAGE variable that is absent, not one set to an empty
    // value.
    struct Case
    {
        QByteArray language;
        QByteArray lang;
        const char *expected;
    };
    // The first two cases show LANGUAGE deciding while LANG names no language; the next two leave
    // the choice to LANG. Japanese has no catalog and ends at Chinese.
    const Case cases[] = {
        {"en", "C.UTF-8", "KIT_TEXT[You can compare at most 6 items at a time|The file is in the Trash and can't be renamed]"},
        {"zh_CN", "C.UTF-8", "KIT_TEXT[最多同时对比 6 项|文件已在回收站，无法重命名]"},
        {"", "en_US.UTF-8", "KIT_TEXT[You can compare at most 6 items at a time|The file is in the Trash and can't be renamed]"},
        {"", "zh_CN.UTF-8", "KIT_TEXT[最多同时对比 6 项|文件已在回收站，无法重命名]"},
        {"ja_JP", "ja_JP.UTF-8", "KIT_TEXT[最多同时对比 6 项|文件已在回收站，无法重命名]"},
    };
    for (const auto &c : cases) {
        // Starting from the parent's environment keeps what the child needs to run; only the
        // language variables are changed.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // LC_ALL and LC_MESSAGES take precedence over LANG, so a value inherited from the
        // developer's shell would override the case being tested.
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        if (c.language.isEmpty())
            env.remove(QStringLiteral("LANGUAGE"));
        else
            env.insert(QStringLiteral("LANGUAGE"), QString::fromLatin1(c.language));
        QProcess child;
        test::startTestInChild(child, QStringLiteral("KitLocalizationChildProcess.DISABLED_PrintTexts"), env);
        // An ASSERT leaves the whole test, so a child that hangs or fails also ends the remaining
        // cases.
        ASSERT_TRUE(child.waitForFinished(60000)) << c.language.constData();
        ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const qsizetype start = output.indexOf(QStringLiteral("KIT_TEXT["));
        // Must hold before slicing, since a start of -1 is not a valid position.
        ASSERT_GE(start, 0) << output.toStdString();
        const qsizetype end = output.indexOf(u']', start);
        // The + 1 includes the closing bracket. The texts contain no bracket of their own, so the
        // first one after the marker ends the line.
        EXPECT_EQ(output.sliced(start, end - start + 1), QString::fromUtf8(c.expected))
            << "LANGUAGE=" << c.language.constData() << " LANG=" << c.lang.constData();
    }
}

} // namespace
} // namespace zelvo
