/*
 * Checks the plans that PlanBuilder makes for renaming in place, exporting into group subfolders,
 * trashing, and moving to chosen folders. The tests describe a disk with FakeDisk, pass its probe
 * to a build function and mostly compare whole items: operation, source, target, issues and
 * overwrite flag. A reference can become an item, be skipped, be dropped, or appear nowhere
 * because nothing has to be done, and much of the checking is about which of these applies. Names
 * are claimed in a fixed order, so an earlier item keeps the wanted name and a later one gets the
 * next free number.
 */
#include "tests/kit/planner/fake_disk.h"

#include <gtest/gtest.h>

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

// Renaming in place

struct RenameCase
{
    const char *name;
    // Only the last path component is used, without control characters: "x/y.txt" gives "y.txt".
    // If nothing usable remains, as with "//" or "..", the reference is dropped.
    QString proposal;
    // Paths on the disk in addition to "/d/a.txt", which the loop always adds as the source.
    QStringList existing;
    std::optional<Item> item; // nothing: no item
    // Tells apart the two ways of having no item. An unusable proposal lists the reference in
    // droppedRefIds, while a proposal equal to the present name leaves no trace.
    bool dropped;
};

TEST(PlanBuilderRename, proposalBecomesANameInTheFilesOwnFolder)
{
    // In the second case "/d/A.txt" exists and must still not count as taken. On a disk that
    // ignores letter case it is the source itself, and numbering it would give "A 2.txt" for a
    // harmless change of case.
    const std::vector<RenameCase> cases = {
        {"plain rename", "b.txt", {}, Item{"R", Op::Rename, "/d/a.txt", "/d/b.txt", {}, false}, false},
        {"change of letter case only, disk says taken", "A.txt", {"/d/A.txt"},
         Item{"R", Op::Rename, "/d/a.txt", "/d/A.txt", {}, false}, false},
        {"folder part ignored", "x/y.txt", {}, Item{"R", Op::Rename, "/d/a.txt", "/d/y.txt", {}, false}, false},
        {"taken name", "b.txt", {"/d/b.txt"},
         Item{"R", Op::Rename, "/d/a.txt", "/d/b 2.txt", {Issue::renamedToAvoidCollision("/d/b.txt")}, false},
         false},
        {"control characters removed", "b\a\n.txt", {}, Item{"R", Op::Rename, "/d/a.txt", "/d/b.txt", {}, false},
         false},
        {"same name", "a.txt", {}, std::nullopt, false},
        {"dot", ".", {}, std::nullopt, true},
        {"dot dot", "..", {}, std::nullopt, true},
        {"empty", "", {}, std::nullopt, true},
        {"only separators", "//", {}, std::nullopt, true},
        {"only control characters", "\t\r\n", {}, std::nullopt, true},
    };
    for (const RenameCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.file("/d/a.txt");
        for (const QString &path : c.existing)
            disk.file(path);
        const PlanBuilder::Draft draft = PlanBuilder::buildRename({ref("R", "/d/a.txt")}, {{"R", c.proposal}},
                                                                  disk.probe());
        if (c.item) {
            ASSERT_EQ(draft.items.size(), 1u);
            // Comparing the whole item also covers the issue list and the overwrite flag. A
            // collision issue holds the path that was wanted, "/d/b.txt", not the one that was
            // given, "/d/b 2.txt".
            EXPECT_EQ(draft.items[0], *c.item);
        } else {
            EXPECT_TRUE(draft.items.empty());
        }
        EXPECT_EQ(draft.droppedRefIds, c.dropped ? QStringList{"R"} : QStringList{});
    }
}

