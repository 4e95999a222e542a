// The rules behind the audit dock, the selection move dialog, the selected file's detail and the history dock, as
// tables of cases over small snapshots.

#include "app/audit/audit_view_rules.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "tests/support/qstring_printer.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using Presentation = AuditDockPresentation;
using DockKey = AuditDockLocalization::Key;
using ViewsKey = AuditViewsLocalization::Key;
using Destination = AuditSelectedDetailPresentation::Destination;

// Display text is compared whole, so any wording or punctuation change in the zh-Hans strings has
// to be matched in the expected literals below, full-width marks and spaces around the middle dot
// included.
const KitTextContext zh = KitTextContext::canonicalZhHans();

// With only an id and a name this gives a top-level Move group that has no folder of its own. Kind
// and stages keep the record's defaults; a test that needs a flow group sets them on the returned
// record.
GroupRecord makeGroup(const QString &id, const QString &name, const std::optional<QString> &parent = {},
                      GroupRecord::Action action = GroupRecord::Action::Move,
                      const std::optional<QString> &dest = {})
{
    GroupRecord group;
    group.id = id;
    group.name = name;
    group.parentId = parent;
    group.action = action;
    group.suggestedDest = dest;
    return group;
}

// Unless a reference id is passed, it is derived from the card id: card "1" points at "ref-1". The
// selection move tests look files up by that derived name, so changing the prefix breaks them.
CardRecord makeCard(const QString &id, const std::optional<QString> &groupId, const QString &refId = {})
{
    CardRecord card;
    card.id = id;
    card.groupId = groupId;
    card.fileRefId = refId.isEmpty() ? QStringLiteral("ref-") + id : refId;
    return card;
}

// By default the item is a clean move, with no issues and no overwrite. The paths are plain text
// handed to the rules, and no file is created for them.
PlanBuilder::DraftItem makeItem(const QString &ref, const QString &from, const QString &to,
                                std::vector<PlanBuilder::Issue> issues = {}, bool overwrite = false)
{
    PlanBuilder::DraftItem item;
    item.fileRefId = ref;
    item.fromPath = from;
    item.toPath = to;
    item.issues = std::move(issues);
    item.overwrite = overwrite;
    return item;
}

// Plan rows -----------------------------------------------------------------------------------------------------

TEST(AuditPlanRows, AContainerWithDirectCardsLeadsItsIndentedChildren)
{
    CanvasSnapshot snapshot;
    // The tree is P over A and B, with C under A, and L on its own. It covers three depths at
    // once, plus groups with and without cards.
    snapshot.groups = {makeGroup("P", "Projects"), makeGroup("A", "Alpha", QStringLiteral("P")),
                       makeGroup("B", "Beta", QStringLiteral("P")), makeGroup("C", "Deep", QStringLiteral("A")),
                       makeGroup("L", "Loose")};
    snapshot.cards = {makeCard("1", QStringLiteral("P")), makeCard("2", QStringLiteral("P")),
                      makeCard("3", QStringLiteral("A"))};
    // Only A gets an entry in the defaults, keyed by group id, so a folder showing up on another
    // row would mean the lookup mixed up its keys.
    const QList<Presentation::PlanRow> rows = Presentation::planRows(snapshot, {{"A", "/out/Alpha"}});

    // This has to be an ASSERT: the checks below index up to rows[3], which would be out of range
    // on a shorter list.
    ASSERT_EQ(rows.size(), 4);
    // The count is 2, cards 1 and 2; card 3 sits in A and is not added to its parent. The last
    // flag, directOnly, is true because P also has child rows that count their own cards, while L
    // below has it false.
    EXPECT_EQ(rows[0], (Presentation::PlanRow{"P", "Projects", 2, {}, {}, GroupRecord::Action::Move, false, true}));
    EXPECT_EQ(rows[1].name, "Alpha");
    EXPECT_TRUE(rows[1].isChild);
    EXPECT_EQ(rows[1].defaultDest, QStringLiteral("/out/Alpha"));
    EXPECT_EQ(rows[2].name, "Beta");
    EXPECT_EQ(rows[2].count, 0);
    // The third level has no row; an empty top-level group has one, counting 0.
    EXPECT_EQ(rows[3], (Presentation::PlanRow{"L", "Loose", 0, {}, {}, GroupRecord::Action::Move, false, false}));
}

TEST(AuditPlanRows, AContainerWithoutDirectCardsNamesItsChildrenAfterIt)
{
    CanvasSnapshot snapshot;
    snapshot.groups = {makeGroup("P", "Projects"), makeGroup("A", "Alpha", QStringLiteral("P")),
                       makeGroup("B", "Beta", QStringLiteral("P"))};
    snapshot.cards = {makeCard("1", QStringLiteral("A"))};
    // P holds no card itself, so it gets no row. Its children move up to the top level and carry
    // the parent's name as a prefix, which keeps them recognisable without a heading row. B is
    // listed too, although it has no cards.
    const QList<Presentation::PlanRow> rows = Presentation::planRows(snapshot, {});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].name, "Projects · Alpha");
    EXPECT_FALSE(rows[0].isChild);
    EXPECT_FALSE(rows[0].directOnly);
    EXPECT_EQ(rows[1].name, "Projects · Beta");
}

