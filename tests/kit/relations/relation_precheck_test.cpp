/*
 * Checks how a draft of file moves is adjusted so that the members of a file set stay together,
 * and which notices go with it. A test describes its world with addRef, group and extra paths in
 * onDisk, puts moves into input.draft, and calls run, which connects the disk questions to the
 * fixture and hands input over. Results are often compared with input.draft afterwards, so input
 * has to stay as the test wrote it. Tests that run several cases reset input between them, but
 * onDisk and devices keep their contents unless cleared as well.
 */
#include "kit/relations/relation_precheck.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

namespace zelvo {
namespace {

using Issue = PlanBuilder::Issue;
using DraftItem = PlanBuilder::DraftItem;
using Policy = PlanBuilder::ConflictPolicy;
using Op = PlanItemRecord::Op;
using Kind = RelationGroupRecord::Kind;
using Status = RelationGroupRecord::Status;
using Role = RelationMemberRecord::Role;
using RefStatus = FileRefRecord::Status;

/// A small world: file references by id, the paths that exist on disk, device numbers by folder.
class RelationPrecheckTest : public ::testing::Test
{
protected:
    // The path also counts as existing on disk, whatever the status. A Missing reference is
    // therefore recognised by its status here, not by the file probe.
    void addRef(const QString &id, const QString &path, RefStatus status = RefStatus::Ok)
    {
        FileRefRecord ref;
        ref.id = id;
        ref.currentPath = path;
        ref.originalPath = path;
        ref.status = status;
        input.refsById.insert(id, ref);
        onDisk.insert(path);
    }

    // The id doubles as the natural key and is copied into every member, so members added by hand
    // later must use the same id.
    RelationGroupWithMembers group(const QString &id, Kind kind, QList<std::pair<QString, std::optional<Role>>> members,
                                   Status status = Status::Asserted)
    {
        RelationGroupWithMembers result;
        result.group.id = id;
        result.group.kind = kind;
        result.group.status = status;
        result.group.naturalKey = id;
        result.group.explain = QStringLiteral("explain ") + id;
        result.group.createdBy = QStringLiteral("engine");
        for (const auto &[refId, role] : members)
            result.members.append({id, refId, role});
        return result;
    }

    /// RAW "/shoot/IMG_1.CR2" with its sidecar "/shoot/IMG_1.xmp" as set "S".
    void rawWithSidecar()
    {
        addRef("raw", "/shoot/IMG_1.CR2");
        addRef("xmp", "/shoot/IMG_1.xmp");
        input.relations.append(group("S", Kind::FileSet, {{"raw", Role::Primary}, {"xmp", Role::Sidecar}}));
    }

    // The operation is derived from the last path segment: "/shoot/IMG_1.CR2" to "/best/IMG_1.CR2"
    // is a Move, to "/best/IMG_1 3.CR2" a MoveRename. Expected items built with this helper
    // therefore check the operation too.
    static DraftItem move(const QString &refId, const QString &from, const QString &to,
                          std::vector<Issue> issues = {}, bool overwrite = false)
    {
        const bool renamed = from.section('/', -1) != to.section('/', -1);
        return {refId, renamed ? Op::MoveRename : Op::Move, from, to, std::move(issues), overwrite};
    }

    // The probes are set again on each call because "input = {}" wipes them. They capture the
    // fixture and look up onDisk and devices when asked, so paths added up to the call are seen.
    RelationPrecheck::Result run()
    {
        input.probe.fileExists = [this](const QString &path) { return onDisk.contains(path); };
        input.probe.deviceID = [this](const QString &folder) -> std::optional<qint64> {
            const auto it = devices.constFind(folder);
            // A folder without an entry has an unknown device. Tests that leave devices empty
            // expect no CrossVolume issue.
            if (it == devices.constEnd())
                return std::nullopt;
            return it.value();
        };
        return RelationPrecheck::run(input);
    }

