// The dock's 19 texts through the catalogs: their Chinese sources when no catalog has them, the English and the
// Chinese display forms, and placeholders filled positionally.

#include "app/dock/app_dock_localization.h"

#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using DockText = AppDockLocalization::Key;

/// `english`: without a count, entries with plural forms show their first (singular) form.
struct DockTextCase
{
    DockText key;
    // Held as UTF-8 bytes: sourceText() is compared with it as a C string, while the display texts
    // are QStrings and need QString::fromUtf8 first.
    const char *source;
    const char *english;
};

// The rows stand in the order of AppDockLocalization::allKeys(), because the first test pairs the
// two lists by index. A new key needs its row at the same position, not at the end.
const DockTextCase dockTextCases[] = {
    {DockText::toolDock, "工具坞", "Tool Dock"},
    {DockText::pinToToolDock, "固定到工具坞", "Pin to Tool Dock"},
    {DockText::removeFromToolDock, "从工具坞移除", "Remove from Tool Dock"},
    {DockText::unavailableApplication, "%@（未安装）", "%@ (Not Installed)"},
    {DockText::applicationHelp, "拖文件到 %@ 打开；点击可激活（%lld 个文件）",
     "Drop files on %@ to open them; click to activate (%lld file)"},
    {DockText::applicationHelpWithoutFiles, "拖文件到 %@ 打开；点击可激活",
     "Drop files on %@ to open them; click to activate"},
    {DockText::moreApplications, "更多", "More"},
    {DockText::activateApplication, "切换到 %@", "Switch to %@"},
    {DockText::pinApplication, "固定 %@", "Pin %@"},
    {DockText::finderPinHelp, "从 Finder 拖入应用，固定到当前空间",
     "Drag apps in from the File Manager to pin them to this space"},
    {DockText::archivedModificationHelp, "取消归档后可以修改", "Unarchive to make changes"},
    {DockText::bulkOpenTitle, "用 %1$@ 打开 %2$lld 个文件？", "Open %2$lld file with %1$@?"},
    {DockText::bulkOpenAction, "打开 %lld 个文件", "Open %lld File"},
    {DockText::bulkOpenMessage, "这会在 %@ 中同时打开多个文件。Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。",
     "This opens several files in %@ at once. Zelvo Rozidedor cannot undo it; Cancel opens none of them."},
    {DockText::dropOpenLabel, "用 %1$@ 打开 %2$lld 项", "Open %2$lld item with %1$@"},
    {DockText::emptyStatePinDropHint, "松手固定", "Release to Pin"},
    {DockText::openableFilesSection, "可打开的文件 (%lld)", "Openable Files (%lld)"},
    {DockText::openAllFiles, "全部打开 (%lld)", "Open All (%lld)"},
    {DockText::noOpenableFiles, "此空间暂无可打开的文件", "No files in this space can be opened"},
};

TEST(AppDockLocalizationTest, NineteenKeysInDeclarationOrder)
{
    const QList<DockText> &keys = AppDockLocalization::allKeys();
    // An ASSERT, since the loop below uses the key's index on the table as well: with more keys
    // than rows it would read past the array.
    ASSERT_EQ(keys.size(), std::size(dockTextCases));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i], dockTextCases[i].key) << i;
        EXPECT_STREQ(AppDockLocalization::sourceText(keys[i]), dockTextCases[i].source) << i;
    }
    // The first and the last key stand for the names, which carry no key type or namespace.
    EXPECT_EQ(AppDockLocalization::keyName(DockText::toolDock), u"toolDock");
    EXPECT_EQ(AppDockLocalization::keyName(DockText::noOpenableFiles), u"noOpenableFiles");
}

TEST(AppDockLocalizationTest, TextsWithoutACatalogEntryAreTheirSources)
{
    // Kept in a named local so that it lives through the loop; a temporary would be gone before
    // the first text is read.
    const auto texts = test::ScopedKitTexts::withoutCatalogs();
    for (const DockTextCase &c : dockTextCases)
        EXPECT_EQ(AppDockLocalization::text(c.key), QString::fromUtf8(c.source)) << c.source;
}

TEST(AppDockLocalizationTest, EnglishTexts)
{
    const auto texts = test::ScopedKitTexts::english();
    for (const DockTextCase &c : dockTextCases) {
        // text() fills nothing in: the expected strings still hold their %@ and %lld, and the
        // plural entries read "file" or "item".
        EXPECT_EQ(AppDockLocalization::text(c.key), QString::fromUtf8(c.english))
            << c.source;
    }
}

TEST(AppDockLocalizationTest, PlaceholdersAndTheLinuxNameOfTheFileManager)
{
    // The finderPinHelp row tells the Chinese catalog from the source texts: the source says
    // "Finder", the shown text "文件管理器". A lookup that fell back to the source would fail there.
    const struct
    {
        bool chinese;
        DockText key;
        QList<KitTextArgument> arguments;
        // Chooses the plural form and is separate from the arguments, which fill the placeholders,
        // so a counted row gives its number twice: 12 yields "12 files", 1 yields "1 item". The
        // openAllFiles row passes no count and still shows its 7, which comes from the arguments.
        std::optional<qint64> count;
        const char *shown;
    } cases[] = {
        {true, DockText::bulkOpenTitle, {QStringLiteral("Kate"), qint64(12)}, 12, "用 Kate 打开 12 个文件？"},
        {false, DockText::bulkOpenTitle, {QStringLiteral("Kate"), qint64(12)}, 12, "Open 12 files with Kate?"},
        {false, DockText::dropOpenLabel, {QStringLiteral("Kate"), qint64(1)}, 1, "Open 1 item with Kate"},
        {false, DockText::applicationHelp, {QStringLiteral("Okular"), qint64(3)}, 3,
         "Drop files on Okular to open them; click to activate (3 files)"},
        {true, DockText::unavailableApplication, {QStringLiteral("Okular")}, std::nullopt, "Okular（未安装）"},
        {true, DockText::openAllFiles, {qint64(7)}, std::nullopt, "全部打开 (7)"},
        {true, DockText::finderPinHelp, {}, std::nullopt, "从文件管理器拖入应用，固定到当前空间"},
        {true, DockText::bulkOpenMessage, {QStringLiteral("Kate")}, std::nullopt,
         "这会在 Kate 中同时打开多个文件。Zelvo Rozidedor 无法撤销；取消则不会打开任何文件。"},
    };
    for (const auto &c : cases) {
        // Made anew for each row, so the language can change from one row to the next within the
        // same test.
        const auto texts = c.chinese ? test::ScopedKitTexts::chinese() : test::ScopedKitTexts::english();
        EXPECT_EQ(AppDockLocalization::format(c.key, c.arguments, c.count), QString::fromUtf8(c.shown)) << c.shown;
    }
}

} // namespace
} // namespace zelvo