TEST(PlanBuilderRename, aCaseOnlyRenameIsOneOnlyWhenTheOtherNameIsTheSameFile)
{
    struct Case
    {
        const char *name;
        QStringList existing;
        // The answer the probe gives when asked whether two paths are one file. In the last case
        // it is false and the rename still goes through, because nothing exists under the new
        // name.
        bool sameFile;
        Item item;
    };
    const std::vector<Case> cases = {
        {"another file under the new case", {"/d/A.txt"}, false,
         Item{"R", Op::Rename, "/d/a.txt", "/d/A 2.txt", {Issue::renamedToAvoidCollision("/d/A.txt")}, false}},
        {"the file itself on a disk ignoring case", {"/d/A.txt"}, true,
         Item{"R", Op::Rename, "/d/a.txt", "/d/A.txt", {}, false}},
        {"nothing under the new case", {}, false, Item{"R", Op::Rename, "/d/a.txt", "/d/A.txt", {}, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        disk.file("/d/a.txt");
        for (const QString &path : c.existing)
            disk.file(path);
        PlanBuilder::FSProbe probe = disk.probe();
        const bool same = c.sameFile;
        // Replaces the fake disk's own answer, so that the same existing path "/d/A.txt" can stand
        // for a second file in one case and for "a.txt" seen under another spelling in the next.
        probe.sameFile = [same](const QString &, const QString &) { return same; };
        const PlanBuilder::Draft draft = PlanBuilder::buildRename({ref("R", "/d/a.txt")}, {{"R", "A.txt"}}, probe);
        ASSERT_EQ(draft.items.size(), 1u);
        EXPECT_EQ(draft.items[0], c.item);
    }
}

TEST(PlanBuilderRename, landingOnItsOwnNameAfterTheSearchIsNoItem)
{
    FakeDisk disk;
    disk.file("/d/a 2.txt").file("/d/a.txt");
    // "a.txt" belongs to another file, so the search goes on to "a 2.txt", which is the name this
    // file already has. Renaming it to itself would be pointless, and the proposal was usable, so
    // there is neither an item nor a dropped id.
    const PlanBuilder::Draft draft = PlanBuilder::buildRename({ref("R", "/d/a 2.txt")}, {{"R", "a.txt"}},
                                                              disk.probe());
    EXPECT_TRUE(draft.items.empty());
    EXPECT_TRUE(draft.droppedRefIds.isEmpty());
}

TEST(PlanBuilderRename, smallerIdKeepsAContestedName)
{
    FakeDisk disk;
    disk.file("/d/x.txt").file("/d/y.txt").file("/d/z.txt");
    // References come as B, A, C and proposals as C, B, A, so neither order can produce the
    // expected one by chance. "Unknown" has no reference and is left out without being reported as
    // dropped.
    const PlanBuilder::Draft draft = PlanBuilder::buildRename(
        {ref("B", "/d/x.txt"), ref("A", "/d/y.txt"), ref("C", "/d/z.txt")},
        {{"C", "new.txt"}, {"B", "New.txt"}, {"A", "new.txt"}, {"Unknown", "new.txt"}}, disk.probe());
    ASSERT_EQ(draft.items.size(), 3u);
    EXPECT_EQ(idsOf(draft.items), QStringList({"A", "B", "C"}));
    // A has the smallest id and claims "new.txt" before the others are looked at.
    EXPECT_EQ(draft.items[0].toPath, "/d/new.txt");
    // Claimed names are compared without regard to letter case, so "New.txt" clashes with
    // "new.txt". The number is added to the spelling B asked for.
    EXPECT_EQ(draft.items[1].toPath, "/d/New 2.txt");
    // "new.txt" is claimed by A and "new 2.txt" clashes with B's "New 2.txt", which leaves number
    // 3.
    EXPECT_EQ(draft.items[2].toPath, "/d/new 3.txt");
    EXPECT_TRUE(draft.droppedRefIds.isEmpty());
}

TEST(PlanBuilderRename, unplannableFilesAreDropped)
{
    FakeDisk disk;
    // T has the default status and is a file on this disk; only its place inside the trash folder
    // rules it out. M and X are ruled out by their status.
    disk.trashFolder("/home/u/.local/share/Trash").file("/home/u/.local/share/Trash/files/t.txt");
    const PlanBuilder::Draft draft = PlanBuilder::buildRename(
        {ref("M", "/d/m.txt", FileRefRecord::Status::Missing), ref("T", "/home/u/.local/share/Trash/files/t.txt"),
         ref("X", "/d/x.txt", FileRefRecord::Status::Excluded)},
        {{"M", "n.txt"}, {"T", "n.txt"}, {"X", "n.txt"}}, disk.probe());
    EXPECT_TRUE(draft.items.empty());
    // All three had a usable proposal, so the file itself is the reason for dropping it, not the
    // name.
    EXPECT_EQ(draft.droppedRefIds, QStringList({"M", "T", "X"}));
}

// Export

TEST(PlanBuilderExport, placesEachCardInItsGroupsSubfolder)
{
    FakeDisk disk;
    disk.dir("/out").file("/src/a.txt").file("/src/b.txt").file("/other/a.txt").file("/out/in-place.txt");
    disk.file("/src/c.txt").file("/out/Photos/c.txt");
    // NoName gets no subfolder below, but no card belongs to it, so nothing is dropped on its
    // account.
    const std::vector<GroupRecord> groups = {group("G", {}), group("NoName", {})};
    const std::vector<FileRefRecord> refs = {ref("A", "/src/a.txt"), ref("A2", "/other/a.txt"),
                                             ref("B", "/src/b.txt"), ref("P", "/out/in-place.txt"),
                                             ref("C", "/src/c.txt")};
    // Cards 3 and 4 send B to the same folder and count once. Card 5 points to a file that is
    // already in the root, so it needs no item. Card 7 names a group that is not in the list, and
    // this causes no conflict with card 1 for the same file.
    const std::vector<CardRecord> cards = {card("1", "A"),           card("2", "A2"), card("3", "B", "G"),
                                           card("4", "B", "G"),      card("5", "P"),  card("6", "C", "G"),
                                           card("7", "A", "Unknown")};
    // The root is given with a trailing slash, yet the targets must come out as "/out/a.txt"
    // without a doubled separator, and "/out/in-place.txt" must be recognized as already there.
    const PlanBuilder::Draft draft
        = PlanBuilder::buildExport(cards, groups, refs, disk.probe(), "/out/", {{"G", "Photos"}});
    // A2 loses its name to A, an earlier item of the same plan, while C loses its name to a file
    // on the disk. Both end with number 2, and the operation becomes MoveRename because the file
    // name changes.
    const std::vector<Item> expected = {
        Item{"A", Op::Move, "/src/a.txt", "/out/a.txt", {}, false},
        Item{"A2", Op::MoveRename, "/other/a.txt", "/out/a 2.txt", {Issue::renamedToAvoidCollision("/out/a.txt")},
             false},
        Item{"B", Op::Move, "/src/b.txt", "/out/Photos/b.txt", {}, false},
        Item{"C", Op::MoveRename, "/src/c.txt", "/out/Photos/c 2.txt",
             {Issue::renamedToAvoidCollision("/out/Photos/c.txt")}, false},
    };
    EXPECT_EQ(draft.items, expected);
    EXPECT_TRUE(draft.droppedRefIds.isEmpty());
    // Cards without a group still have a destination in an export, the root itself, so they are
    // not counted as ungrouped.
    EXPECT_EQ(draft.ungroupedCount, 0);
}

TEST(PlanBuilderExport, groupWithoutSubfolderDropsAndConflictsComeFirst)
{
    FakeDisk disk;
    disk.dir("/out").file("/src/a.txt").file("/src/b.txt");
    const std::vector<GroupRecord> groups = {group("G1", {}), group("G2", {}), group("Nameless", {})};
    const std::vector<FileRefRecord> refs = {ref("A", "/src/a.txt"),
                                             ref("T", "/src/t.txt", FileRefRecord::Status::Trashed),
                                             ref("B", "/src/b.txt")};
    // A and T each belong to two groups with different subfolders. B belongs only to a group that
    // has no subfolder in the map.
    const std::vector<CardRecord> cards = {card("1", "A", "G1"), card("2", "A", "G2"), card("3", "T", "G1"),
                                           card("4", "T", "G2"), card("5", "B", "Nameless")};
    const PlanBuilder::Draft draft
        = PlanBuilder::buildExport(cards, groups, refs, disk.probe(), "/out", {{"G1", "one"}, {"G2", "two"}});
    ASSERT_EQ(draft.items.size(), 2u);
    // A trashed file sent to two folders is reported as a conflict, not as dropped.
    EXPECT_EQ(idsOf(draft.items), QStringList({"A", "T"}));
    EXPECT_EQ(draft.blockedCount(), 2);
    // With two destinations there is no single target to show, so the item keeps the source path
    // as its target and carries the conflict as its only issue.
    EXPECT_EQ(draft.items[1], (Item{"T", Op::Move, "/src/t.txt", "/src/t.txt",
                                    {Issue::of(Kind::ConflictingReferenceDestinations)}, false}));
    // B has nowhere to go because its group has no subfolder. It is dropped rather than placed in
    // the root as an ungrouped card would be.
    EXPECT_EQ(draft.droppedRefIds, QStringList({"B"}));
}

TEST(PlanBuilderExport, relativeRootIsBlocked)
{
    FakeDisk disk;
    disk.file("/src/a.txt");
    const PlanBuilder::Draft draft
        = PlanBuilder::buildExport({card("1", "A")}, {}, {ref("A", "/src/a.txt")}, disk.probe(), "out", {});
    ASSERT_EQ(draft.items.size(), 1u);
    // The item stays in the draft with the reason attached instead of disappearing from it.
    EXPECT_TRUE(draft.items[0].has(Kind::TargetDirectoryMissing));
    // A relative path would be resolved against the working directory of the process, so an answer
    // from the disk would say nothing about the intended folder.
    EXPECT_FALSE(disk.wasAskedAbout("out"));
}

// Trash

TEST(PlanBuilderTrash, plansEachFileOnceAndDropsWhatIsAlreadyGone)
{
    FakeDisk disk;
    disk.trashFolder("/home/u/.local/share/Trash").file("/d/a").file("/home/u/.local/share/Trash/files/b");
    const PlanBuilder::Draft draft = PlanBuilder::buildTrash(
        {card("1", "A"), card("2", "A"), card("3", "B"), card("4", "M"), card("5", "M"), card("6", "Nope")},
        {ref("A", "/d/a"), ref("B", "/home/u/.local/share/Trash/files/b"),
         ref("M", "/d/m", FileRefRecord::Status::Missing)},
        disk.probe());
    // Cards 1 and 2 share A and give one item. A trash item has no target path.
    EXPECT_EQ(draft.items, std::vector<Item>({Item{"A", Op::Trash, "/d/a", QString(), {}, false}}));
    // B is in the trash already and M is missing; M is listed once although two cards use it.
    // "Nope" matches no reference and is not reported.
    EXPECT_EQ(draft.droppedRefIds, QStringList({"B", "M"}));
}

// Moving to chosen folders

TEST(PlanBuilderMoveToDirectories, relativeFolderIsBlockedWithoutAskingTheDisk)
{
    FakeDisk disk;
    disk.file("/src/a").file("/src/b");
    const PlanBuilder::Draft draft = PlanBuilder::buildMoveToDirectories(
        {card("1", "A"), card("2", "B")}, {ref("A", "/src/a"), ref("B", "/src/b")}, disk.probe(),
        {{"1", "rel/dir"}, {"2", "rel/dir"}}, {}, false);
    // The target is still joined to "rel/dir/a", but the only issue is the missing folder: no note
    // about creating it and none about volumes, since both would need the disk.
    const std::vector<Item> expected = {
        Item{"A", Op::Move, "/src/a", "rel/dir/a", {Issue::of(Kind::TargetDirectoryMissing)}, false},
        Item{"B", Op::Move, "/src/b", "rel/dir/b", {Issue::of(Kind::TargetDirectoryMissing)}, false},
    };
    EXPECT_EQ(draft.items, expected);
    EXPECT_FALSE(disk.wasAskedAbout("rel"));
    EXPECT_FALSE(disk.wasAskedAbout("rel/dir/a"));
}

TEST(PlanBuilderMoveToDirectories, reportsFilesAlreadyInTheirFolderOnRequest)
{
    FakeDisk disk;
    disk.file("/dst/a").file("/src/b");
    const std::vector<CardRecord> cards = {card("1", "A"), card("2", "B")};
    const std::vector<FileRefRecord> refs = {ref("A", "/dst/a"), ref("B", "/src/b")};

    // The folder of card 1 ends with a slash, and A must still be found to be in it. The last
    // argument asks for such files to be reported.
    const PlanBuilder::Draft reported
        = PlanBuilder::buildMoveToDirectories(cards, refs, disk.probe(), {{"1", "/dst/"}, {"2", "/dst"}}, {}, true);
    // A reported file has the same source and target path, and it stays out of the items to carry
    // out.
    EXPECT_EQ(reported.alreadyAtDestinationItems,
              std::vector<Item>({Item{"A", Op::Move, "/dst/a", "/dst/a", {}, false}}));
    EXPECT_EQ(idsOf(reported.items), QStringList({"B"}));
    // No policy skips anything here, so the file that is already in place is what skipCount()
    // counts.
    EXPECT_EQ(reported.skipCount(), 1);

    // The variant with one folder for all cards leaves such files out without reporting them: A is
    // in neither list.
    const PlanBuilder::Draft quiet = PlanBuilder::buildMoveToDirectory(cards, refs, disk.probe(), "/dst", {});
    EXPECT_TRUE(quiet.alreadyAtDestinationItems.empty());
    EXPECT_EQ(idsOf(quiet.items), QStringList({"B"}));
}

TEST(PlanBuilderMoveToDirectories, resolvesEachFolderOnceAndStillSeesFilesReachedThroughALink)
{
    FakeDisk disk;
    disk.dir("/real/dst").dir("/src").dir("/link/dst");
    std::vector<CardRecord> cards;
    std::vector<FileRefRecord> refs;
    // Even numbers go to "/src" and odd ones to "/real/dst", so 20 files have to move and 20 are
    // already in place.
    for (int i = 0; i < 40; ++i) {
        const QString id = QStringLiteral("F%1").arg(i);
        const QString folder = i % 2 == 0 ? QStringLiteral("/src") : QStringLiteral("/real/dst");
        disk.file(folder + QStringLiteral("/f%1").arg(i));
        cards.push_back(card(QStringLiteral("%1").arg(i), id));
        refs.push_back(ref(id, folder + QStringLiteral("/f%1").arg(i)));
    }
    PlanBuilder::FSProbe probe = disk.probe();
    // Counts the questions for each path, so that a repeated one shows up at the end.
    QHash<QString, int> asked;
    // "/link" is a symbolic link to "/real".
    probe.realPath = [&](const QString &path) -> std::optional<QString> {
        ++asked[path];
        if (path == QLatin1String("/link/dst"))
            return QStringLiteral("/real/dst");
        if (path == QLatin1String("/link"))
            return QStringLiteral("/real");
        // An existing path resolves to itself. "/" and "/real" are named separately so that a walk
        // up through the parents also gets an answer.
        if (disk.exists(path) || path == QLatin1String("/") || path == QLatin1String("/real"))
            return path;
        return std::nullopt;
    };
    // As text, "/link/dst" differs from "/real/dst". Only the resolved paths show that the odd
    // files are in the target folder already.
    const PlanBuilder::Draft draft = PlanBuilder::buildMoveToDirectory(cards, refs, probe, "/link/dst", {});
    // The files already in the real folder stay; the others move.
    ASSERT_EQ(draft.items.size(), 20u);
    for (const Item &item : draft.items)
        EXPECT_TRUE(item.fromPath.startsWith(QLatin1String("/src/"))) << item.fromPath.toStdString();
    // Twenty files share each source folder, so resolving the folder anew for each file would push
    // its count far above 1.
    for (auto it = asked.cbegin(); it != asked.cend(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
}

TEST(PlanBuilderMoveToDirectories, appliesPoliciesFolderIssuesAndVolumes)
{
    FakeDisk disk;
    disk.mount("/mnt/usb", 4).file("/mnt/usb/dst/taken").file("/src/a/new").file("/src/b/new").file("/src/taken");
    disk.file("/src/c/taken").file("/src/d/taken");
    const std::vector<CardRecord> cards = {card("1", "A"), card("2", "B"), card("3", "T"), card("4", "C"),
                                           card("5", "D")};
    const std::vector<FileRefRecord> refs = {ref("A", "/src/a/new"), ref("B", "/src/b/new"),
                                             ref("T", "/src/taken"), ref("C", "/src/c/taken"),
                                             ref("D", "/src/d/taken")};
    // "/mnt/usb/fresh" is not on the disk, whereas "/mnt/usb/dst" exists as the parent of "taken".
    // This gives one folder to create and one with a name in use.
    const QHash<QString, QString> folders = {{"1", "/mnt/usb/fresh"}, {"2", "/mnt/usb/fresh"},
                                             {"3", "/mnt/usb/dst"},   {"4", "/mnt/usb/dst"},
                                             {"5", "/mnt/usb/dst"}};
    // No "new" exists in the target folder, so B collides only with the name that A claims in this
    // plan, and its Skip policy applies to that too. The policies are keyed by reference id and
    // the folders by card id.
    const PlanBuilder::Draft draft = PlanBuilder::buildMoveToDirectories(
        cards, refs, disk.probe(), folders,
        {{"B", Policy::Skip}, {"T", Policy::Overwrite}, {"C", Policy::Overwrite}, {"D", Policy::AppendIndex}}, false);
    const std::vector<Item> expected = {
        Item{"A", Op::Move, "/src/a/new", "/mnt/usb/fresh/new",
             {Issue::of(Kind::WillCreateDirectory), Issue::of(Kind::CrossVolume)}, false},
        Item{"T", Op::Move, "/src/taken", "/mnt/usb/dst/taken",
             {Issue::of(Kind::OverwriteExisting), Issue::of(Kind::CrossVolume)}, true},
        // Claimed by the overwrite before it: a free name instead of a second overwrite.
        Item{"C", Op::MoveRename, "/src/c/taken", "/mnt/usb/dst/taken 2",
             {Issue::renamedToAvoidCollision("/mnt/usb/dst/taken"), Issue::of(Kind::CrossVolume)}, false},
        Item{"D", Op::MoveRename, "/src/d/taken", "/mnt/usb/dst/taken 3",
             {Issue::renamedToAvoidCollision("/mnt/usb/dst/taken"), Issue::of(Kind::CrossVolume)}, false},
    };
    EXPECT_EQ(draft.items, expected);
    // The skipped file keeps its folder issue and never gets the volume test.
    EXPECT_EQ(draft.skippedItems, std::vector<Item>({Item{"B", Op::Move, "/src/b/new", "/mnt/usb/fresh/new",
                                                          {Issue::of(Kind::WillCreateDirectory)}, false}}));
    // The four planned items cross volumes. B would as well, but it is skipped before that test
    // and does not count.
    EXPECT_EQ(draft.crossVolumeCount(), 4);
    EXPECT_EQ(draft.conflictCount(), 4);
    // A and B share this folder, and T, C and D share the other one, yet the disk is asked only
    // once for each.
    EXPECT_EQ(disk.writableQuestions("/mnt/usb/fresh"), 1);
    EXPECT_EQ(disk.writableQuestions("/mnt/usb/dst"), 1);
}

TEST(PlanBuilderMoveToDirectories, filesAreHandledOnceAndConflictsAfterTheDropTest)
{
    FakeDisk disk;
    disk.dir("/one").dir("/two").file("/src/a").file("/src/b");
    // A is sent to two different folders, which is a conflict, while cards 5 and 6 send B to the
    // same one, which is not. "Unknown" has no matching reference.
    const std::vector<CardRecord> cards = {card("1", "A"), card("2", "A"), card("3", "M"), card("4", "M"),
                                           card("5", "B"), card("6", "B"), card("7", "Unknown"), card("8", "B")};
    const std::vector<FileRefRecord> refs = {ref("A", "/src/a"), ref("M", "/src/m", FileRefRecord::Status::Missing),
                                             ref("B", "/src/b")};
    // Card 8 has no folder. It neither conflicts with cards 5 and 6 nor keeps B from moving.
    const QHash<QString, QString> folders = {{"1", "/one"}, {"2", "/two"}, {"3", "/one"}, {"4", "/two"},
                                             {"5", "/one"}, {"6", "/one"}, {"7", "/one"}};
    const PlanBuilder::Draft draft
        = PlanBuilder::buildMoveToDirectories(cards, refs, disk.probe(), folders, {}, false);
    // The conflicting A keeps its source path as its target and stays in first place, where its
    // first card put it.
    const std::vector<Item> expected = {
        Item{"A", Op::Move, "/src/a", "/src/a", {Issue::of(Kind::ConflictingReferenceDestinations)}, false},
        Item{"B", Op::Move, "/src/b", "/one/b", {}, false},
    };
    EXPECT_EQ(draft.items, expected);
    // A missing file sent to two folders is dropped once, not reported as a conflict.
    EXPECT_EQ(draft.droppedRefIds, QStringList({"M"}));
}

} // namespace
} // namespace zelvo