TEST(AuditPlanRows, TheNoteFollowsMoveRowsWithoutTheirOwnFolder)
{
    // The id, name, count and flags are fixed, so the cases differ only in what the note depends
    // on: the action, the group's own folder and the default folder.
    auto row = [](GroupRecord::Action action, std::optional<QString> dest, std::optional<QString> fallback) {
        return Presentation::PlanRow{"g", "g", 1, std::move(dest), std::move(fallback), action, false, false};
    };
    const auto move = GroupRecord::Action::Move;
    struct Case
    {
        const char *name;
        QList<Presentation::PlanRow> rows;
        std::optional<DockKey> note;
    };
    // The most pressing row decides. A Move row with neither folder gives GroupsNeedDestination
    // even beside a row that has a default; otherwise one row relying on its default is enough for
    // GroupsUseDefaultDestination. An empty string as own folder is treated like no value.
    const QList<Case> cases = {
        {"no rows", {}, std::nullopt},
        {"all have folders", {row(move, "/a", {})}, std::nullopt},
        {"an empty folder counts as none", {row(move, "", "/d")}, DockKey::GroupsUseDefaultDestination},
        {"one lacks both beside one with a default",
         {row(move, {}, "/d"), row(move, {}, {})},
         DockKey::GroupsNeedDestination},
        {"kept and suggested rows never count",
         {row(GroupRecord::Action::Keep, {}, {}), row(GroupRecord::Action::CleanupSuggest, {}, {})},
         std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Presentation::planNote(c.rows), c.note) << c.name;
}

TEST(AuditPlanRows, DestinationButtonFollowsTheRowState)
{
    using Tone = Presentation::DestinationButton::Tone;
    using Action = Presentation::DestinationButton::Action;
    // The hints shorten the home folder to "~", so the input paths are built from the real home
    // folder: home + "/Docs/Tax" must read "~/Docs/Tax" on whatever machine runs the test.
    const QString home = QDir::homePath();
    auto row = [](GroupRecord::Action action, std::optional<QString> dest, std::optional<QString> fallback) {
        return Presentation::PlanRow{"g", "g", 1, std::move(dest), std::move(fallback), action, false, false};
    };
    struct Case
    {
        const char *name;
        Presentation::PlanRow row;
        std::optional<Presentation::DestinationButton> button;
    };
    // A kept row's hint names only the group's own folder: with just the default "/d" it reads
    // 恢复移动 and no path. For Move rows the label shows the last path component, "/x/Tax" becoming
    // "→ Tax", and a default folder is marked both by the 默认 suffix and by the weaker Tertiary
    // tone. A clean-up suggestion has no button at all, even with a folder set.
    const QList<Case> cases = {
        {"kept with a folder",
         row(GroupRecord::Action::Keep, home + "/Docs/Tax", {}),
         Presentation::DestinationButton{"不移动", Tone::Secondary, "恢复移动到 ~/Docs/Tax", Action::RestoreMove}},
        {"kept without", row(GroupRecord::Action::Keep, {}, "/d"),
         Presentation::DestinationButton{"不移动", Tone::Secondary, "恢复移动", Action::RestoreMove}},
        {"own folder", row(GroupRecord::Action::Move, "/x/Tax", "/d"),
         Presentation::DestinationButton{"→ Tax", Tone::Secondary, "更改文件夹", Action::PickFolder}},
        {"empty own folder falls to the default", row(GroupRecord::Action::Move, "", home + "/out/Photos"),
         Presentation::DestinationButton{"→ Photos · 默认", Tone::Tertiary, "默认移到 ~/out/Photos（点击更改）",
                                         Action::PickFolder}},
        {"nothing", row(GroupRecord::Action::Move, {}, {}),
         Presentation::DestinationButton{"选文件夹", Tone::Accent, "这组文件移到哪个文件夹", Action::PickFolder}},
        {"suggested by the clean-up", row(GroupRecord::Action::CleanupSuggest, "/x", {}), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Presentation::destinationButton(c.row, zh), c.button) << c.name;
}

TEST(AuditPlanRows, HeaderTitles)
{
    using State = Presentation::HeaderState;
    struct Case
    {
        State state;
        DockKey title;
    };
    // The flags are given by position, so reordering the members of HeaderState would silently
    // change what these rows mean. The second flag gives a different title on Result than on
    // Preflight. On Plan, the third flag alone gives HeaderOrganizing, and setting the fourth as
    // well brings back HeaderPlan.
    const QList<Case> cases = {
        {{AuditPage::Result, true, false, false, false}, DockKey::HeaderMoveResult},
        {{AuditPage::Result, false, true, false, false}, DockKey::HeaderOrganizeResult},
        {{AuditPage::Preflight, false, true, false, false}, DockKey::HeaderDirectoryMoveReview},
        {{AuditPage::Preflight, false, false, true, false}, DockKey::HeaderPreflight},
        {{AuditPage::Plan, false, false, true, false}, DockKey::HeaderOrganizing},
        {{AuditPage::Plan, false, false, true, true}, DockKey::HeaderPlan},
        {{AuditPage::Plan, false, false, false, false}, DockKey::HeaderPlan},
    };
    // These cases carry no name, so the loop runs by index and a failure reports the position in
    // the table.
    for (qsizetype i = 0; i < cases.size(); ++i)
        EXPECT_EQ(Presentation::headerTitle(cases[i].state), cases[i].title) << "case " << i;
}

TEST(AuditPlanRows, SelectedFileDestination)
{
    // The trailing slash in "/x/Tax/" is deliberate input: the destination must still be named
    // "Tax", not an empty last component.
    const QList<GroupRecord> groups = {
        makeGroup("keep", "Kept", {}, GroupRecord::Action::Keep),
        makeGroup("own", "Own", {}, GroupRecord::Action::Move, QStringLiteral("/x/Tax/")),
        makeGroup("def", "Def"),
        makeGroup("none", "None"),
        makeGroup("sug", "Sug", {}, GroupRecord::Action::CleanupSuggest),
    };
    // "sug" has a default folder here and still yields no destination below, which shows that the
    // CleanupSuggest action rules it out and not a lack of folder.
    const QHash<QString, QString> defaults = {{"def", "/base/Def"}, {"sug", "/base/Sug"}};
    // The Trash check is passed in as a function, so the rule can be tested with a made-up path
    // and does not depend on where the platform keeps its Trash.
    auto trashed = [](const QString &path) { return path.contains(QStringLiteral("/.Trash")); };
    struct Case
    {
        const char *name;
        std::optional<QString> group;
        FileRefRecord::Status status;
        QString path;
        std::optional<Destination> destination;
    };
    // The file's state is checked as well as the group's. Relocated counts as usable, like Ok. The
    // missing, excluded and trashed cases all use "own", which does give a destination for a
    // usable file, so only the file's state can explain their empty result.
    const QList<Case> cases = {
        {"kept", "keep", FileRefRecord::Status::Ok, "/f", Destination::keep("Kept")},
        {"own folder", "own", FileRefRecord::Status::Relocated, "/f", Destination::explicitDest("Own", "Tax")},
        {"default", "def", FileRefRecord::Status::Ok, "/f", Destination::defaultDest("Def", "Def")},
        {"no folder at all", "none", FileRefRecord::Status::Ok, "/f", std::nullopt},
        {"suggested", "sug", FileRefRecord::Status::Ok, "/f", std::nullopt},
        {"loose card", std::nullopt, FileRefRecord::Status::Ok, "/f", std::nullopt},
        {"unknown group", "gone", FileRefRecord::Status::Ok, "/f", std::nullopt},
        {"missing file", "own", FileRefRecord::Status::Missing, "/f", std::nullopt},
        {"excluded file", "own", FileRefRecord::Status::Excluded, "/f", std::nullopt},
        {"in the Trash", "own", FileRefRecord::Status::Ok, "/home/u/.Trash/f", std::nullopt},
    };
    for (const Case &c : cases) {
        FileRefRecord ref;
        ref.status = c.status;
        ref.currentPath = c.path;
        EXPECT_EQ(Presentation::selectedDestination(makeCard("c", c.group), ref, groups, defaults, trashed),
                  c.destination)
            << c.name;
    }
}

TEST(AuditPlanRows, MovableGroupsNeedAFolderCardsAndTheMoveAction)
{
    // Each group other than "a" fails exactly one condition: "b" has a card but no folder, "k" has
    // both but is kept, and "e" has a folder but no card. That leaves a count of 1.
    CanvasSnapshot snapshot;
    snapshot.groups = {makeGroup("a", "A"), makeGroup("b", "B"), makeGroup("k", "K", {}, GroupRecord::Action::Keep),
                       makeGroup("e", "Empty")};
    snapshot.cards = {makeCard("1", QStringLiteral("a")), makeCard("2", QStringLiteral("b")),
                      makeCard("3", QStringLiteral("k"))};
    EXPECT_EQ(Presentation::movableGroupCount(snapshot, {{"a", "/a"}, {"k", "/k"}, {"e", "/e"}}), 1);
}

// Footer and result page ----------------------------------------------------------------------------------------

TEST(AuditFooter, WhichFooterEachPageShows)
{
    using Footer = Presentation::Footer;
    // The first flag removes the Plan footer but leaves the Result footer in place. Preflight
    // needs the second flag to show its footer and loses it again when the third is set.
    EXPECT_EQ(Presentation::footer(AuditPage::Plan, false, false, false), Footer::Plan);
    EXPECT_EQ(Presentation::footer(AuditPage::Plan, true, false, false), Footer::None);
    EXPECT_EQ(Presentation::footer(AuditPage::Preflight, false, true, false), Footer::Preflight);
    EXPECT_EQ(Presentation::footer(AuditPage::Preflight, false, true, true), Footer::None);
    EXPECT_EQ(Presentation::footer(AuditPage::Preflight, false, false, false), Footer::None);
    EXPECT_EQ(Presentation::footer(AuditPage::Result, true, false, false), Footer::Result);
}

TEST(AuditFooter, PlanNoteUnderTheCheckButton)
{
    const QList<GroupRecord> kept = {makeGroup("k", "K", {}, GroupRecord::Action::Keep)};
    // A positive count of movable groups decides alone, whatever the group list holds. Only at 0
    // is the list consulted: nothing but kept groups gives KeptGroupsExcluded, while a Move group
    // still waiting for a folder gives DestinationRequired.
    EXPECT_EQ(Presentation::planFooterNote(2, kept), DockKey::ReviewBeforeMove);
    EXPECT_EQ(Presentation::planFooterNote(0, kept), DockKey::KeptGroupsExcluded);
    EXPECT_EQ(Presentation::planFooterNote(0, {makeGroup("m", "M")}), DockKey::DestinationRequired);
}

TEST(AuditFooter, OverwriteNoteJoinsItsParts)
{
    using Issue = PlanBuilder::Issue;
    PlanBuilder::Draft plain;
    plain.items = {makeItem("1", "/a/x", "/b/x")};
    // The three items share one target folder, and the note below still says 3 项: it counts the
    // items that carry WillCreateDirectory, not the distinct folders to be created.
    PlanBuilder::Draft directories;
    for (int i = 0; i < 3; ++i)
        directories.items.push_back(makeItem(QString::number(i), "/a/x", "/n/x", {Issue::of(Issue::Kind::WillCreateDirectory)}));
    PlanBuilder::Draft both = directories;
    both.items.push_back(makeItem("o", "/a/y", "/b/y", {}, true));
    // Here the overwrite sits on a skipped item. It won't be carried out, so the note must stay
    // the same as for the plain draft.
    PlanBuilder::Draft skippedOverwrite = plain;
    skippedOverwrite.skippedItems = {makeItem("s", "/a/z", "/b/z", {}, true)};

    // The parts are joined with a full-width semicolon, the directory part first. An overwrite
    // adds the Trash part and also changes the undo wording from 可以一步撤销 to 可一键撤销, so the three
    // texts can't be built by appending alone.
    EXPECT_EQ(Presentation::overwriteNote(plain, zh), "移动后可以一步撤销");
    EXPECT_EQ(Presentation::overwriteNote(directories, zh), "将为 3 项新建目标文件夹；移动后可以一步撤销");
    EXPECT_EQ(Presentation::overwriteNote(both, zh),
              "将为 3 项新建目标文件夹；移动后可一键撤销；被覆盖的文件会先移入回收站，可手动还原");
    EXPECT_EQ(Presentation::overwriteNote(skippedOverwrite, zh), "移动后可以一步撤销");
}

TEST(AuditFooter, MainButtonNeedsAnItemThatIsNotBlocked)
{
    using Issue = PlanBuilder::Issue;
    PlanBuilder::Draft draft;
    // An empty draft has nothing to run, so the answer must be false before any item is looked at.
    EXPECT_FALSE(Presentation::draftHasExecutableItems(draft));
    // TargetNotWritable blocks its item, and an item already at its destination needs no move, so
    // together they still leave nothing to run.
    draft.items = {makeItem("1", "/a", "/b", {Issue::of(Issue::Kind::TargetNotWritable)})};
    draft.alreadyAtDestinationItems = {makeItem("2", "/a", "/a")};
    EXPECT_FALSE(Presentation::draftHasExecutableItems(draft));
    // WillCreateDirectory is a notice and does not block. One such item enables the button even
    // though the blocked one stays in the draft.
    draft.items.push_back(makeItem("3", "/c", "/d", {Issue::of(Issue::Kind::WillCreateDirectory)}));
    EXPECT_TRUE(Presentation::draftHasExecutableItems(draft));
}

TEST(AuditFooter, ResultFooterAndHeadline)
{
    using Left = Presentation::ResultFooter::Left;
    struct Case
    {
        const char *name;
        // In the cases below the first count is the files moved and the second the files that
        // failed. The two numbers after the summary are files that a rollback or an undo could not
        // put back.
        ApplyResultSummary summary;
        qint64 rollbackFailed;
        qint64 undoFailed;
        bool canUndo;
        Presentation::ResultFooter footer;
        QString headline;
    };
    // Files stranded by a rollback or an undo take priority over the summary. With {1, 3, 4} and
    // two stranded files the headline says 2, not 3, and the button retries the rollback. The undo
    // case has canUndo true and still offers RetryUndo in place of Undo. Only these two cases set
    // the footer's second flag.
    const QList<Case> cases = {
        {"nothing ran", {0, 0, 2}, 0, 0, false, {Left::Nothing, false}, "本次没有移动任何文件。"},
        {"all moved", {4, 0, 0}, 0, 0, true, {Left::Undo, false}, "文件已按方案落位。"},
        {"all moved, no longer undoable", {4, 0, 0}, 0, 0, false, {Left::Nothing, false}, "文件已按方案落位。"},
        {"failures", {1, 3, 0}, 0, 0, true, {Left::RollbackAndRetryFailed, false}, "3 个文件没有移动成功："},
        {"a rollback left two", {1, 3, 4}, 2, 0, true, {Left::RetryRollback, true},
         "2 个文件没能搬回原位（仍在目标文件夹）："},
        {"an undo left one", {4, 0, 0}, 0, 1, true, {Left::RetryUndo, true}, "1 个文件没能搬回原位（仍在目标文件夹）："},
    };
    for (const Case &c : cases) {
        // Footer and headline are checked from the same numbers, since the two must agree: a retry
        // button beside a success message would mislead the user.
        EXPECT_EQ(Presentation::resultFooter(c.summary, c.rollbackFailed, c.undoFailed, c.canUndo), c.footer)
            << c.name;
        EXPECT_EQ(Presentation::resultHint(c.summary, c.rollbackFailed, c.undoFailed, zh), c.headline) << c.name;
    }
}

// Preflight page ------------------------------------------------------------------------------------------------

TEST(AuditPreflightRows, SortedBySourcePathKeepingListOrderForEqualPaths)
{
    PlanBuilder::Draft draft;
    // The three "/a/same" entries come from three different lists, which makes the order of equal
    // paths visible. It holds only if the lists are joined in a fixed order and sorted stably.
    // "i2" comes first in its list and must still end up last.
    draft.items = {makeItem("i2", "/b/2", "/t/2"), makeItem("same-item", "/a/same", "/t/same")};
    draft.skippedItems = {makeItem("same-skipped", "/a/same", "/t/same")};
    draft.alreadyAtDestinationItems = {makeItem("same-there", "/a/same", "/a/same"), makeItem("z", "/Z", "/Z")};
    const QList<Presentation::PreflightRowModel> rows = Presentation::preflightRows(draft);
    QStringList ids;
    for (const Presentation::PreflightRowModel &row : rows)
        ids << row.item.fileRefId;
    // Capitals before small letters; equal paths in the order items, skipped, already there.
    EXPECT_EQ(ids, (QStringList{"z", "same-item", "same-skipped", "same-there", "i2"}));
    // After the merge these flags are the only trace of which list a row came from, so they are
    // checked on the equal-path rows, where a mix-up would not show in the paths.
    EXPECT_FALSE(rows[1].isSkipped);
    EXPECT_TRUE(rows[2].isSkipped);
    EXPECT_FALSE(rows[2].isAlreadyAtDestination);
    EXPECT_TRUE(rows[3].isAlreadyAtDestination);
}

TEST(AuditPreflightRows, NamesAndCollisions)
{
    using Issue = PlanBuilder::Issue;
    // Both names show é, once as the single character U+00E9 and once as e followed by the
    // combining accent U+0301. A plain string comparison calls them different, so nameChanges must
    // compare them by canonical equivalence or report a rename the user can't see.
    const QString composed = QStringLiteral("/a/caf\u00e9.txt");
    const QString decomposed = QStringLiteral("/b/cafe\u0301.txt");
    struct Case
    {
        const char *name;
        Presentation::PreflightRowModel row;
        bool nameChanges;
        bool collision;
        bool choice;
    };
    // Collision and rename are separate: an overwrite is a collision that keeps its name. A row
    // skipped by choice is no collision but still offers the choice, so the skip can be taken
    // back. Being already at the destination switches the choice off, even where the row is also
    // marked skipped and carries a collision issue.
    const QList<Case> cases = {
        {"plain move", {makeItem("1", "/a/x", "/b/x"), false, false}, false, false, false},
        {"canonically equal names", {makeItem("1", composed, decomposed), false, false}, false, false, false},
        {"renamed for a collision",
         {makeItem("1", "/a/x", "/b/x 2", {Issue::renamedToAvoidCollision("/b/x")}), false, false}, true, true, true},
        {"overwrite", {makeItem("1", "/a/x", "/b/x", {}, true), false, false}, false, true, true},
        {"skipped by choice", {makeItem("1", "/a/x", "/b/x"), true, false}, false, false, true},
        {"already there with a collision issue",
         {makeItem("1", "/a/x", "/a/x", {Issue::renamedToAvoidCollision("/a/x")}), true, true}, false, true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.row.nameChanges(), c.nameChanges) << c.name;
        EXPECT_EQ(c.row.isCollision(), c.collision) << c.name;
        EXPECT_EQ(c.row.offersCollisionChoice(), c.choice) << c.name;
    }
}

TEST(AuditPreflightRows, NamesAreTheLastComponentsAsTheFileInfoHasThem)
{
    // The edge cases follow QFileInfo, for which a path ending in a slash has an empty file name:
    // "/a/b/" gives "", not "b". This differs from the destination label above, where "/x/Tax/" is
    // shown as "Tax".
    const QStringList paths = {"/a/b.txt", "/a/b/", "b.txt", "", "/", "/a/.hidden", QStringLiteral("/整理/组 1/文件 2.jpg")};
    for (const QString &path : paths) {
        // The prefix gives the target a name of its own in some cases: an empty source path
        // becomes "/x", so sourceName is empty while targetName is "x".
        const Presentation::PreflightRowModel row{makeItem("1", path, "/x" + path), false, false};
        EXPECT_EQ(row.sourceName(), QFileInfo(path).fileName()) << qPrintable(path);
        EXPECT_EQ(row.targetName(), QFileInfo("/x" + path).fileName()) << qPrintable(path);
    }
}

TEST(AuditPreflightRows, FileSetDisposition)
{
    // One notice is filled in step by step and never cleared, so each new text also proves a
    // priority: isSplit wins over followed members, these win over retracted names, and the first
    // text is what remains when none is set.
    RelationPrecheck::FileSetNotice notice;
    EXPECT_EQ(Presentation::fileSetDisposition(notice, zh), "本次移动会拆散这组成套文件（部分成员无法随行）");
    notice.retractedNames = {"a.xmp", "b.xmp"};
    EXPECT_EQ(Presentation::fileSetDisposition(notice, zh), "正件不动，已撤回 a.xmp和b.xmp 的移动（整套留在原处）");
    // Each followed entry pairs a reference id with a name, and only the name reaches the text.
    notice.followed = {{"r1", "c.xmp"}};
    EXPECT_EQ(Presentation::fileSetDisposition(notice, zh), "已改为整体移动：c.xmp 随正件同行");
    notice.isSplit = true;
    EXPECT_EQ(Presentation::fileSetDisposition(notice, zh), "已按你的选择拆开移动，成套文件将分处两地");
}

// Selection move dialog -----------------------------------------------------------------------------------------

SelectionMove moveOf(const std::vector<GroupRecord> &groups, const std::vector<CardRecord> &cards)
{
    // Every card passed in is selected by its own id and no group is selected, so the captured
    // scope is exactly the given cards.
    QSet<QString> cardIds;
    for (const CardRecord &card : cards)
        cardIds.insert(card.id);
    return SelectionMove::capture({}, cardIds, groups, cards);
}

TEST(SelectionMoveRules, FileContextWalksFromTheOutermostGroup)
{
    GroupRecord projects = makeGroup("P", "Projects");
    GroupRecord review = makeGroup("R", "Review", QStringLiteral("P"));
    // Stages matter only for a flow group, so the kind has to be set along with the stage list for
    // the path to gain a third part.
    review.kind = GroupRecord::Kind::Flow;
    review.blockConfig = BlockConfig({BlockConfig::Stage{"s1", "Draft", {}, {}}});
    // X and Y name each other as parent. A walk that only stops at a missing parent would never
    // end on these two.
    GroupRecord loopA = makeGroup("X", "Loop A", QStringLiteral("Y"));
    GroupRecord loopB = makeGroup("Y", "Loop B", QStringLiteral("X"));
    CardRecord staged = makeCard("1", QStringLiteral("R"));
    staged.slot = QStringLiteral("s1");
    CardRecord unmatched = makeCard("2", QStringLiteral("R"));
    // This slot matches no stage of the group, as can happen with a stage that no longer exists;
    // the card then counts as unstaged and its stage text is 未分阶段.
    unmatched.slot = QStringLiteral("gone");
    const SelectionMove move = moveOf({projects, review, loopA, loopB},
                                      {staged, unmatched, makeCard("3", {}), makeCard("4", QStringLiteral("X"))});
    // The lookup goes by file reference and not by card id, hence "ref-1" for card "1".
    const auto context = [&](const QString &ref) { return SelectionMovePresentation::fileContext(move, ref, zh); };
    EXPECT_EQ(context("ref-1"), QStringLiteral("Projects / Review / Draft"));
    EXPECT_EQ(context("ref-2"), QStringLiteral("Projects / Review / 未分阶段"));
    EXPECT_EQ(context("ref-3"), QString());
    // The cycle stops at the group met a second time.
    EXPECT_EQ(context("ref-4"), QStringLiteral("Loop B / Loop A"));
    // No value means the reference is not part of the move, whereas the empty text for ref-3 means
    // it is part of it but lies in no group. Callers can tell the two apart.
    EXPECT_EQ(context("not-in-scope"), std::nullopt);
}

TEST(SelectionMoveRules, SkippedRefsKeepTheScopedCardOrder)
{
    const SelectionMove move = moveOf({}, {makeCard("1", {}), makeCard("2", {}), makeCard("3", {}), makeCard("4", {})});
    // Records exist for ref-1 to ref-3 only. ref-4 is left out on purpose, although its card is in
    // the scope.
    QHash<QString, FileRefRecord> refs;
    for (const QString id : {"ref-1", "ref-2", "ref-3"}) {
        FileRefRecord ref;
        ref.id = id;
        ref.currentPath = "/src/" + id;
        refs.insert(id, ref);
    }
    SelectionMove::Resolution pending;
    // The skipped files come from two sources, the unbound references here and the dropped ones in
    // the draft. ref-2 is in neither and must not appear.
    pending.unboundRefIds = {"ref-3", "ref-4"};
    // Card 1 has a folder although its file is dropped below, so a destination can still be shown
    // for it. Card 3 has none.
    pending.directoriesByCardId = {{"1", "/out"}, {"2", "/out"}};
    PlanBuilder::Draft draft;
    draft.droppedRefIds = {"ref-1"};

    // ref-1 comes from the draft and ref-3 from the resolution, and the result follows the order
    // of the cards in the move, not that of the two sources or of the hash.
    const QList<FileRefRecord> skipped = SelectionMovePresentation::skippedRefs(move, pending, draft, refs);
    ASSERT_EQ(skipped.size(), 2); // ref-4 has no record in the snapshot
    EXPECT_EQ(skipped[0].id, "ref-1");
    EXPECT_EQ(skipped[1].id, "ref-3");
    EXPECT_TRUE(SelectionMovePresentation::skippedRefs(std::nullopt, pending, draft, refs).isEmpty());

    const QList<SelectionMovePresentation::ReviewEntry> entries =
        SelectionMovePresentation::reviewEntries(draft, skipped, pending);
    ASSERT_EQ(entries.size(), 2);
    // The reason depends on the source: a dropped reference means the file is unavailable, an
    // unbound one means that no folder was chosen.
    EXPECT_EQ(entries[0].reason, ViewsKey::SourceUnavailable);
    EXPECT_EQ(entries[1].reason, ViewsKey::NoFolderChosen);
    // The path joins the card's folder with the file's current name: "/out" and "/src/ref-1" give
    // "/out/ref-1". Without a folder for the card there is no value.
    EXPECT_EQ(SelectionMovePresentation::skippedDestination(move, pending, skipped[0]), QStringLiteral("/out/ref-1"));
    EXPECT_EQ(SelectionMovePresentation::skippedDestination(move, pending, skipped[1]), std::nullopt);
}

TEST(SelectionMoveRules, ReviewReasonsAndConflicts)
{
    using Issue = PlanBuilder::Issue;
    PlanBuilder::Draft draft;
    draft.items = {makeItem("ok", "/a/1", "/b/1"), makeItem("blocked", "/a/2", "/b/2",
                                                            {Issue::of(Issue::Kind::ConflictingReferenceDestinations)})};
    draft.skippedItems = {makeItem("skip", "/a/3", "/b/3")};
    draft.alreadyAtDestinationItems = {makeItem("there", "/b/4", "/b/4")};
    // Entries follow the draft's lists in order: items, then skipped, then already there. An empty
    // reason marks an item that will be moved.
    const QList<SelectionMovePresentation::ReviewEntry> entries =
        SelectionMovePresentation::reviewEntries(draft, {}, std::nullopt);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].reason, std::nullopt);
    EXPECT_EQ(entries[1].reason, ViewsKey::FolderNotWritable);
    EXPECT_EQ(entries[2].reason, ViewsKey::SkippedByChoice);
    EXPECT_EQ(entries[3].reason, ViewsKey::AlreadyThere);
    // Only "ok" counts: the blocked item, the skipped one and the one already there need no work
    // or can't be done. Before a draft exists the count is 0.
    EXPECT_EQ(SelectionMovePresentation::executableCount(draft), 1);
    EXPECT_EQ(SelectionMovePresentation::executableCount(std::nullopt), 0);

    // A Skip policy alone makes an item a conflict, since a skipped item has neither the overwrite
    // flag nor a collision issue left to show it. The Overwrite policy alone does not: "ok" has
    // its overwrite flag unset.
    const QHash<QString, PlanBuilder::ConflictPolicy> policies = {{"skip", PlanBuilder::ConflictPolicy::Skip},
                                                                   {"ok", PlanBuilder::ConflictPolicy::Overwrite}};
    EXPECT_TRUE(SelectionMovePresentation::isConflict(draft.skippedItems[0], policies));
    EXPECT_FALSE(SelectionMovePresentation::isConflict(draft.items[0], policies));
    // With no policies at all, either a collision rename or the overwrite flag is enough by
    // itself.
    EXPECT_TRUE(SelectionMovePresentation::isConflict(makeItem("n", "/a", "/b 2", {Issue::renamedToAvoidCollision("/b")}), {}));
    EXPECT_TRUE(SelectionMovePresentation::isConflict(makeItem("n", "/a", "/b", {}, true), {}));
}

