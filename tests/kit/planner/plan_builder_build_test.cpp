/*
 * Runs PlanBuilder::build on small sets of groups, cards and file references against a fake disk,
 * and checks the draft that comes back. A card links a reference to a group, the group gives the
 * folder, and the result is an item to carry out, a skipped item, a dropped reference or nothing.
 * The tests follow that path: the folder is judged, then a taken name is resolved, then the
 * operation is chosen from the final path. Later ones cover proposed names, cards that yield no
 * item, folders suggested by a model, and the counts. Most are tables whose rows each get a fresh
 * disk, so no state passes between rows.
 */
#include "tests/kit/planner/fake_disk.h"

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

using test::card;
using test::FakeDisk;
using test::group;
using test::idsOf;
using test::ref;
using Issue = PlanBuilder::Issue;
using Kind = PlanBuilder::Issue::Kind;
using Item = PlanBuilder::DraftItem;
using Op = PlanItemRecord::Op;
using Policy = PlanBuilder::ConflictPolicy;

/// One file, one plain move group sending it to `dest`.
PlanBuilder::Draft buildOne(const FakeDisk &disk, const QString &path, const QString &dest,
                            const QHash<QString, Policy> &policies = {}, const QHash<QString, QString> &renames = {})
{
    // Renames and policies are looked up by reference id, so callers use "R" as the key. The last
    // map, empty here, gives default folders by group id.
    return PlanBuilder::build({group("G", dest)}, {card("C", "R", "G")}, {ref("R", path)}, disk.probe(), renames,
                              policies, {});
}

// The expected issues are compared as a whole vector, so their order matters: the finding about
// the folder itself comes before CrossVolume.
struct DestinationCase
{
    const char *name;
    std::function<void(FakeDisk &)> setUp;
    QString dest;
    std::vector<Issue> issues;
};

TEST(PlanBuilderDestination, checksTheFolderAndItsNearestExistingAncestor)
{
    // A missing folder is judged by its nearest existing ancestor: /top/a/b/c falls back to /top,
    // which is writable, so one WillCreateDirectory covers all three levels. If that ancestor is
    // read-only or a file, the result is TargetDirectoryMissing. TargetNotWritable is kept for a
    // destination that exists itself. Dot components are resolved in the text alone:
    // /dst/./sub/../ becomes /dst although no sub was put on the disk.
    const std::vector<DestinationCase> cases = {
        {"writable folder", [](FakeDisk &d) { d.dir("/dst"); }, "/dst", {}},
        {"read-only folder", [](FakeDisk &d) { d.readOnlyDir("/dst"); }, "/dst", {Issue::of(Kind::TargetNotWritable)}},
        {"regular file in the way", [](FakeDisk &d) { d.file("/dst"); }, "/dst", {Issue::of(Kind::TargetNotWritable)}},
        {"missing, parent writable", [](FakeDisk &d) { d.dir("/top"); }, "/top/new",
         {Issue::of(Kind::WillCreateDirectory)}},
        {"missing three levels down", [](FakeDisk &d) { d.dir("/top"); }, "/top/a/b/c",
         {Issue::of(Kind::WillCreateDirectory)}},
        {"missing below a read-only folder", [](FakeDisk &d) { d.readOnlyDir("/locked"); }, "/locked/a/b",
         {Issue::of(Kind::TargetDirectoryMissing)}},
        {"missing below a file", [](FakeDisk &d) { d.file("/top/file"); }, "/top/file/sub",
         {Issue::of(Kind::TargetDirectoryMissing)}},
        {"nothing exists, not even the root", [](FakeDisk &d) { d.withoutRoot(); }, "/a/b",
         {Issue::of(Kind::TargetDirectoryMissing)}},
        {"other volume", [](FakeDisk &d) { d.mount("/mnt/usb", 7); }, "/mnt/usb",
         {Issue::of(Kind::CrossVolume)}},
        {"new folder on another volume", [](FakeDisk &d) { d.mount("/mnt/usb", 7); }, "/mnt/usb/new/deep",
         {Issue::of(Kind::WillCreateDirectory), Issue::of(Kind::CrossVolume)}},
        {"read-only on another volume", [](FakeDisk &d) { d.mount("/mnt/usb", 7).readOnlyDir("/mnt/usb/ro"); },
         "/mnt/usb/ro", {Issue::of(Kind::TargetNotWritable), Issue::of(Kind::CrossVolume)}},
        {"blocked folder is never tested for volumes",
         [](FakeDisk &d) { d.mount("/mnt/usb", 7).readOnlyDir("/mnt/usb/ro"); }, "/mnt/usb/ro/new",
         {Issue::of(Kind::TargetDirectoryMissing)}},
        {"trailing separator and dot components are standardized", [](FakeDisk &d) { d.dir("/dst"); },
         "/dst/./sub/../", {}},
        {"relative folder", [](FakeDisk &d) { d.dir("/dst"); }, "dst", {Issue::of(Kind::TargetDirectoryMissing)}},
    };
    for (const DestinationCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.file("/src/a.txt");
        // Runs after the source file is in place, so a row may change the disk around it, as
        // withoutRoot() does.
        c.setUp(disk);
        const PlanBuilder::Draft draft = buildOne(disk, "/src/a.txt", c.dest);
        ASSERT_EQ(draft.items.size(), 1u);
        EXPECT_EQ(draft.items[0].issues, c.issues);
        // Derived from the expected issues instead of being stored in each row: one blocking issue
        // is enough to block the item, while WillCreateDirectory or CrossVolume leaves it free to
        // run.
        const bool blocks = std::any_of(c.issues.begin(), c.issues.end(), [](const Issue &i) { return i.blocks(); });
        EXPECT_EQ(draft.items[0].blocked(), blocks);
        EXPECT_EQ(draft.blockedCount(), blocks ? 1 : 0);
    }
}

