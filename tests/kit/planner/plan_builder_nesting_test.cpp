/*
 * Checks how PlanBuilder orders and blocks items when the path of one lies inside the path of
 * another, for moves, renames, trashing and exports. Each test fills a FakeDisk, hands its probe
 * to a build function with cards and file references, and compares the Draft by item order and
 * blocked ids. Two outcomes recur: a file inside a folder that leaves too is planned before that
 * folder, and an item whose target depends on a path another item changes stays in the draft but
 * is blocked.
 */
#include "tests/kit/planner/fake_disk.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::blockedIdsOf;
using test::card;
using test::FakeDisk;
using test::group;
using test::idsOf;
using test::ref;
using Kind = PlanBuilder::Issue::Kind;
using Policy = PlanBuilder::ConflictPolicy;

TEST(PlanBuilderNesting, filesInsideAMovingFolderGoFirst)
{
    FakeDisk disk;
    disk.dir("/dst").dir("/src/A/B").file("/src/A/B/c").file("/src/u").file("/src/F/x").file("/src/y");
    // The references are listed with containers ahead of their contents (A, B, c and F, x), so
    // keeping the input order would give a wrong plan.
    const std::vector<FileRefRecord> refs = {ref("u", "/src/u"),     ref("A", "/src/A"), ref("B", "/src/A/B"),
                                             ref("c", "/src/A/B/c"), ref("F", "/src/F"), ref("y", "/src/y"),
                                             ref("x", "/src/F/x")};
    std::vector<CardRecord> cards;
    for (const FileRefRecord &r : refs)
        cards.push_back(card("card-" + r.id, r.id, "G"));
    const PlanBuilder::Draft draft = PlanBuilder::build({group("G", "/dst")}, cards, refs, disk.probe(), {}, {}, {});
    // A is second in the input but has to wait for B, which waits for c, so all three come out
    // innermost first at A's place. F pulls x forward in the same way, past y. With a folder
    // first, the source paths of its contents would be gone when their turn came.
    EXPECT_EQ(idsOf(draft.items), QStringList({"u", "c", "B", "A", "x", "F", "y"}));
    EXPECT_EQ(draft.blockedCount(), 0);
}

TEST(PlanBuilderNesting, folderWithASimilarNameIsNotAContainer)
{
    FakeDisk disk;
    // "/src/F" is a plain string prefix of both "/src/F2/x" and "/src/Fx", yet contains neither. A
    // prefix test without the separator would put x ahead of F and block z, whose target is
    // "/src/F2".
    disk.dir("/dst").dir("/src/F").file("/src/F2/x").file("/src/Fx");
    const PlanBuilder::Draft draft = PlanBuilder::buildMoveToDirectories(
        {card("1", "F"), card("2", "x"), card("3", "z")},
        {ref("F", "/src/F"), ref("x", "/src/F2/x"), ref("z", "/src/Fx")}, disk.probe(),
        {{"1", "/dst"}, {"2", "/dst"}, {"3", "/src/F2"}}, {}, false);
    EXPECT_EQ(idsOf(draft.items), QStringList({"F", "x", "z"}));
    EXPECT_EQ(draft.blockedCount(), 0);
}

struct NestingCase
{
    const char *name;
    // The order matters, because cards are made in the same order and the first two cases describe
    // a similar clash with the moving folder listed first and last.
    std::vector<FileRefRecord> refs;
    QStringList existing;
    // Target folder for each reference id. The test loop turns the keys into card ids, since the
    // builder looks folders up by card.
    QHash<QString, QString> folderByRef;
    QHash<QString, Policy> policies;
    // Must name every blocked reference in draft order; an empty list means that nothing may be
    // blocked.
    QStringList blocked;
};