TEST(SelectionMoveRules, TitlesNamesAndHeights)
{
    // The first flag wins: with both set the title is the result's, not the confirmation's.
    EXPECT_EQ(SelectionMovePresentation::title(true, true), ViewsKey::ResultTitle);
    EXPECT_EQ(SelectionMovePresentation::title(false, true), ViewsKey::ConfirmTitle);
    EXPECT_EQ(SelectionMovePresentation::title(false, false), ViewsKey::MoveTitle);

    SelectionMove::Destination files;
    EXPECT_EQ(SelectionMovePresentation::destinationName(files, zh), "所选文件");
    // The target is a stage of "b" with no stage id, so the text falls back to 未分阶段. A name, once
    // set, replaces that fallback.
    SelectionMove::Destination unstaged{SelectionMove::Target::stageOf("b", std::nullopt), {}, {}, 1, false};
    EXPECT_EQ(SelectionMovePresentation::destinationName(unstaged, zh), "未分阶段");
    unstaged.name = QStringLiteral("Draft");
    EXPECT_EQ(SelectionMovePresentation::destinationName(unstaged, zh), "Draft");

    // 400 - 100 - 80 is 220 and the expected height is 169, so a further 51 is held back. Taking
    // the same 51 from 100 - 30 - 20 = 50 would leave -1, and the second case requires 0, so the
    // height can't go negative.
    EXPECT_EQ(SelectionMovePresentation::bodyMaxHeight(400, 100, 80), 169);
    EXPECT_EQ(SelectionMovePresentation::bodyMaxHeight(100, 30, 20), 0);
}

