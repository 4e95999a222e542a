// The texts of the session window's notices, prompts, transient states and audit dock: formatting rules, fallbacks
// and their catalog entries.

#include "app/window/audit_dock_localization.h"
#include "app/window/canvas_transient_localization.h"
#include "app/window/dialog_localization.h"
#include "app/window/session_window_localization.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_bundle.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::ScopedKitTexts;
using Window = SessionWindowLocalization;
using Audit = AuditDockLocalization;
using Transient = CanvasTransientLocalization;

// Compares the window, transient, audit and dialog texts with literals under a chosen language
// setup. A ScopedKitTexts object sets that setup for the block it lives in, so where it is
// declared decides which catalog an expectation reads. The Chinese source text doubles as the
// lookup key, and a text without an entry comes out as that key. Formatter cases come first, then
// table sizes and shared entries, and the last test gathers the source texts of the four tables
// and looks each one up in the bundle.
TEST(SessionWindowTexts, IgnoreOutcomeNamesFoldersFirstAndNeverComesOutEmpty)
{
    struct Case
    {
        qint64 directories;
        qint64 files;
        const char *chinese;
        const char *english;
    };
    // A zero count drops its fragment, but 0 and 0 would leave nothing, so the file wording stays
    // with "0 files". A count of -1 is left out like a zero: -1 folders and 1 file give "Ignored 1
    // file".
    const Case cases[] = {
        {0, 0, "已忽略 0 个文件", "Ignored 0 files"},
        {0, 3, "已忽略 3 个文件", "Ignored 3 files"},
        {2, 0, "已忽略 2 个文件夹", "Ignored 2 folders"},
        {1, 4, "已忽略 1 个文件夹 · 4 个文件", "Ignored 1 folder · 4 files"},
        {-1, 1, "已忽略 1 个文件", "Ignored 1 file"},
    };
    for (const Case &c : cases) {
        {
            // The inner braces end the Chinese setup before the English one is made, so the two do
            // not overlap.
            auto texts = ScopedKitTexts::chinese();
            EXPECT_EQ(Window::ignoreOutcome(c.directories, c.files), QString::fromUtf8(c.chinese));
        }
        auto texts = ScopedKitTexts::english();
        EXPECT_EQ(Window::ignoreOutcome(c.directories, c.files), QString::fromUtf8(c.english));
    }
}

