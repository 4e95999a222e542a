// The organize views' pure rules: the footer's sections, the overview's rows and summary, the review's folder
// groups, display paths, the add-all tooltip and the icon keys.

#include "app/details/review_footer_presentation.h"
#include "app/organize/overview_rows.h"
#include "app/organize/review_row_icon.h"
#include "app/organize/review_rules.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using Kind = ReviewFooterPresentation::SectionKind;

// Each flag adds a section of its own, so the four rows cover both booleans completely. With both
// set, NewFiles stands before Placement, and comparing whole lists fixes that order as well as the
// members.
TEST(ReviewFooterPresentationTest, SectionsFollowWhatWaits)
{
    const auto context = InspectorLocalization::Context::canonicalZhHans();
    const struct
    {
        bool newFiles;
        bool suggestions;
        QList<Kind> kinds;
    } cases[] = {
        {false, false, {}},
        {true, false, {Kind::NewFiles}},
        {false, true, {Kind::Placement}},
        {true, true, {Kind::NewFiles, Kind::Placement}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.newFiles << c.suggestions);
        const ReviewFooterPresentation presentation = ReviewFooterPresentation::make(c.newFiles, c.suggestions, context);
        QList<Kind> kinds;
        for (const auto &section : presentation.sections)
            kinds.append(section.kind);
        EXPECT_EQ(kinds, c.kinds);
        // Building twice from the same input must compare equal, so the presentation may hold
        // nothing that differs from one call to the next.
        EXPECT_EQ(presentation, ReviewFooterPresentation::make(c.newFiles, c.suggestions, context));
    }
    const ReviewFooterPresentation both = ReviewFooterPresentation::make(true, true, context);
    // Whole sections are compared here: kind, symbol name, title, then the refusing and the
    // accepting label. The texts come from the context passed in, so a change of wording has to be
    // made here too.
    EXPECT_EQ(both.sections.at(0), (ReviewFooterPresentation::Section{Kind::NewFiles, "tray.and.arrow.down", "新文件",
                                                                      "忽略这些", "全部加入"}));
    EXPECT_EQ(both.sections.at(1),
              (ReviewFooterPresentation::Section{Kind::Placement, "sparkles", "放进组", "全部忽略", "全部放进组"}));
}

// The defaults give a root group without a destination whose action is Move, so a test spells out
// only what differs. Fields not set here keep the defaults of GroupRecord.
GroupRecord overviewGroup(const QString &id, const QString &name, std::optional<QString> parent = {},
                          std::optional<QString> dest = {}, GroupRecord::Action action = GroupRecord::Action::Move)
{
    GroupRecord group;
    group.id = id;
    group.name = name;
    group.parentId = std::move(parent);
    group.suggestedDest = std::move(dest);
    group.action = action;
    return group;
}

// Passing no group makes a loose card, the kind that ungroupedCount counts.
CardRecord overviewCard(const QString &id, std::optional<QString> group)
{
    CardRecord card;
    card.id = id;
    card.groupId = std::move(group);
    return card;
}

TEST(OverviewRowsTest, ContainersFirstWithTheirAggregateThenLooseLeaves)
{
    // "Work" holds one card and a child with two; "Photos" is a leaf with one; one card is in no group.
    const QList<GroupRecord> groups{
        overviewGroup("leaf", "Photos", {}, QString("/home/u/Reports")),
        overviewGroup("work", "Work", {}, QString("/d/Work"), GroupRecord::Action::Keep),
        overviewGroup("child", "Drafts", QString("work")),
    };
    // Work's total of 3 is c1 held directly plus c2 and c3 through its child Drafts. Photos has
    // only c4, and c5 belongs to no group and must show up in ungroupedCount instead of a row.
    const QList<CardRecord> cards{overviewCard("c1", QString("work")), overviewCard("c2", QString("child")),
                                  overviewCard("c3", QString("child")), overviewCard("c4", QString("leaf")),
                                  overviewCard("c5", {})};
    const GroupHierarchy::OverviewSections sections = GroupHierarchy::overviewSections(groups, cards);
    const QList<OverviewRow> rows = OverviewRows::rows(sections);
    // The size is asserted because at(0) and at(1) below must not run on a shorter list.
    ASSERT_EQ(rows.size(), 2) << "the child group gets no row";
    // Work is second in the input but first in the rows, because a group with children goes ahead
    // of a leaf. Its own destination and action are carried over unchanged.
    EXPECT_EQ(rows.at(0), (OverviewRow{"work", "Work", 3, QString("/d/Work"), GroupRecord::Action::Keep}));
    EXPECT_EQ(rows.at(1), (OverviewRow{"leaf", "Photos", 1, QString("/home/u/Reports"), GroupRecord::Action::Move}));
    EXPECT_EQ(sections.ungroupedCount, 1);
}