TEST(SelectionMoveRules, ScopeTitleNamesTheOneSelectedGroup)
{
    const std::vector<GroupRecord> groups = {makeGroup("g", "Photos"), makeGroup("h", "Other")};
    const std::vector<CardRecord> cards = {makeCard("1", QStringLiteral("g")), makeCard("2", QStringLiteral("h"))};
    // The group's name is used only when one group is the whole selection. A second group, or a
    // card selected beside it, switches to the count. Card 2 lies in "h", so in the last case it
    // is not already covered by "g".
    EXPECT_EQ(SelectionMovePresentation::scopeTitle(SelectionMove::capture({"g"}, {}, groups, cards), zh), "Photos");
    EXPECT_EQ(SelectionMovePresentation::scopeTitle(SelectionMove::capture({"g", "h"}, {}, groups, cards), zh),
              "已选 2 项");
    EXPECT_EQ(SelectionMovePresentation::scopeTitle(SelectionMove::capture({"g"}, {"2"}, groups, cards), zh),
              "已选 2 项");
}

// History dock ----------------------------------------------------------------------------------------------------

TEST(HistoryDockRules, SymbolTables)
{
    // This is a sample, and two kinds share a symbol on purpose. The loop over
    // allCanvasOperationKinds further down checks that each listed kind has some symbol, so a kind
    // added there without one fails.
    const QList<std::pair<CanvasOperationKind, const char *>> canvas = {
        {CanvasOperationKind::CreateGroup, "folder.badge.plus"},
        {CanvasOperationKind::RemoveGroup, "minus.rectangle"},
        {CanvasOperationKind::RemoveCards, "minus.rectangle"},
        {CanvasOperationKind::Partition, "square.grid.2x2"},
        {CanvasOperationKind::TogglePreview, "arrow.up.left.and.arrow.down.right"},
        {CanvasOperationKind::MoveGroups, "arrow.up.and.down.and.arrow.left.and.right"},
        {CanvasOperationKind::RemoveAssociation, "minus.circle"},
    };
    for (const auto &[kind, symbol] : canvas)
        EXPECT_EQ(HistoryDockPresentation::symbol(kind), QString::fromLatin1(symbol)) << symbol;
    for (CanvasOperationKind kind : allCanvasOperationKinds())
        EXPECT_FALSE(HistoryDockPresentation::symbol(kind).isEmpty()) << canvasOperationKindRawValue(kind).toStdString();

    using Kind = LandedTimelineStep::Kind;
    EXPECT_EQ(HistoryDockPresentation::landedSymbol(Kind::Apply), "arrow.down.to.line");
    EXPECT_EQ(HistoryDockPresentation::landedSymbol(Kind::RetryUndo), "arrow.clockwise");
    EXPECT_EQ(HistoryDockPresentation::landedSymbol(Kind::RollbackExport), "arrow.uturn.backward.circle");

    using Key = HistoryDockLocalization::Key;
    // The first flag marks the current step and the second an undone one that can be redone. With
    // neither set, the step lies in the past and the action jumps back to it. stepAccessibility
    // takes its two flags in the same order.
    EXPECT_EQ(HistoryDockPresentation::actionDescription(true, false), Key::CurrentStep);
    EXPECT_EQ(HistoryDockPresentation::actionDescription(false, true), Key::RedoToStep);
    EXPECT_EQ(HistoryDockPresentation::actionDescription(false, false), Key::JumpBackToStep);
    EXPECT_EQ(HistoryDockLocalization::stepAccessibility("Move", false, true, zh), "Move，已撤销");
    EXPECT_EQ(HistoryDockLocalization::stepAccessibility("Move", true, false, zh), "Move，当前");
}