TEST(PlanBuilderDestination, relativeFolderIsNeverLookedUp)
{
    FakeDisk disk;
    disk.file("/src/a.txt");
    // The operating system would resolve a relative path against the working directory of the
    // process, so the plan would depend on where the program was started. The item is blocked
    // before the disk is asked.
    const PlanBuilder::Draft draft = buildOne(disk, "/src/a.txt", "Documents/x");
    ASSERT_EQ(draft.items.size(), 1u);
    EXPECT_TRUE(draft.items[0].blocked());
    EXPECT_FALSE(disk.wasAskedAbout("Documents"));
}

TEST(PlanBuilderDestination, eachFolderIsCheckedOncePerBuild)
{
    FakeDisk disk;
    disk.dir("/dst").file("/src/a").file("/src/b").file("/src/c");
    // Three cards share one folder, so a check made per card would give three writable questions.
    // The single one expected below shows that the answer is kept for the length of the build.
    const PlanBuilder::Draft draft = PlanBuilder::build(
        {group("G", "/dst")}, {card("1", "A", "G"), card("2", "B", "G"), card("3", "C", "G")},
        {ref("A", "/src/a"), ref("B", "/src/b"), ref("C", "/src/c")}, disk.probe(), {}, {}, {});
    EXPECT_EQ(draft.items.size(), 3u);
    EXPECT_EQ(disk.writableQuestions("/dst"), 1);
}

struct CollisionCase
{
    const char *name;
    QStringList existing;
    // Without a value no entry goes into the policy map, which tests the default rather than an
    // explicit AppendIndex.
    std::optional<Policy> policy;
    QString source;
    QString expectedTo;
    std::vector<Issue> issues;
    bool overwrite;
    // Decides in which of the draft's two lists the item is expected.
    bool skipped;
};