    RelationPrecheck::Input input;
    QSet<QString> onDisk;
    QHash<QString, qint64> devices;
};

TEST_F(RelationPrecheckTest, SidecarFollowsAMovedPrimaryUnderItsNewStem)
{
    rawWithSidecar();
    input.draft.items = {move("raw", "/shoot/IMG_1.CR2", "/best/Day 1.CR2")};

    const auto result = run();

    ASSERT_EQ(result.draft.items.size(), 2u);
    // The sidecar takes the primary's new stem and keeps its own extension: "Day 1" plus ".xmp".
    // The notice below still uses the names from before the move.
    EXPECT_EQ(result.draft.items[1], move("xmp", "/shoot/IMG_1.xmp", "/best/Day 1.xmp"));
    ASSERT_EQ(result.notices.fileSets.size(), 1);
    const auto &notice = result.notices.fileSets.first();
    EXPECT_EQ(notice.setId, "S");
    EXPECT_EQ(notice.primaryRefId, "raw");
    EXPECT_EQ(notice.primaryName, "IMG_1.CR2");
    EXPECT_EQ(notice.followedNames(), QStringList({"IMG_1.xmp"}));
    // The sidecar counts as added because the draft had no item for it.
    EXPECT_EQ(notice.addedRefIds, QStringList({"xmp"}));
    EXPECT_TRUE(notice.retractedNames.isEmpty());
    EXPECT_FALSE(notice.isSplit);
    EXPECT_FALSE(result.notices.isEmpty());
}

TEST_F(RelationPrecheckTest, SplitSetsLeaveTheDraftAlone)
{
    struct Case
    {
        const char *name;
        bool userSplit;
        bool preserve;
    };
    // Both cases keep the set from following and report it as split. Only preserved destinations
    // also mark the notice as scope constrained.
    for (const Case c : {Case{"user split", true, false}, Case{"preserved destinations", false, true}}) {
        SCOPED_TRACE(c.name);
        // Without this reset the second case would append set "S" again and inherit the split ids
        // of the first.
        input = {};
        rawWithSidecar();
        input.draft.items = {move("raw", "/shoot/IMG_1.CR2", "/best/IMG_1.CR2")};
        if (c.userSplit)
            input.splitSetIds = {"S"};
        input.preserveMoveDestinations = c.preserve;

        const auto result = run();
        EXPECT_EQ(result.draft, input.draft);
        ASSERT_EQ(result.notices.fileSets.size(), 1);
        EXPECT_TRUE(result.notices.fileSets.first().isSplit);
        EXPECT_EQ(result.notices.fileSets.first().scopeConstrained, c.preserve);
        EXPECT_TRUE(result.notices.fileSets.first().followed.isEmpty());
    }
}

TEST_F(RelationPrecheckTest, MovingOnlyTheSidecarWithdrawsItsMove)
{
    rawWithSidecar();
    // The primary has no move and stays in "/shoot", so the sidecar's item is removed from the
    // draft and its name reported as retracted.
    input.draft.items = {move("xmp", "/shoot/IMG_1.xmp", "/elsewhere/IMG_1.xmp")};
    const auto result = run();
    EXPECT_TRUE(result.draft.items.empty());
    ASSERT_EQ(result.notices.fileSets.size(), 1);
    EXPECT_EQ(result.notices.fileSets.first().retractedNames, QStringList({"IMG_1.xmp"}));
    EXPECT_TRUE(result.notices.fileSets.first().followed.isEmpty());
}

TEST_F(RelationPrecheckTest, RenameInPlaceIsNoMove)
{
    rawWithSidecar();
    // Written out by hand because the move helper would label a changed name MoveRename. A rename
    // within the folder neither pulls the sidecar along nor produces a notice.
    input.draft.items = {{"raw", Op::Rename, "/shoot/IMG_1.CR2", "/shoot/Best.CR2", {}, false}};
    const auto result = run();
    EXPECT_EQ(result.draft, input.draft);
    EXPECT_TRUE(result.notices.isEmpty());
}

TEST_F(RelationPrecheckTest, CollisionGivesTheWholeSetOneSharedIndex)
{
    rawWithSidecar();
    onDisk.insert("/best/IMG_1.xmp");   // the sidecar's plain target is taken
    onDisk.insert("/best/IMG_1 2.CR2"); // so is the first index for the primary
    // The plain names fail because of the sidecar, index 2 fails because of the primary, and 3 is
    // the first index free for both. Giving each file its own index would separate the stems that
    // tie the set together.
    input.draft.items = {move("raw", "/shoot/IMG_1.CR2", "/best/IMG_1.CR2")};

    const auto result = run();

    ASSERT_EQ(result.draft.items.size(), 2u);
    // The issue records the path first wanted, not the indexed one that was chosen.
    EXPECT_EQ(result.draft.items[0], move("raw", "/shoot/IMG_1.CR2", "/best/IMG_1 3.CR2",
                                          {Issue::renamedToAvoidCollision("/best/IMG_1.CR2")}));
    EXPECT_EQ(result.draft.items[1], move("xmp", "/shoot/IMG_1.xmp", "/best/IMG_1 3.xmp",
                                          {Issue::renamedToAvoidCollision("/best/IMG_1.xmp")}));
}

TEST_F(RelationPrecheckTest, PrimaryPolicyKeepsItsNameAndOnlyTheSidecarIsIndexed)
{
    struct Case
    {
        const char *name;
        std::optional<Policy> primaryPolicy;
        bool primaryOverwrite;
    };
    // In all three cases the primary's target is settled by a policy or its overwrite flag, so its
    // item must come back unchanged. The sidecar's plain target is taken, and it moves to index 2
    // alone.
    for (const Case c : {Case{"skip", Policy::Skip, false}, Case{"overwrite", Policy::Overwrite, false},
                         Case{"overwrite flag", std::nullopt, true}}) {
        SCOPED_TRACE(c.name);
        input = {};
        // Clearing has to come before rawWithSidecar, which puts the source paths back on disk.
        onDisk.clear();
        rawWithSidecar();
        onDisk.insert("/best/IMG_1.xmp");
        if (c.primaryPolicy)
            input.conflictPolicies.insert("raw", *c.primaryPolicy);
        input.draft.items = {move("raw", "/shoot/IMG_1.CR2", "/best/IMG_1.CR2", {}, c.primaryOverwrite)};

        const auto result = run();
        ASSERT_EQ(result.draft.items.size(), 2u);
        EXPECT_EQ(result.draft.items[0], input.draft.items[0]);
        EXPECT_EQ(result.draft.items[1], move("xmp", "/shoot/IMG_1.xmp", "/best/IMG_1 2.xmp",
                                              {Issue::renamedToAvoidCollision("/best/IMG_1.xmp")}));
    }
}

TEST_F(RelationPrecheckTest, SidecarPoliciesSkipAndOverwrite)
{
    rawWithSidecar();
    addRef("jpg", "/shoot/IMG_1.jpg");
    input.relations.first().members.append({"S", "jpg", Role::Sidecar});
    // Only the jpg target is taken. The xmp target is free, yet its Skip policy still keeps it out
    // of the moves.
    onDisk.insert("/best/IMG_1.jpg");
    input.conflictPolicies = {{"xmp", Policy::Skip}, {"jpg", Policy::Overwrite}};
    input.draft.skippedItems = {move("other", "/x/a", "/y/a")};
    input.draft.items = {move("raw", "/shoot/IMG_1.CR2", "/best/IMG_1.CR2")};

    const auto result = run();

    ASSERT_EQ(result.draft.items.size(), 2u);
    // Overwrite keeps the plain name, sets the overwrite flag and adds the matching issue, so the
    // occupied target causes no index for the set.
    EXPECT_EQ(result.draft.items[1], move("jpg", "/shoot/IMG_1.jpg", "/best/IMG_1.jpg",
                                          {Issue::of(Issue::Kind::OverwriteExisting)}, true));
    ASSERT_EQ(result.draft.skippedItems.size(), 2u);
    // The skipped sidecar is appended after the item already there, with the target it would have
    // had. It is not listed among the followed names.
    EXPECT_EQ(result.draft.skippedItems[1], move("xmp", "/shoot/IMG_1.xmp", "/best/IMG_1.xmp"));
    EXPECT_EQ(result.notices.fileSets.first().followedNames(), QStringList({"IMG_1.jpg"}));
}

TEST_F(RelationPrecheckTest, SidecarOnAnotherVolumeCarriesCrossVolume)
{
    rawWithSidecar();
    // Devices are looked up by folder: 1 for the source and 2 for the target, so the added sidecar
    // move must carry the issue itself.
    devices = {{"/shoot", 1}, {"/best", 2}};
    input.draft.items = {move("raw", "/shoot/IMG_1.CR2", "/best/IMG_1.CR2")};
    const auto result = run();
    ASSERT_EQ(result.draft.items.size(), 2u);
    EXPECT_EQ(result.draft.items[1].issues, std::vector<Issue>({Issue::of(Issue::Kind::CrossVolume)}));
}

TEST_F(RelationPrecheckTest, IneligibleAndSkippedStraysStayBehind)
{
    struct Case
    {
        const char *name;
        bool sidecarAlreadySkipped;
    };
    // The sidecar stays behind either because the eligible ids name only the primary, or because
    // the draft already skips it. The set still gets a notice, with nothing followed, retracted or
    // added, and it is not a split.
    for (const Case c : {Case{"not eligible", false}, Case{"skipped in the draft", true}}) {
        SCOPED_TRACE(c.name);
        input = {};
        rawWithSidecar();
        input.draft.items = {move("raw", "/shoot/IMG_1.CR2", "/best/IMG_1.CR2")};
        if (c.sidecarAlreadySkipped)
            input.draft.skippedItems = {move("xmp", "/shoot/IMG_1.xmp", "/other/IMG_1.xmp")};
        else
            input.planEligibleRefIds = QSet<QString>{"raw"};

        const auto result = run();
        EXPECT_EQ(result.draft.items, input.draft.items);
        ASSERT_EQ(result.notices.fileSets.size(), 1);
        const auto &notice = result.notices.fileSets.first();
        EXPECT_TRUE(notice.followed.isEmpty() && notice.retractedNames.isEmpty() && notice.addedRefIds.isEmpty());
        EXPECT_FALSE(notice.isSplit);
    }
}

TEST_F(RelationPrecheckTest, ClaimsCollideWhateverTheLetterCaseButOwnPathIsFree)
{
    rawWithSidecar();
    addRef("other", "/elsewhere/img_1.XMP");
    // The second move claims "/best/img_1.XMP", which equals the sidecar's target apart from
    // letter case. The set therefore takes index 2, although nothing on disk is in the way. The
    // added sidecar goes to the end of the items, at position 2.
    input.draft.items = {move("raw", "/shoot/IMG_1.CR2", "/best/IMG_1.CR2"),
                         move("other", "/elsewhere/img_1.XMP", "/best/img_1.XMP")};
    const auto result = run();
    ASSERT_EQ(result.draft.items.size(), 3u);
    EXPECT_EQ(result.draft.items[0].toPath, "/best/IMG_1 2.CR2");
    EXPECT_EQ(result.draft.items[2].toPath, "/best/IMG_1 2.xmp");

    // A sidecar sent away from where the primary lands comes back to its own path: not a collision.
    input = {};
    onDisk.clear();
    addRef("raw", "/shoot/IMG_1.CR2");
    addRef("xmp", "/best/IMG_1.xmp");
    input.relations.append(group("S", Kind::FileSet, {{"raw", Role::Primary}, {"xmp", Role::Sidecar}}));
    input.draft.items = {move("raw", "/shoot/IMG_1.CR2", "/best/IMG_1.CR2"),
                         move("xmp", "/best/IMG_1.xmp", "/other/IMG_1.xmp")};
    const auto second = run();
    ASSERT_EQ(second.draft.items.size(), 2u);
    EXPECT_EQ(second.draft.items[0], input.draft.items[0]);
    // The target is occupied only by the sidecar itself, so no index is given. The item remains in
    // the draft with equal source and target.
    EXPECT_EQ(second.draft.items[1], move("xmp", "/best/IMG_1.xmp", "/best/IMG_1.xmp"));
    // The sidecar already had an item, so it was redirected and not added.
    EXPECT_TRUE(second.notices.fileSets.first().addedRefIds.isEmpty());
}

TEST_F(RelationPrecheckTest, ExistenceIsExactWhileClaimsIgnoreCase)
{
    rawWithSidecar();
    onDisk.insert("/best/IMG_1.XMP"); // another file on a case-sensitive volume: no collision on disk
    input.draft.items = {move("raw", "/shoot/IMG_1.CR2", "/best/IMG_1.CR2")};
    const auto result = run();
    ASSERT_EQ(result.draft.items.size(), 2u);
    // The same difference in letter case that blocks a claimed path does not block here, because
    // the existence probe compares exact strings.
    EXPECT_EQ(result.draft.items[1].toPath, "/best/IMG_1.xmp");
}

TEST_F(RelationPrecheckTest, VersionAndDuplicateNotices)
{
    addRef("v1", "/docs/Report v1.docx");
    addRef("v2", "/docs/Report v2.docx");
    addRef("v3", "/docs/Report v3.docx", RefStatus::Missing);
    addRef("d1", "/a/x.bin");
    addRef("d2", "/b/x.bin");
    addRef("d3", "/c/x.bin", RefStatus::Missing);
    // VC, VP and VD share v1 and v2, but only the Asserted cluster may give a notice, not the
    // Proposed or Dismissed one. D1 and D2 differ in their second member: d3 is Missing, which
    // leaves D2 with one present file.
    input.relations = {
        group("VC", Kind::VersionCluster, {{"v3", Role::Latest}, {"v1", Role::Superseded}, {"v2", Role::Superseded}}),
        group("VP", Kind::VersionCluster, {{"v1", std::nullopt}, {"v2", std::nullopt}}, Status::Proposed),
        group("VD", Kind::VersionCluster, {{"v1", std::nullopt}, {"v2", std::nullopt}}, Status::Dismissed),
        group("D1", Kind::Duplicate, {{"d1", std::nullopt}, {"d2", std::nullopt}}),
        group("D2", Kind::Duplicate, {{"d1", std::nullopt}, {"d3", std::nullopt}}, Status::Confirmed),
    };
    input.scopeRefIds = {"d1", "d2", "d3"};
    // v2 moves normally, while v1 carries a missing target directory and is left out of the
    // notice.
    input.draft.items = {move("v2", "/docs/Report v2.docx", "/out/Report v2.docx"),
                         move("v1", "/docs/Report v1.docx", "/nowhere/Report v1.docx",
                              {Issue::of(Issue::Kind::TargetDirectoryMissing)})};

    const auto result = run();
    ASSERT_EQ(result.notices.versions.size(), 1);
    // The notice names v2 as moved, counts all 3 members, and gives v3 as the latest although that
    // file is Missing and has no move.
    EXPECT_EQ(result.notices.versions.first(),
              (RelationPrecheck::VersionNotice{"VC", {"Report v2.docx"}, 3, QString("Report v3.docx")}));
    EXPECT_EQ(result.notices.duplicateGroupsInScope, 1);
}

} // namespace
} // namespace zelvo