TEST(HistoryDockRules, ScrollTarget)
{
    using ID = OperationHistoryEntry::ID;
    // The source is Baseline whatever the id, because these cases vary only the id and the current
    // mark.
    auto entry = [](ID id, bool current) {
        return OperationHistoryEntry{id, {OperationHistoryEntry::Source::Baseline{}}, {}, {}, current, false};
    };
    const QList<OperationHistoryEntry> atBaseline = {entry(ID::baseline(), true), entry(ID::canvas(1), false),
                                                     entry(ID::landed(9), false)};
    // The current mark stays on canvas(1), which lets the same list be tried both at an earlier
    // step and at the latest one.
    const QList<OperationHistoryEntry> atFirst = {entry(ID::baseline(), false), entry(ID::canvas(1), true),
                                                  entry(ID::canvas(2), false)};
    using Target = HistoryDockPresentation::ScrollTarget;
    // The second argument is the number of canvas steps and the third the index of the current
    // one, with no value before the first step. Index 0 of 2 is not the latest step, so the entry
    // marked current is the target. Index 1 of 2 is the latest: the target is then the last entry,
    // canvas(2), despite the mark on canvas(1), and the flag is true.
    EXPECT_EQ(HistoryDockPresentation::scrollTarget(atBaseline, 1, std::nullopt), (Target{ID::baseline(), false}));
    EXPECT_EQ(HistoryDockPresentation::scrollTarget(atFirst, 2, 0), (Target{ID::canvas(1), false}));
    EXPECT_EQ(HistoryDockPresentation::scrollTarget(atFirst, 2, 1), (Target{ID::canvas(2), true}));
    // With no steps and no index, the user is at the latest state already, so the flag is true,
    // and the baseline serves as target because the list has no entry to offer.
    EXPECT_EQ(HistoryDockPresentation::scrollTarget({}, 0, std::nullopt), (Target{ID::baseline(), true}));
    // No current entry when off the latest step: the baseline.
    EXPECT_EQ(HistoryDockPresentation::scrollTarget({entry(ID::canvas(1), false)}, 3, 0),
              (Target{ID::baseline(), false}));
}