TEST(OverviewRowsTest, DestinationText)
{
    const auto context = InspectorLocalization::Context::canonicalZhHans();
    using Action = GroupRecord::Action;
    // Keep is decided before the destination is looked at, so its text is the same with and
    // without one. Otherwise the last path component is shown, after a trailing slash is dropped:
    // "/home/u/Reports/" gives "→ Reports". An empty destination counts as none and gives no text.
    const struct
    {
        const char *name;
        std::optional<QString> dest;
        Action action;
        std::optional<QString> text;
    } cases[] = {
        {"keep wins over a destination", QString("/d/Reports"), Action::Keep, QString("不移动")},
        {"keep without one", std::nullopt, Action::Keep, QString("不移动")},
        {"the last component", QString("/home/u/Reports"), Action::Move, QString("→ Reports")},
        {"a trailing slash", QString("/home/u/Reports/"), Action::CleanupSuggest, QString("→ Reports")},
        {"verbatim", QString("/d/文档 2024"), Action::Move, QString("→ 文档 2024")},
        {"empty", QString(""), Action::Move, std::nullopt},
        {"none", std::nullopt, Action::Move, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Id, name and count are fillers; only the destination and the action may influence the
        // text.
        EXPECT_EQ(OverviewRows::destinationText(OverviewRow{"g", "G", 1, c.dest, c.action}, context), c.text);
    }
}

TEST(OverviewRowsTest, TheSummaryEmphasisesTheFileCount)
{
    const auto context = InspectorLocalization::Context::canonicalZhHans();
    // Start and length mark the digits of the file count inside the text: 17 files give start 0
    // and length 2. In the row with 7 files and 17 groups the digit 7 occurs twice, and the range
    // must still cover the first one.
    const struct
    {
        qint64 files;
        qint64 groups;
        const char *text;
        qsizetype start;
        qsizetype length;
    } cases[] = {
        {0, 0, "0 个文件 · 0 个组", 0, 1},
        {7, 17, "7 个文件 · 17 个组", 0, 1},
        {17, 7, "17 个文件 · 7 个组", 0, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(OverviewRows::attributedOverviewSummary(c.files, c.groups, context),
                  (OverviewSummary{c.text, c.start, c.length}));
    }
}

TEST(ReviewRulesTest, FoldersInPlainStringOrder)
{
    // Folders are ordered by comparing their path strings, and so are the files inside each
    // folder. "-" sorts before "/", so "/S-old" comes between "/S" and "/S/sub". The sorted file
    // list of that row starts with "/S-old/y", yet "/S" is the first group, so taking folders in
    // the order their files appear would be wrong.
    const struct
    {
        const char *name;
        // A set has no order of its own, so the expected order can come only from the sorting
        // under test.
        QSet<QString> pending;
        QList<DirectoryGroup> groups;
    } cases[] = {
        {"upper case first, sub-folders apart",
         {"/S/b.txt", "/S/A.txt", "/S/sub/c.txt"},
         {{"/S", {"/S/A.txt", "/S/b.txt"}}, {"/S/sub", {"/S/sub/c.txt"}}}},
        {"the strings' order, not the tree's",
         {"/S/sub/x", "/S-old/y", "/S/z"},
         {{"/S", {"/S/z"}}, {"/S-old", {"/S-old/y"}}, {"/S/sub", {"/S/sub/x"}}}},
        {"a file at the root", {"/r.txt", "/a/b.txt"}, {{"/", {"/r.txt"}}, {"/a", {"/a/b.txt"}}}},
        // U+FF21 (full-width A) is one code unit; U+1F600 two surrogates: code points put the emoji last.
        {"code points, not UTF-16 units",
         {QString::fromUtf8("/d/\U0001F600"), QString::fromUtf8("/d/\uFF21")},
         {{"/d", {QString::fromUtf8("/d/\uFF21"), QString::fromUtf8("/d/\U0001F600")}}}},
        {"pairs apart by their second unit, after the private use area",
         {QString::fromUtf8("/d/\U0001F601"), QString::fromUtf8("/d/\U0001F600"), QString::fromUtf8("/d/\uE000")},
         {{"/d",
           {QString::fromUtf8("/d/\uE000"), QString::fromUtf8("/d/\U0001F600"), QString::fromUtf8("/d/\U0001F601")}}}},
        // "é" composed and decomposed: one composed name, the spellings apart by their units.
        {"two spellings of one folder",
         {QString::fromUtf8("/caf\u00e9/b"), QString::fromUtf8("/cafe\u0301/a"), QString::fromUtf8("/cafe/c")},
         {{"/cafe", {"/cafe/c"}},
          {QString::fromUtf8("/cafe\u0301"), {QString::fromUtf8("/cafe\u0301/a")}},
          {QString::fromUtf8("/caf\u00e9"), {QString::fromUtf8("/caf\u00e9/b")}}}},
        {"two spellings of one name",
         {QString::fromUtf8("/d/caf\u00e9"), QString::fromUtf8("/d/cafe\u0301"), QString::fromUtf8("/d/cafz")},
         {{"/d", {"/d/cafz", QString::fromUtf8("/d/cafe\u0301"), QString::fromUtf8("/d/caf\u00e9")}}}},
        {"a trailing slash and no slash at all", {"/a/b/", "/a/c", "loose"}, {{"", {"loose"}}, {"/a", {"/a/b/", "/a/c"}}}},
        {"nothing", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // There are two routes to the same result: sort all paths and then split them by folder,
        // or split by folder first and sort within. Every row has to hold for both.
        EXPECT_EQ(ReviewRules::directoryGroups(ReviewRules::sortedNewFiles(c.pending)), c.groups);
        EXPECT_EQ(ReviewRules::newFileGroups(c.pending), c.groups) << "grouped by folder first";
    }
    // A trailing slash is dropped before the parent is taken, so "/a/b/" lies in "/a". A file at
    // the root has the folder "/", while a path without any slash, like "loose" above, has the
    // empty one.
    EXPECT_EQ(ReviewRules::directoryOf("/a/b/"), "/a");
    EXPECT_EQ(ReviewRules::directoryOf("/b"), "/");
}

// Generated paths compare the two routes with each other instead of with written-out results,
// which reaches mixtures of the special cases that the table above takes one at a time.
TEST(ReviewRulesTest, GroupingByFolderFirstKeepsTheOrderOfAllPaths)
{
    // Paths from pieces that sort apart by case, by punctuation against the slash, by composition and by surrogates.
    const QStringList pieces = {"a", "A", "b", "-", "S", QString::fromUtf8("\u00e9"), QString::fromUtf8("e\u0301"),
                                QString::fromUtf8("\uFF21"), QString::fromUtf8("\U0001F600"), QString::fromUtf8("\uE000")};
    // The fixed seed and the small generator below produce the same paths in every run, so a
    // failure can be repeated. The state is unsigned, so its overflow wraps in a defined way.
    quint32 seed = 7;
    const auto next = [&seed](int bound) {
        seed = seed * 1103515245u + 12345u;
        // The upper 16 bits are used because the low bits of such a generator repeat after short
        // periods. The result lies in 0 to bound - 1, and bound must not be 0.
        return int((seed >> 16) % quint32(bound));
    };
    for (int round = 0; round < 20; ++round) {
        QSet<QString> pending;
        for (int file = 0; file < 60; ++file) {
            QString path;
            // One to three levels, each made of one or two pieces, keep the paths short enough
            // that many share a folder or a prefix.
            const int depth = 1 + next(3);
            for (int level = 0; level < depth; ++level) {
                path += QLatin1Char('/');
                for (int letters = 1 + next(2); letters > 0; --letters)
                    path += pieces.at(next(int(pieces.size())));
            }
            // About one path in eight ends in a slash, so the trailing slash rule meets all the
            // other orderings.
            if (next(8) == 0)
                path += QLatin1Char('/');
            // Equal paths collapse in the set, so a round may compare fewer than 60 files.
            pending.insert(path);
        }
        SCOPED_TRACE(round);
        EXPECT_EQ(ReviewRules::newFileGroups(pending), ReviewRules::directoryGroups(ReviewRules::sortedNewFiles(pending)));
    }
}

TEST(ReviewRulesTest, DisplayPathAndLabel)
{
    const QString home = "/home/u";
    // The label holds the display path, the part before the last name, and the last name; in each
    // row the last two joined give the first. Home is matched by whole components: "/home/user2/x"
    // starts with the text "/home/u" but stays absolute. Home itself and the root have an empty
    // middle part.
    const struct
    {
        const char *dir;
        DirectoryLabel label;
    } cases[] = {
        {"/home/u/Inbox", {"~/Inbox", "~/", "Inbox"}},
        {"/home/u/a/b", {"~/a/b", "~/a/", "b"}},
        {"/home/u", {"~", "", "~"}},
        {"/home/user2/x", {"/home/user2/x", "/home/user2/", "x"}},
        {"/S", {"/S", "/", "S"}},
        {"/", {"/", "", "/"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(ReviewRules::directoryLabel(c.dir, home), c.label);
    }
}

TEST(ReviewRulesTest, MergeAllHelp)
{
    const auto context = InspectorLocalization::Context::canonicalZhHans();
    // A reason for refusal wins even when a second argument is given. Without a reason that
    // argument decides: a value yields the add-all text, none yields an empty string and not a
    // missing one.
    EXPECT_EQ(ReviewRules::mergeAllHelp(QString("已归档空间是只读的，不能改动"), QString("Inbox"), context),
              "已归档空间是只读的，不能改动");
    EXPECT_EQ(ReviewRules::mergeAllHelp(std::nullopt, QString("Inbox"), context), "全部加入，按文件夹成组");
    EXPECT_EQ(ReviewRules::mergeAllHelp(std::nullopt, std::nullopt, context), "") << "a source folder";
}

TEST(ReviewRowIconTest, KeysByExtensionAndLaunchersByPath)
{
    using Cache = ReviewRowIcon::Key::Cache;
    // The type key is the lower-cased text after the last dot of the file name, so "a.tar.GZ"
    // gives "gz", and the dot in the folder "/p.d" does not count. A launcher is keyed by its full
    // path, since each desktop entry can name its own icon.
    const struct
    {
        const char *path;
        ReviewRowIcon::Key key;
    } cases[] = {
        {"/p/Photo.JPG", {Cache::Type, "jpg"}},
        {"/p/scan.jpg", {Cache::Type, "jpg"}},
        {"/p/README", {Cache::Type, ""}},
        {"/p.d/Makefile", {Cache::Type, ""}},
        {"/p/a.tar.GZ", {Cache::Type, "gz"}},
        {"/usr/share/applications/org.gnome.Mail.desktop",
         {Cache::Identity, "/usr/share/applications/org.gnome.Mail.desktop"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReviewRowIcon::keyFor(c.path), c.key);
    }
}

TEST(ReviewRowIconTest, OneCachedIconPerExtensionAndNeverEmpty)
{
    // The cache belongs to the class and outlives a single test, so growth is measured from its
    // present count and not from zero.
    const int before = ReviewRowIcon::typeCacheCount();
    const QIcon upper = ReviewRowIcon::image("/p/Photo.JPG");
    const QIcon lower = ReviewRowIcon::image("/q/scan.jpg");
    EXPECT_FALSE(upper.isNull());
    // Two QIcon objects have the same cacheKey when they share their contents, which shows that
    // the second call was served from the first one's entry.
    EXPECT_EQ(upper.cacheKey(), lower.cacheKey()) << "one icon under the key jpg";
    EXPECT_FALSE(ReviewRowIcon::image("/p/README").isNull());
    EXPECT_EQ(ReviewRowIcon::image("/p/README").cacheKey(), ReviewRowIcon::image("/q/LICENSE").cacheKey());
    // Only the keys "jpg" and "" were asked for, so the cache may grow by two at most. It may grow
    // by less if an earlier call already stored one of them.
    EXPECT_LE(ReviewRowIcon::typeCacheCount(), before + 2);
    // The bound holds however many extensions come by.
    for (int i = 0; i < 300; ++i)
        ReviewRowIcon::image(QStringLiteral("/x/f.ext%1").arg(i));
    // ext0 to ext299 are 300 different keys, so this checks that the cache keeps to its limit
    // after a long series of new extensions.
    EXPECT_LE(ReviewRowIcon::typeCacheCount(), ReviewRowIcon::typeCacheLimit);
    EXPECT_FALSE(ReviewRowIcon::image("/usr/share/applications/none.desktop").isNull());
    // This count is absolute, unlike the one above: it relies on no earlier call in the process
    // having loaded a launcher's icon. It also shows that the icons by extension went into the
    // other cache.
    EXPECT_EQ(ReviewRowIcon::identityCacheCount(), 1);
}

} // namespace
} // namespace zelvo::test