// The label is made from the names of the folders that hold the paths: no path gives an empty
// text, one distinct name is shown as it is, several become a count.
TEST(SessionWindowTexts, DestinationLabelComparesFolderNamesNotPaths)
{
    auto texts = ScopedKitTexts::chinese();
    struct Case
    {
        const char *name;
        QStringList paths;
        QString expected;
    };
    // In "two folders" the parents are out, in and in, which makes 2 distinct names and not 3.
    // /home/a/out and /mnt/b/out are different places but one name, so the name is shown. A
    // trailing slash marks an exported folder, whose destination is its parent: Photos/ gives
    // "out".
    const Case cases[] = {
        {"no destinations", {}, QString()},
        {"one folder", {"/home/a/导出/x.pdf", "/home/a/导出/y.pdf"}, QStringLiteral("导出")},
        {"same name in two places", {"/home/a/out/x.pdf", "/mnt/b/out/y.pdf"}, QStringLiteral("out")},
        {"two folders", {"/home/a/out/x.pdf", "/home/a/in/y.pdf", "/home/a/in/z.pdf"}, QStringLiteral("2 个文件夹")},
        {"a folder exported as a whole", {"/home/a/out/Photos/"}, QStringLiteral("out")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Window::destinationLabel(c.paths), c.expected) << c.name;
}

// The fallback still goes through formatting: the key's placeholder is filled with 3 even though
// no entry was found.
TEST(SessionWindowTexts, WithoutCatalogsEveryTextIsItsChineseKey)
{
    auto texts = ScopedKitTexts::withoutCatalogs();
    EXPECT_EQ(Window::text(Window::Key::RevealInFinder), QStringLiteral("在 Finder 中显示"));
    EXPECT_EQ(Window::format(Window::Key::TrashSucceeded, 3), QStringLiteral("已把 3 项移到废纸篓"));
    EXPECT_EQ(Transient::text(Transient::Key::DeletedPreviewDetail), QStringLiteral("文件已移入废纸篓，暂无法预览"));
    EXPECT_EQ(Transient::compareTitle(3), QStringLiteral("并排对比 3 项"));
    EXPECT_EQ(Audit::format(Audit::Key::VersionNoticeWithLatest, {QStringLiteral("a.psd"), qint64(3), QStringLiteral("a v3.psd")}),
              QStringLiteral("a.psd 有 3 个版本，最新的疑似是「a v3.psd」"));
}

// Chinese needs a real lookup too: the keys speak of Finder and 废纸篓, while the catalog entries say
// 文件管理器 and 回收站. Returning the key directly for Chinese would break this.
TEST(SessionWindowTexts, ChineseCatalogShowsLinuxPlaces)
{
    auto texts = ScopedKitTexts::chinese();
    EXPECT_EQ(Window::text(Window::Key::RevealInFinder), QStringLiteral("在文件管理器中显示"));
    EXPECT_EQ(DialogLocalization::Trash::confirm(), QStringLiteral("移到回收站"));
    EXPECT_EQ(Transient::text(Transient::Key::EmptyCanvasExplanation), QStringLiteral("从文件管理器拖一批文件进来，或回到来源选择"));
}

TEST(AuditDockTexts, TablesKeepTheirDeclarationOrderAndSharedTextsShareOneEntry)
{
    // Adding or removing a key changes these sizes, so they have to be updated together with the
    // tables.
    EXPECT_EQ(Audit::allKeys().size(), 114);
    EXPECT_EQ(Window::allKeys().size(), 34);
    EXPECT_EQ(Transient::allKeys().size(), 15);
    // Positions count from 0, so three keys follow this one in a table of 114. A key inserted
    // before it shifts the position and fails here.
    EXPECT_EQ(Audit::allKeys().at(110), Audit::Key::ProposalFallbackReason);
    // The source text is a C string, and EXPECT_STREQ compares its characters where EXPECT_EQ
    // would compare addresses.
    EXPECT_STREQ(Audit::sourceText(Audit::Key::NoteSeparator), "；");

    auto texts = ScopedKitTexts::english();
    EXPECT_EQ(Audit::text(Audit::Key::Cancel), QStringLiteral("Cancel"));
    // Comparing two keys with each other, not with a literal, lets the wording change as long as
    // both keep the same text.
    EXPECT_EQ(Audit::text(Audit::Key::ProgressCancel), Audit::text(Audit::Key::ProposalCancel));
    EXPECT_EQ(Audit::text(Audit::Key::SummaryMove), Audit::text(Audit::Key::Move));
    EXPECT_EQ(Audit::format(Audit::Key::ProposalFallbackReason, {QStringLiteral("timeout")}),
              QStringLiteral("Reason: timeout"));
    // A count of 1 has to pick the singular entry, "1 version".
    EXPECT_EQ(Audit::format(Audit::Key::VersionNotice, {QStringLiteral("a.psd"), qint64(1)}),
              QStringLiteral("a.psd has 1 version"));
}

// Separators and the last joining word come from the language: English writes "a, b, and c",
// Chinese "a、b和c". An empty list gives an empty text and a single name gets no separator.
TEST(AuditDockTexts, ListJoinsInTheContextLanguage)
{
    const QStringList three{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    {
        auto texts = ScopedKitTexts::english();
        EXPECT_EQ(Audit::list({}), QString());
        EXPECT_EQ(Audit::list({QStringLiteral("a")}), QStringLiteral("a"));
        EXPECT_EQ(Audit::list(three), QStringLiteral("a, b, and c"));
    }
    auto texts = ScopedKitTexts::chinese();
    EXPECT_EQ(Audit::list(three), QStringLiteral("a、b和c"));
    // A name with a printf form is joined as it stands.
    EXPECT_EQ(Audit::list({QStringLiteral("%1$@"), QStringLiteral("b")}), QStringLiteral("%1$@和b"));
}

// Without catalogs the source texts themselves are under test. Some titles end in an ASCII
// question mark and others in the full-width one, so the literals must not be made uniform.
TEST(DialogTexts, TitlesKeepTheirPunctuationAndCounts)
{
    auto texts = ScopedKitTexts::withoutCatalogs();
    using Dialogs = DialogLocalization;
    EXPECT_EQ(Dialogs::Trash::title(2), QStringLiteral("删除 2 项（移入废纸篓）?"));
    // With 0 the sentence about other workspaces is left out, and no percent sign may remain from
    // an unfilled placeholder. With 4 the sentence appears and carries the number.
    EXPECT_FALSE(Dialogs::Trash::message(0).contains(u'%'));
    EXPECT_FALSE(Dialogs::Trash::message(0).contains(QStringLiteral("其他工作空间")));
    EXPECT_TRUE(Dialogs::Trash::message(4).contains(QStringLiteral("那里的 4 张卡片")));
    EXPECT_EQ(Dialogs::Group::dissolveTitle(QStringLiteral("报告")), QStringLiteral("解散「报告」?"));
    // Here a zero is shown, not dropped: the title reads "(0 项)".
    EXPECT_EQ(Dialogs::Group::removeTitle(QStringLiteral("报告"), 0), QStringLiteral("从此空间移除「报告」(0 项)?"));
    EXPECT_EQ(Dialogs::WorkspaceRemoval::title(QStringLiteral("旅行")), QStringLiteral("移除空间「旅行」？"));
    EXPECT_EQ(Dialogs::WorkspaceRemoval::failureInline(), QStringLiteral("移除未完成——本次操作未作任何更改。"));
    EXPECT_EQ(Dialogs::AppDockOpen::title(QStringLiteral("Krita"), 6), QStringLiteral("用 Krita 打开 6 个文件？"));
    EXPECT_EQ(Dialogs::AppDockOpen::confirm(6), QStringLiteral("打开 6 个文件"));
    // A name that looks like a placeholder is not filled again.
    EXPECT_EQ(Dialogs::Group::dissolveTitle(QStringLiteral("%@")), QStringLiteral("解散「%@」?"));
}

// The inline failure text is put together from parts that are looked up one by one; a lookup of
// the finished Chinese sentence would not give this English text.
TEST(DialogTexts, EnglishFailureInlineLooksUpItsParts)
{
    auto texts = ScopedKitTexts::english();
    EXPECT_EQ(DialogLocalization::WorkspaceRemoval::failureInline(),
              QStringLiteral("Removal not finished — Nothing was changed."));
    EXPECT_EQ(DialogLocalization::AppDockOpen::title(QStringLiteral("Krita"), 1), QStringLiteral("Open 1 file with Krita?"));
}

// Every text of these tables has an English entry of the right kind in the embedded catalog.
TEST(WindowTextCatalog, EveryKeyHasAnEnglishEntry)
{
    struct Source
    {
        QByteArray text;
        bool plural;
    };
    QList<Source> sources;
    for (auto key : Window::allKeys())
        sources.append({Window::sourceText(key), Window::hasPluralForms(key)});
    for (auto key : Audit::allKeys())
        sources.append({Audit::sourceText(key), Audit::hasPluralForms(key)});
    for (auto key : Transient::allKeys())
        sources.append({Transient::sourceText(key), Transient::hasPluralForms(key)});
    // The dialog table hands out source texts instead of keys, so the text itself is what the
    // plural question is asked with.
    for (const char *text : DialogLocalization::sourceTexts())
        sources.append({text, DialogLocalization::hasPluralForms(text)});

    const auto bundle = KitLocalization::bundle();
    // Texts that are only placeholders and punctuation read the same in English.
    const QSet<QByteArray> sameInEnglish{"%1$@ → %2$@", "%1$@ · %2$@"};
    for (const Source &source : sources) {
        // The two sides must agree in both directions: a text with an lld placeholder is plural,
        // and one without it is not.
        EXPECT_EQ(source.plural, source.text.contains("lld")) << source.text.constData();
        if (sameInEnglish.contains(source.text))
            continue;
        // Plural texts are looked up with the count 1, the others without a count, so the request
        // matches the kind of entry.
        const QString one = bundle->lookup(QStringLiteral("en"), source.text.constData(),
                                           source.plural ? std::optional<qint64>(1) : std::nullopt);
        // A result equal to the source text counts as a missing entry, which is why the texts in
        // sameInEnglish have to be skipped above.
        EXPECT_NE(one, QString::fromUtf8(source.text)) << "no English entry for " << source.text.constData();
    }
}

} // namespace
} // namespace zelvo