TEST(PlanBuilderCollision, policyDecidesWhatATakenTargetBecomes)
{
    const QString wanted = "/dst/report.pdf";
    // The search begins at 2, so with report.pdf and numbers 2 and 3 taken it settles on 4. The
    // number goes before the last dot, which turns a.tar.gz into "a.tar 2.gz", but a dot in first
    // place starts no extension, so .env becomes ".env 2". The rename issue carries the wanted
    // path, not the one chosen. Overwrite and Skip both keep the wanted path and differ in the
    // flag and the list.
    const std::vector<CollisionCase> cases = {
        {"free target", {}, std::nullopt, "/src/report.pdf", wanted, {}, false, false},
        {"default is the free-name search", {wanted}, std::nullopt, "/src/report.pdf", "/dst/report 2.pdf",
         {Issue::renamedToAvoidCollision(wanted)}, false, false},
        {"search goes on past taken names", {wanted, "/dst/report 2.pdf", "/dst/report 3.pdf"}, Policy::AppendIndex,
         "/src/report.pdf", "/dst/report 4.pdf", {Issue::renamedToAvoidCollision(wanted)}, false, false},
        {"overwrite keeps the target", {wanted}, Policy::Overwrite, "/src/report.pdf", wanted,
         {Issue::of(Kind::OverwriteExisting)}, true, false},
        {"skip takes the item out", {wanted}, Policy::Skip, "/src/report.pdf", wanted, {}, false, true},
        {"name without extension", {"/dst/README"}, std::nullopt, "/src/README", "/dst/README 2",
         {Issue::renamedToAvoidCollision("/dst/README")}, false, false},
        {"only the last dot starts the extension", {"/dst/a.tar.gz"}, std::nullopt, "/src/a.tar.gz",
         "/dst/a.tar 2.gz", {Issue::renamedToAvoidCollision("/dst/a.tar.gz")}, false, false},
        {"a leading dot is part of the name", {"/dst/.env"}, std::nullopt, "/src/.env", "/dst/.env 2",
         {Issue::renamedToAvoidCollision("/dst/.env")}, false, false},
    };
    for (const CollisionCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.dir("/dst").file(c.source);
        for (const QString &path : c.existing)
            disk.file(path);
        QHash<QString, Policy> policies;
        if (c.policy)
            policies.insert("R", *c.policy);
        const PlanBuilder::Draft draft = buildOne(disk, c.source, "/dst", policies);
        const std::vector<Item> &list = c.skipped ? draft.skippedItems : draft.items;
        ASSERT_EQ(list.size(), 1u);
        // The sum rules out an item that lands in both lists, which the size check on one of them
        // would miss.
        EXPECT_EQ(draft.items.size() + draft.skippedItems.size(), 1u);
        EXPECT_EQ(list[0].toPath, c.expectedTo);
        EXPECT_EQ(list[0].issues, c.issues);
        EXPECT_EQ(list[0].overwrite, c.overwrite);
        EXPECT_EQ(draft.userSkippedCount(), c.skipped ? 1 : 0);
    }
}

TEST(PlanBuilderCollision, targetsDifferingOnlyInCaseCollideWithinTheDraft)
{
    FakeDisk disk;
    disk.dir("/dst").file("/src/a/Report.pdf").file("/src/b/report.pdf");
    // Nothing exists in /dst, so the clash comes from the path the first item has claimed. On a
    // disk that ignores case, Report.pdf and report.pdf would be one file and the second move
    // would hit the first.
    const PlanBuilder::Draft draft = PlanBuilder::build(
        {group("G", "/dst")}, {card("1", "A", "G"), card("2", "B", "G")},
        {ref("A", "/src/a/Report.pdf"), ref("B", "/src/b/report.pdf")}, disk.probe(), {}, {}, {});
    ASSERT_EQ(draft.items.size(), 2u);
    EXPECT_EQ(draft.items[0].toPath, "/dst/Report.pdf");
    EXPECT_EQ(draft.items[1].toPath, "/dst/report 2.pdf");
    EXPECT_EQ(draft.items[1].issues, std::vector<Issue>{Issue::renamedToAvoidCollision("/dst/report.pdf")});
    EXPECT_EQ(draft.renamedCount(), 1);
    EXPECT_EQ(draft.conflictCount(), 1);
}

TEST(PlanBuilderCollision, overwriteNeverReplacesAnotherItemsTarget)
{
    FakeDisk disk;
    disk.dir("/dst").file("/src/a/x.txt").file("/src/b/x.txt");
    // Neither x.txt exists in /dst, so the first target is free and needs no overwrite. The second
    // meets a path claimed by the first; its policy covers files on the disk only, and it goes to
    // the free-name search instead.
    const PlanBuilder::Draft draft = PlanBuilder::build(
        {group("G", "/dst")}, {card("1", "A", "G"), card("2", "B", "G")},
        {ref("A", "/src/a/x.txt"), ref("B", "/src/b/x.txt")}, disk.probe(), {},
        {{"A", Policy::Overwrite}, {"B", Policy::Overwrite}}, {});
    ASSERT_EQ(draft.items.size(), 2u);
    EXPECT_EQ(draft.items[0].toPath, "/dst/x.txt");
    EXPECT_FALSE(draft.items[0].overwrite);
    EXPECT_EQ(draft.items[1].toPath, "/dst/x 2.txt");
    EXPECT_FALSE(draft.items[1].overwrite);
    EXPECT_TRUE(draft.items[1].has(Kind::RenamedToAvoidCollision));
}

TEST(PlanBuilderCollision, searchStopsTestingAtTenThousand)
{
    FakeDisk disk;
    disk.file("/src/x.txt").dir("/dst").everythingExistsBelow("/dst");
    // Each candidate is reported as taken, so without a limit the search would not end. It gives
    // back number 10000 without a free answer from the disk.
    const PlanBuilder::Draft draft = buildOne(disk, "/src/x.txt", "/dst");
    ASSERT_EQ(draft.items.size(), 1u);
    EXPECT_EQ(draft.items[0].toPath, "/dst/x 10000.txt");
}