TEST(PlanBuilderNesting, itemsThatCannotBeOrderedAreBlocked)
{
    const std::vector<NestingCase> cases = {
        {"target inside a folder that moves away",
         {ref("F", "/src/F"), ref("x", "/src/x")},
         {"/src/F/sub/keep", "/src/x", "/dst"},
         {{"F", "/dst"}, {"x", "/src/F/sub"}},
         {},
         {"x"}},
        {"target inside a moving folder, listed first",
         {ref("x", "/src/x"), ref("F", "/src/F")},
         {"/src/F/keep", "/src/x", "/dst"},
         {{"x", "/src/F"}, {"F", "/dst"}},
         {},
         {"x"}},
        {"folder moved into itself", {ref("F", "/src/F")}, {"/src/F/keep"}, {{"F", "/src/F/inner"}}, {}, {"F"}},
        {"target inside another item's target",
         {ref("F", "/src/F"), ref("y", "/src/y")},
         {"/src/F/keep", "/src/y", "/dst"},
         {{"F", "/dst"}, {"y", "/dst/F"}},
         {},
         {"y"}},
        {"overwriting a folder that holds a moving file",
         {ref("z", "/dst/F/z"), ref("F", "/src/F")},
         {"/dst/F/z", "/src/F/keep", "/other"},
         {{"z", "/other"}, {"F", "/dst"}},
         {{"F", Policy::Overwrite}},
         {"F"}},
        {"overwriting a file that another item moves away",
         {ref("a", "/src/a.txt"), ref("b", "/dst/a.txt")},
         {"/src/a.txt", "/dst/a.txt", "/other"},
         {{"a", "/dst"}, {"b", "/other"}},
         {{"a", Policy::Overwrite}},
         {"a"}},
        {"letter case does not hide a nesting",
         {ref("F", "/src/Photos"), ref("x", "/src/x")},
         {"/src/Photos/keep", "/src/x", "/dst", "/src/photos"},
         {{"F", "/dst"}, {"x", "/src/photos"}},
         {},
         {"x"}},
        {"a file inside a moving folder that moves out is fine",
         {ref("F", "/src/F"), ref("x", "/src/F/x")},
         {"/src/F/x", "/dst", "/other"},
         {{"F", "/dst"}, {"x", "/other"}},
         {},
         {}},
    };
    for (const NestingCase &c : cases) {
        SCOPED_TRACE(c.name);
        FakeDisk disk;
        for (const QString &path : c.existing)
            disk.file(path);
        std::vector<CardRecord> cards;
        QHash<QString, QString> directories;
        for (const FileRefRecord &r : c.refs) {
            cards.push_back(card("card-" + r.id, r.id));
            // Folders are keyed by card id here, while the policies passed below stay keyed by
            // reference id.
            directories.insert("card-" + r.id, c.folderByRef.value(r.id));
        }
        // Folders that exist only as parents of the listed files count as writable folders here.
        for (const QString &folder : c.folderByRef) {
            // Only folders that the case already has are registered. "/dst/F" and "/src/F/inner"
            // stay absent, so those targets do not exist before the plan runs.
            if (disk.exists(folder))
                disk.dir(folder);
        }
        const PlanBuilder::Draft draft
            = PlanBuilder::buildMoveToDirectories(cards, c.refs, disk.probe(), directories, c.policies, false);
        // A blocked item is kept in the draft, so the count has to match the references even in
        // the cases that block something.
        ASSERT_EQ(draft.items.size(), c.refs.size());
        EXPECT_EQ(blockedIdsOf(draft.items), c.blocked);
        for (const PlanBuilder::DraftItem &item : draft.items) {
            if (item.blocked()) {
                // blocked() does not tell the cause; this ties it to the clash between items
                // rather than to some trouble with the target folder.
                EXPECT_TRUE(item.has(Kind::ConflictingReferenceDestinations));
            }
        }
    }
}