// Selected file's detail ----------------------------------------------------------------------------------------

TEST(AuditSelectedDetailRules, SizeDateDestinationAndThumbnailKey)
{
    // Locale and time zone are passed in explicitly, so the expected texts don't depend on the
    // settings of the machine running the test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(AuditSelectedDetailPresentation::sizeDisplay(std::nullopt, english), std::nullopt);
    // A size of 0 is a known size and must give text, unlike no value. The text may not contain
    // the digit 0. The ASSERT below protects the dereference after it.
    const std::optional<QString> zero = AuditSelectedDetailPresentation::sizeDisplay(0, english);
    ASSERT_TRUE(zero);
    EXPECT_FALSE(zero->contains(QLatin1Char('0'))) << zero->toStdString();
    // Units are decimal: 1,500,000 / 1,000,000 is 1.5. With a factor of 1024 it would come to
    // about 1.43.
    EXPECT_EQ(AuditSelectedDetailPresentation::sizeDisplay(1'500'000, english), QStringLiteral("1.5 MB"));

    const QTimeZone utc(QTimeZone::utc());
    EXPECT_EQ(AuditSelectedDetailPresentation::modifiedDisplay(std::nullopt, english, utc), std::nullopt);
    // 2024-01-05 23:30 UTC is already the 6th in Tokyo.
    const qint64 ns = QDateTime(QDate(2024, 1, 5), QTime(23, 30), QTimeZone::utc()).toMSecsSinceEpoch() * 1'000'000;
    // The time is in nanoseconds since the epoch, hence milliseconds times 1'000'000. For this
    // date that is about 1.7e18, which fits in a qint64.
    EXPECT_EQ(AuditSelectedDetailPresentation::modifiedDisplay(ns, english, utc), QStringLiteral("Jan 5, 2024"));
    EXPECT_EQ(AuditSelectedDetailPresentation::modifiedDisplay(ns, english, QTimeZone("Asia/Tokyo")),
              QStringLiteral("Jan 6, 2024"));

    EXPECT_EQ(AuditSelectedDetailPresentation::destinationText(Destination::keep("Tax"), zh), "Tax · 不移动");
    EXPECT_EQ(AuditSelectedDetailPresentation::destinationText(Destination::explicitDest("Tax", "2024"), zh),
              "Tax → 2024");
    // Group and folder are both shown even when their names are equal, and only a default folder
    // gets the suffix.
    EXPECT_EQ(AuditSelectedDetailPresentation::destinationText(Destination::defaultDest("Tax", "Tax"), zh),
              "Tax → Tax · 默认");

    FileRefRecord ref;
    ref.id = QStringLiteral("r");
    ref.currentPath = QStringLiteral("/a/b.pdf");
    // The key joins id, path, status, modification time and scale, so a change in one of them
    // gives a new key. A missing time is written as -1, and a whole scale has no decimals: 2, not
    // 2.0.
    EXPECT_EQ(AuditSelectedDetailPresentation::thumbnailTaskID(ref, 2), "r|/a/b.pdf|ok|-1|2");
    ref.mtime = 17;
    ref.status = FileRefRecord::Status::Missing;
    EXPECT_EQ(AuditSelectedDetailPresentation::thumbnailTaskID(ref, 1.5), "r|/a/b.pdf|missing|17|1.5");
    // A scale of 0 is not usable for sizing a thumbnail, so it is replaced by 2.
    EXPECT_EQ(AuditSelectedDetailPresentation::effectiveScale(0), 2);
}

} // namespace
} // namespace zelvo::test