TEST(PlanBuilderCollision, numberedNameStillFitsInOnePathComponent)
{
    // 125 two-byte letters and ".txt": 254 bytes, so " 2" only fits when the stem gives up one letter.
    const QString name = QString(125, u'é') + ".txt";
    FakeDisk disk;
    disk.file("/src/" + name).file("/dst/" + name);
    const PlanBuilder::Draft draft = buildOne(disk, "/src/" + name, "/dst");
    ASSERT_EQ(draft.items.size(), 1u);
    // With all 125 letters the name would take 250 + 2 + 4 = 256 bytes, one over the 255 allowed.
    // With 124 it takes 248 + 2 + 4 = 254. The stem is shortened, so the number and the extension
    // survive.
    EXPECT_EQ(draft.items[0].toPath, "/dst/" + QString(124, u'é') + " 2.txt");
}

TEST(PlanBuilderCollision, candidateEqualToTheFilesOwnPathIsTaken)
{
    FakeDisk disk;
    disk.file("/dst/x 2.txt").file("/dst/x.txt");
    // The wanted x.txt is taken, and the first candidate, "x 2.txt", exists too, but it is the
    // very file being renamed. Treating it as taken would push the file on to "x 3.txt" for no
    // gain.
    const PlanBuilder::Draft draft = buildOne(disk, "/dst/x 2.txt", "/dst", {}, {{"R", "x.txt"}});
    ASSERT_EQ(draft.items.size(), 1u);
    EXPECT_EQ(draft.items[0].fromPath, "/dst/x 2.txt");
    // Source and target are equal here, yet the item stays in the draft as a Rename, unlike a file
    // whose wanted path is already its own.
    EXPECT_EQ(draft.items[0].toPath, "/dst/x 2.txt");
    EXPECT_EQ(draft.items[0].op, Op::Rename);
}

TEST(PlanBuilderCollision, skippedItemKeepsTheWantedTargetAndClaimsNothing)
{
    FakeDisk disk;
    // The target folder is on another volume and already holds x.txt, so both files meet a taken
    // name.
    disk.mount("/mnt/usb", 9).file("/mnt/usb/dst/x.txt").file("/src/a/x.txt").file("/src/b/x.txt");
    const PlanBuilder::Draft draft = PlanBuilder::build(
        {group("G", "/mnt/usb/dst")}, {card("1", "A", "G"), card("2", "B", "G")},
        {ref("A", "/src/a/x.txt"), ref("B", "/src/b/x.txt")}, disk.probe(), {}, {{"A", Policy::Skip}}, {});
    ASSERT_EQ(draft.skippedItems.size(), 1u);
    // The skipped item has no issues at all, not even CrossVolume, which the second item does get
    // for the same folder.
    EXPECT_EQ(draft.skippedItems[0], (Item{"A", Op::Move, "/src/a/x.txt", "/mnt/usb/dst/x.txt", {}, false}));
    // The skipped file claimed nothing: the next one takes the first free name.
    ASSERT_EQ(draft.items.size(), 1u);
    EXPECT_EQ(draft.items[0].toPath, "/mnt/usb/dst/x 2.txt");
    EXPECT_TRUE(draft.items[0].has(Kind::CrossVolume));
    // The skipped item and the renamed one both count as conflicts, since each met a taken name.
    EXPECT_EQ(draft.conflictCount(), 2);
    EXPECT_EQ(draft.skipCount(), 1);
}