TEST(PlanBuilderNesting, overwritingTheFolderThatHoldsTheSourceIsBlocked)
{
    // Renamed to its parent's name and sent next to it: with "overwrite" the target would be its own parent.
    FakeDisk disk;
    disk.file("/src/P/F/keep");
    const PlanBuilder::Draft draft = PlanBuilder::build({group("G", "/src")}, {card("C", "F", "G")},
                                                        {ref("F", "/src/P/F")}, disk.probe(), {{"F", "P"}},
                                                        {{"F", Policy::Overwrite}}, {});
    ASSERT_EQ(draft.items.size(), 1u);
    // The new name P in the group folder "/src" gives "/src/P", the folder that still holds the
    // source "/src/P/F". Replacing it would take the source away as well.
    EXPECT_EQ(draft.items[0].toPath, "/src/P");
    EXPECT_TRUE(draft.items[0].overwrite);
    EXPECT_TRUE(draft.items[0].has(Kind::ConflictingReferenceDestinations));
}

TEST(PlanBuilderNesting, renamingAFileInsideARenamedFolderIsBlocked)
{
    FakeDisk disk;
    disk.file("/d/F/x.txt").file("/d/other.txt");
    const std::vector<FileRefRecord> refs = {ref("1-folder", "/d/F"), ref("2-inner", "/d/F/x.txt"),
                                             ref("3-other", "/d/other.txt")};
    const PlanBuilder::Draft both = PlanBuilder::buildRename(
        refs, {{"1-folder", "G"}, {"2-inner", "y.txt"}, {"3-other", "z.txt"}}, disk.probe());
    // The inner file goes first, as in a move, but stays blocked: its new path "/d/F/y.txt" lies
    // in the folder that the other item renames to "/d/G".
    EXPECT_EQ(idsOf(both.items), QStringList({"2-inner", "1-folder", "3-other"}));
    EXPECT_EQ(blockedIdsOf(both.items), QStringList({"2-inner"}));

    // Without a rename for the inner file, the folder simply carries it along and nothing clashes.
    const PlanBuilder::Draft folderOnly = PlanBuilder::buildRename(refs, {{"1-folder", "G"}}, disk.probe());
    EXPECT_EQ(folderOnly.blockedCount(), 0);
}

TEST(PlanBuilderNesting, filesInsideATrashedFolderAreTrashedFirst)
{
    FakeDisk disk;
    disk.file("/d/F/x").file("/d/y");
    const PlanBuilder::Draft draft = PlanBuilder::buildTrash(
        {card("1", "F"), card("2", "y"), card("3", "x")}, {ref("F", "/d/F"), ref("y", "/d/y"), ref("x", "/d/F/x")},
        disk.probe());
    // Trashing F first would take x with it, and the separate item for "/d/F/x" would find
    // nothing. So x, the last card, moves to the front.
    EXPECT_EQ(idsOf(draft.items), QStringList({"x", "F", "y"}));
    EXPECT_EQ(draft.blockedCount(), 0);
}

TEST(PlanBuilderNesting, exportingAFolderIntoItselfIsBlocked)
{
    FakeDisk disk;
    disk.file("/src/F/x").dir("/out");
    const std::vector<FileRefRecord> refs = {ref("F", "/src/F"), ref("x", "/src/F/x")};
    const std::vector<CardRecord> cards = {card("1", "F"), card("2", "x")};

    const PlanBuilder::Draft inside = PlanBuilder::buildExport(cards, {}, refs, disk.probe(), "/src/F/export", {});
    // The root lies inside F, so F would move into itself and x would go to a place that leaves
    // together with F. Both are blocked, and the order stays innermost first.
    EXPECT_EQ(blockedIdsOf(inside.items), QStringList({"x", "F"}));

    const PlanBuilder::Draft outside = PlanBuilder::buildExport(cards, {}, refs, disk.probe(), "/out", {});
    EXPECT_EQ(idsOf(outside.items), QStringList({"x", "F"}));
    EXPECT_EQ(outside.blockedCount(), 0);
}

} // namespace
} // namespace zelvo