TEST(PlanBuilderOperation, followsFolderAndNameChanges)
{
    struct Case
    {
        const char *name;
        QString dest;
        // Without a value no rename is passed and the file's own name is the wanted one.
        std::optional<QString> rename;
        QStringList existing;
        Op op;
        QString to;
    };
    // The operation follows from comparing the source with the final path, after any free-name
    // search. That is why a.txt sent to /dst without a new name becomes MoveRename once "a 2.txt"
    // is chosen. Folders are compared in cleaned form, so /src/ is still the same folder and gives
    // Rename.
    const std::vector<Case> cases = {
        {"same folder, new name", "/src", "b.txt", {}, Op::Rename, "/src/b.txt"},
        {"same folder written differently", "/src/", "b.txt", {}, Op::Rename, "/src/b.txt"},
        {"same folder, free name chosen", "/src", "b.txt", {"/src/b.txt"}, Op::Rename, "/src/b 2.txt"},
        {"other folder, same name", "/dst", std::nullopt, {}, Op::Move, "/dst/a.txt"},
        {"other folder, new name", "/dst", "b.txt", {}, Op::MoveRename, "/dst/b.txt"},
        {"other folder, free name chosen", "/dst", std::nullopt, {"/dst/a.txt"}, Op::MoveRename, "/dst/a 2.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.dir("/dst").file("/src/a.txt");
        for (const QString &path : c.existing)
            disk.file(path);
        QHash<QString, QString> renames;
        if (c.rename)
            renames.insert("R", *c.rename);
        const PlanBuilder::Draft draft = buildOne(disk, "/src/a.txt", c.dest, {}, renames);
        ASSERT_EQ(draft.items.size(), 1u);
        EXPECT_EQ(draft.items[0].op, c.op);
        EXPECT_EQ(draft.items[0].toPath, c.to);
    }
}

TEST(PlanBuilderRenames, proposedNamesAreMadeUsableAsFileNames)
{
    const QString longName = QString(300, u'é') + ".txt";
    struct Case
    {
        const char *name;
        QString proposal;
        QString expectedTo; // empty: no item (falls back to the file's own name in its own folder)
    };
    // Control characters are removed and only the last path component is kept, so a proposal
    // cannot move a file to another folder. When this leaves an empty name, "." or "..", the file
    // keeps its own name. It is then already in place, so these rows expect no item.
    const std::vector<Case> cases = {
        {"control characters removed", "new\nname\t.txt", "/src/newname.txt"},
        {"folder part ignored", "../../etc/passwd", "/src/passwd"},
        {"only control characters: own name", "\n\r", ""},
        {"dot: own name", ".", ""},
        {"dot dot: own name", "..", ""},
        {"empty: own name", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.file("/src/a.txt");
        const PlanBuilder::Draft draft = buildOne(disk, "/src/a.txt", "/src", {}, {{"R", c.proposal}});
        if (c.expectedTo.isEmpty()) {
            EXPECT_TRUE(draft.items.empty());
            continue;
        }
        ASSERT_EQ(draft.items.size(), 1u);
        EXPECT_EQ(draft.items[0].toPath, c.expectedTo);
    }

    FakeDisk disk;
    disk.file("/src/a.txt");
    const PlanBuilder::Draft draft = buildOne(disk, "/src/a.txt", "/src", {}, {{"R", longName}});
    ASSERT_EQ(draft.items.size(), 1u);
    // Drops the five characters of "/src/", leaving the bare file name.
    const QString name = draft.items[0].toPath.mid(5);
    EXPECT_LE(name.toUtf8().size(), 255);
    // The name is cut at the end, so the ".txt" of the long proposal is lost. A cut in the middle
    // of a letter would leave a character that breaks the prefix test.
    EXPECT_TRUE(longName.startsWith(name));
    EXPECT_EQ(name.size(), 127); // two bytes per "é": 127 fit, the 128th would not
}

TEST(PlanBuilderBuild, countsDroppedAndUngroupedCardsByTheirReason)
{
    FakeDisk disk;
    disk.dir("/dst").file("/src/ok").file("/src/loose").file("/src/flow").file("/src/keep").file("/src/fallback");
    disk.file("/src/nodest").file("/src/unknowngroup").trashFolder("/home/u/.local/share/Trash");
    disk.file("/home/u/.local/share/Trash/files/binned");

    // All four have a usable folder, so it must be the action or the kind that keeps their cards
    // out of the plan.
    GroupRecord keep = group("Keep", "/dst", GroupRecord::Action::Keep);
    GroupRecord cleanup = group("Cleanup", "/dst", GroupRecord::Action::CleanupSuggest);
    GroupRecord flow = group("Flow", "/dst", GroupRecord::Action::Move, GroupRecord::Kind::Flow);
    GroupRecord calendar = group("Cal", "/dst", GroupRecord::Action::Move, GroupRecord::Kind::Calendar);
    const std::vector<GroupRecord> groups = {group("G", "/dst"), group("Empty", QString("")), group("None", {}),
                                             keep, cleanup, flow, calendar};
    // The status alone drops the first three bad references. Binned has no such status and is
    // dropped because its path lies inside the Trash folder set on the disk.
    const std::vector<FileRefRecord> refs = {
        ref("Ok", "/src/ok"),
        ref("Missing", "/src/missing", FileRefRecord::Status::Missing),
        ref("Excluded", "/src/excluded", FileRefRecord::Status::Excluded),
        ref("Trashed", "/src/trashed", FileRefRecord::Status::Trashed),
        ref("Binned", "/home/u/.local/share/Trash/files/binned"),
        ref("Loose", "/src/loose"),
        ref("Flow", "/src/flow"),
        ref("Keep", "/src/keep"),
        ref("Fallback", "/src/fallback"),
        ref("NoDest", "/src/nodest"),
        ref("UnknownGroup", "/src/unknowngroup"),
    };
    // Each card ends in one place. c2 to c6 are dropped, and that check comes before the group is
    // looked at, as c4 has no group. c7, c8, c9 and c14 count as ungrouped. c10 and c11 belong to
    // groups that move nothing, c13 has no folder from any source and c15 names an unknown
    // reference; these four leave no trace in the draft. c1 and c12 become items.
    const std::vector<CardRecord> cards = {
        card("c1", "Ok", "G"),
        card("c2", "Missing", "G"),
        card("c3", "Missing", "Keep"), // a missing file is dropped whatever its group, once per card
        card("c4", "Excluded", {}),
        card("c5", "Trashed", "Flow"),
        card("c6", "Binned", "G"),
        card("c7", "Loose", {}),
        card("c8", "Flow", "Flow"),
        card("c9", "Flow", "Cal"),
        card("c10", "Keep", "Keep"),
        card("c11", "Keep", "Cleanup"),
        card("c12", "Fallback", "Empty"),
        card("c13", "NoDest", "None"),
        card("c14", "UnknownGroup", "Gone"),
        card("c15", "NotARef", "G"),
    };
    const PlanBuilder::Draft draft = PlanBuilder::build(groups, cards, refs, disk.probe(), {}, {},
                                                        {{"Empty", "/dst/fallback"}});
    // In card order, with one entry per card, so Missing appears twice.
    EXPECT_EQ(draft.droppedRefIds, QStringList({"Missing", "Missing", "Excluded", "Trashed", "Binned"}));
    EXPECT_EQ(draft.ungroupedCount, 4); // loose, flow, calendar, unknown group
    EXPECT_EQ(idsOf(draft.items), QStringList({"Ok", "Fallback"}));
    // The first "fallback" is the folder taken from the defaults map under the group's id, the
    // second is the file's name.
    EXPECT_EQ(draft.items[1].toPath, "/dst/fallback/fallback");
    EXPECT_TRUE(draft.skippedItems.empty());
    EXPECT_TRUE(draft.alreadyAtDestinationItems.empty());
}

TEST(PlanBuilderBuild, ownDestinationWinsOverTheDefault)
{
    FakeDisk disk;
    disk.dir("/own").dir("/default").file("/src/a");
    // Both folders exist and are writable, so only the order of preference can decide between
    // them.
    const PlanBuilder::Draft draft = PlanBuilder::build({group("G", "/own")}, {card("C", "R", "G")},
                                                        {ref("R", "/src/a")}, disk.probe(), {}, {},
                                                        {{"G", "/default"}});
    ASSERT_EQ(draft.items.size(), 1u);
    EXPECT_EQ(draft.items[0].toPath, "/own/a");
}

TEST(PlanBuilderBuild, fileShownByTwoCardsIsPlannedOnceOrBlocked)
{
    FakeDisk disk;
    disk.dir("/one").dir("/two").file("/src/a");
    const std::vector<FileRefRecord> refs = {ref("R", "/src/a")};
    // Two cards show one file. A plan with an item per card would move it twice, and the second
    // move would find no source.
    const std::vector<CardRecord> cards = {card("c1", "R", "G1"), card("c2", "R", "G2")};

    // The same folder written two ways is one destination.
    PlanBuilder::Draft same = PlanBuilder::build({group("G1", "/one"), group("G2", "/one/./")}, cards, refs,
                                                 disk.probe(), {}, {}, {});
    ASSERT_EQ(same.items.size(), 1u);
    EXPECT_EQ(same.items[0].toPath, "/one/a");
    EXPECT_FALSE(same.items[0].blocked());

    PlanBuilder::Draft different = PlanBuilder::build({group("G1", "/one"), group("G2", "/two")}, cards, refs,
                                                      disk.probe(), {}, {}, {});
    ASSERT_EQ(different.items.size(), 1u);
    // Neither folder is preferred. The item keeps the source as its target, so it names no
    // destination that could be mistaken for a choice.
    EXPECT_EQ(different.items[0],
              (Item{"R", Op::Move, "/src/a", "/src/a", {Issue::of(Kind::ConflictingReferenceDestinations)}, false}));
    EXPECT_EQ(different.blockedCount(), 1);
    EXPECT_EQ(different.skipCount(), 1);
}

TEST(PlanBuilderBuild, fileAlreadyInPlaceYieldsNothing)
{
    FakeDisk disk;
    disk.file("/dst/a.txt");
    const PlanBuilder::Draft draft = buildOne(disk, "/dst/a.txt", "/dst/");
    EXPECT_TRUE(draft.items.empty());
    // A file already in place is left out altogether; build does not report it in this list
    // either.
    EXPECT_TRUE(draft.alreadyAtDestinationItems.empty());
}

TEST(PlanBuilderBuild, canonicallyEquivalentPathsAreTheSame)
{
    // "é" precomposed in the file's path, decomposed in the group's folder.
    const QString composed = QString::fromUtf8("/caf\xC3\xA9");
    const QString decomposed = QString::fromUtf8("/cafe\xCC\x81");
    FakeDisk disk;
    disk.file(composed + "/a.txt").dir(decomposed);
    // Compared by code units the two folders would differ, and the file would be planned as a move
    // into the folder it is already in.
    const PlanBuilder::Draft draft = buildOne(disk, composed + "/a.txt", decomposed);
    EXPECT_TRUE(draft.items.empty());
}

struct ModelDestinationCase
{
    const char *name;
    QString dest;
    bool accepted;
};

TEST(PlanBuilderModelDestination, mustBeAbsoluteCleanAndOutsideProtectedFolders)
{
    // A refused folder gives TargetDirectoryMissing whether it exists or not: .ssh is on the disk
    // and is still refused. Text that would need cleaning is rejected instead of cleaned, unlike a
    // folder from the user. The data folder is matched ignoring case and by whole components, so
    // data/ZELVO/sub is inside it but data/zelvo-export is not. The length limit counts bytes of
    // one component, here 256 against 255.
    const std::vector<ModelDestinationCase> cases = {
        {"plain absolute folder", "/home/u/Documents/Invoices", true},
        {"new folder below the home", "/home/u/Projects/New", true},
        {"relative", "Documents/Invoices", false},
        {"tilde", "~/Documents", false},
        {"parent component", "/home/u/Documents/../../../etc", false},
        {"dot component", "/home/u/./Documents", false},
        {"empty component", "/home/u//Documents", false},
        {"trailing separator", "/home/u/Documents/", false},
        {"the root", "/", false},
        {"hidden folder", "/home/u/.ssh", false},
        {"inside a hidden folder", "/home/u/.config/autostart", false},
        {"the data folder", "/home/u/data/zelvo", false},
        {"inside the data folder", "/home/u/data/zelvo/sub", false},
        {"data folder in other letter case", "/home/u/data/ZELVO/sub", false},
        {"sibling of the data folder", "/home/u/data/zelvo-export", true},
        {"the Trash", "/home/u/Bin", false},
        {"inside the Trash", "/home/u/Bin/files", false},
        {"control character in a component", "/home/u/Docu\nments", false},
        {"component over 255 bytes", "/home/u/" + QString(256, u'x'), false},
    };
    for (const ModelDestinationCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.dir("/home/u/Documents/Invoices").dir("/home/u/.ssh").dir("/home/u/data/zelvo").file("/src/a.txt");
        disk.trashFolder("/home/u/Bin").dataDirectory("/home/u/data/zelvo");
        GroupRecord g = group("G", c.dest);
        // This mark on the group is what switches the stricter rules on; the path alone does not
        // tell who chose it.
        g.destSource = Source::Ai;
        const PlanBuilder::Draft draft = PlanBuilder::build({g}, {card("C", "R", "G")}, {ref("R", "/src/a.txt")},
                                                            disk.probe(), {}, {}, {});
        ASSERT_EQ(draft.items.size(), 1u);
        EXPECT_EQ(draft.items[0].has(Kind::TargetDirectoryMissing), !c.accepted);
        EXPECT_EQ(draft.items[0].blocked(), !c.accepted);

        // The same folder chosen by the user is planned as usual.
        g.destSource = Source::User;
        const PlanBuilder::Draft user = PlanBuilder::build({g}, {card("C", "R", "G")}, {ref("R", "/src/a.txt")},
                                                           disk.probe(), {}, {}, {});
        // Relative paths are left out because they are refused whoever chose them, and the root is
        // not tested for the user. The other rows show that the extra rules apply to model folders
        // only.
        if (c.dest.startsWith('/') && c.dest != "/") {
            ASSERT_EQ(user.items.size(), 1u);
            EXPECT_FALSE(user.items[0].has(Kind::TargetDirectoryMissing));
        }
    }
}

TEST(PlanBuilderModelDestination, fallbackFolderIsNotTheModels)
{
    FakeDisk disk;
    disk.dir("/home/u/.hidden").file("/src/a.txt");
    GroupRecord g = group("G", QString());
    // The mark describes the group's own folder. The folder used here comes from the defaults map,
    // so the ban on hidden folders does not apply although the group is marked Ai.
    g.destSource = Source::Ai;
    const PlanBuilder::Draft draft = PlanBuilder::build({g}, {card("C", "R", "G")}, {ref("R", "/src/a.txt")},
                                                        disk.probe(), {}, {}, {{"G", "/home/u/.hidden"}});
    ASSERT_EQ(draft.items.size(), 1u);
    EXPECT_FALSE(draft.items[0].blocked());
}

TEST(PlanBuilderConflictPolicy, rawValuesRoundTrip)
{
    for (Policy policy : {Policy::AppendIndex, Policy::Skip, Policy::Overwrite})
        EXPECT_EQ(PlanBuilder::conflictPolicyFromRawValue(PlanBuilder::conflictPolicyRawValue(policy)), policy);
    // The round trip would pass with any three distinct spellings, so the exact texts are fixed
    // here.
    EXPECT_EQ(PlanBuilder::conflictPolicyRawValue(Policy::AppendIndex), "appendIndex");
    EXPECT_EQ(PlanBuilder::conflictPolicyRawValue(Policy::Skip), "skip");
    EXPECT_EQ(PlanBuilder::conflictPolicyRawValue(Policy::Overwrite), "overwrite");
    // Matching is exact, including letter case, and an unknown text gives no value instead of a
    // default policy.
    EXPECT_EQ(PlanBuilder::conflictPolicyFromRawValue("append_index"), std::nullopt);
    EXPECT_EQ(PlanBuilder::conflictPolicyFromRawValue("Skip"), std::nullopt);
}

TEST(PlanBuilderDraft, countsFollowTheItems)
{
    PlanBuilder::Draft draft;
    // Filled by hand, without build, so the counts are shown to depend on the lists alone. Each
    // item carries one issue, which lets a wrong count be traced to a single item.
    draft.items = {
        Item{"a", Op::Move, "/s/a", "/d/a", {Issue::of(Kind::CrossVolume)}, false},
        Item{"b", Op::Rename, "/s/b", "/s/c", {Issue::renamedToAvoidCollision("/s/x")}, false},
        Item{"c", Op::MoveRename, "/s/c", "/d/e", {Issue::of(Kind::OverwriteExisting)}, true},
        Item{"d", Op::Move, "/s/d", "/n/d", {Issue::of(Kind::WillCreateDirectory)}, false},
        Item{"e", Op::Move, "/s/e", "/s/e", {Issue::of(Kind::ConflictingReferenceDestinations)}, false},
        Item{"f", Op::Move, "/s/f", "/r/f", {Issue::of(Kind::TargetNotWritable)}, false},
    };
    draft.skippedItems = {Item{"g", Op::Move, "/s/g", "/d/g", {}, false}};
    draft.alreadyAtDestinationItems = {Item{"h", Op::Move, "/d/h", "/d/h", {}, false},
                                       Item{"i", Op::Move, "/d/i", "/d/i", {}, false}};
    // Counts by operation, blocked or not: a, d, e and f are Move. MoveRename is not among them,
    // so c counts below as a rename together with b.
    EXPECT_EQ(draft.moveCount(), 4);
    EXPECT_EQ(draft.renameCount(), 2);
    // The renamed b, the overwriting c and the skipped g. The blocked e is left out although its
    // issue is named a conflict.
    EXPECT_EQ(draft.conflictCount(), 3);
    EXPECT_EQ(draft.userSkippedCount(), 1);
    EXPECT_EQ(draft.blockedCount(), 2);
    // Everything that will not be carried out: 1 skipped by the user, 2 already at their
    // destination and 2 blocked.
    EXPECT_EQ(draft.skipCount(), 5);
    EXPECT_EQ(draft.crossVolumeCount(), 1);
    EXPECT_EQ(draft.willCreateDirectoryCount(), 1);
    EXPECT_EQ(draft.renamedCount(), 1);
}

} // namespace
} // namespace zelvo
