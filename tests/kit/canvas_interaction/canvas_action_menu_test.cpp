/*
 * Checks which actions the canvas menus offer, in what order, and why an action is disabled. The
 * CanvasActionMenuTest cases hand a target (one card, several cards, a group, the canvas) and a
 * CanvasMenuContext to CanvasActionMenu and compare kinds, titles, tooltips and flags of the
 * descriptors that come back. They usually start from openContext() or archivedContext() and
 * change a field or two, so a difference in the result traces back to that change. The
 * CanvasMenuTargets cases cover the step before: how a CanvasSnapshot and a selection become such
 * a target. Expected texts are compared word for word, so rewording a title or tooltip in the menu
 * has to be followed here.
 */
#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Kind = CanvasActionKind;
using test::ScopedKitTexts;

// A context that allows everything in a writable space with two other spaces.
CanvasMenuContext openContext()
{
    // Blocking reasons, hasApplyResult and thumbnailTileCardIds are left at their defaults; a test
    // that needs one sets it on its own copy.
    CanvasMenuContext context;
    context.canMoveToDirectory = true;
    context.hasLeafGroups = true;
    context.isArchived = false;
    context.canRename = true;
    context.canRenameGroup = true;
    context.isSmartRenameAvailable = true;
    context.canSubdivide = true;
    context.canRelocate = true;
    context.hasRelocationCandidates = true;
    context.canPartition = true;
    context.canOrganize = true;
    context.canTransferToSpace = true;
    // Clearing this list is how TransfersNeedAnotherSpace gets the state where there is nowhere to
    // copy or move to.
    context.transferDestinations = {{QStringLiteral("s2"), QStringLiteral("Other"), std::nullopt},
                                    {QStringLiteral("s3"), QStringLiteral("Other"), QStringLiteral("Archive")}};
    return context;
}

// Differs from openContext() in the archive flag alone. All the can... flags stay true, so an
// action disabled under this context is disabled by the archive itself.
CanvasMenuContext archivedContext()
{
    CanvasMenuContext context = openContext();
    context.isArchived = true;
    return context;
}

// Keeps the order of the list, so found[0] and found[1] can be checked as menu positions. An empty
// result is how the tests assert that an entry is absent rather than disabled.
QList<CanvasActionDescriptor> ofKind(const QList<CanvasActionDescriptor> &list, Kind kind)
{
    QList<CanvasActionDescriptor> found;
    for (const CanvasActionDescriptor &descriptor : list) {
        if (descriptor.kind == kind)
            found.append(descriptor);
    }
    return found;
}

// Fetches an entry that must occur exactly once. EXPECT_EQ does not stop the test, so value(0)
// matters: for an empty list it returns a default-constructed descriptor where an index would be
// out of range. Kinds that occur several times, such as PartitionSelection for several cards, have
// to go through ofKind().
CanvasActionDescriptor only(const QList<CanvasActionDescriptor> &list, Kind kind)
{
    const QList<CanvasActionDescriptor> found = ofKind(list, kind);
    EXPECT_EQ(found.size(), 1) << canvasActionKindName(kind).toStdString();
    return found.value(0);
}

// Repeated kinds are kept, so comparing the result with a literal list checks presence, order and
// number of entries at once.
QList<Kind> kinds(const QList<CanvasActionDescriptor> &list)
{
    QList<Kind> result;
    for (const CanvasActionDescriptor &descriptor : list)
        result.append(descriptor.kind);
    return result;
}

// The ids count from zero: cards(3) gives c0, c1, c2. The alignment test relies on c1 being among
// them.
QStringList cards(int count)
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(QStringLiteral("c%1").arg(i));
    return ids;
}

// The reason that archived spaces give for disabled actions, shared by the tests that check which
// of two competing reasons is shown.
const QString kArchived = QStringLiteral("已归档空间是只读的，不能改动");

class CanvasActionMenuTest : public ::testing::Test
{
protected:
    // googletest builds a new fixture for each test, so this is in place before the test body runs
    // and lasts until it ends. While it is in force the descriptors carry the Chinese texts the
    // expectations spell out.
    ScopedKitTexts texts = ScopedKitTexts::withoutCatalogs();
};

TEST_F(CanvasActionMenuTest, EveryDescriptorCarriesItsKindsPlacement)
{
    // One target for each shape that has a menu: single card, several cards, group, canvas.
    const QList<CanvasMenuTarget> targets = {
        CanvasMenuTarget::singleCard(QStringLiteral("c1"), true, true, false, true),
        CanvasMenuTarget::multiCard(cards(3), false, 1),
        CanvasMenuTarget::group(QStringLiteral("g"), 2, GroupHierarchy::SubdivideTopLeaf{}, GroupRecord::Action::Move,
                                QStringLiteral("Docs")),
        CanvasMenuTarget::canvas(1, false, 1, 2),
    };
    for (const CanvasMenuTarget &target : targets) {
        for (const CanvasActionDescriptor &descriptor : CanvasActionMenu::descriptors(target, openContext())) {
            // The segment and order on a descriptor must equal what contextMenuPlacement() gives
            // for its kind. Changing the placement of a kind therefore needs no change here, but a
            // descriptor that sets its own placement fails.
            const CanvasMenuPlacement placement = contextMenuPlacement(descriptor.kind);
            EXPECT_EQ(descriptor.segment, placement.segment) << descriptor.title.toStdString();
            EXPECT_EQ(descriptor.contextMenuOrder, placement.order) << descriptor.title.toStdString();
        }
    }
    // A spatial selection gets no entries even when the context allows everything.
    EXPECT_TRUE(CanvasActionMenu::descriptors(CanvasMenuTarget::spatialSelection(), openContext()).isEmpty());
}

TEST_F(CanvasActionMenuTest, SingleCardListInOrder)
{
    const auto list = CanvasActionMenu::descriptors(
        CanvasMenuTarget::singleCard(QStringLiteral("c1"), true, true, false, true), openContext());
    // The comparison is by position, so a new or moved entry in the single card menu must be
    // entered here too.
    EXPECT_EQ(kinds(list), (QList<Kind>{Kind::Open, Kind::RevealInFinder, Kind::TogglePreview, Kind::Relocate,
                                        Kind::RenameCard, Kind::RenameSmart, Kind::AssociateTo, Kind::RemoveFromSpace,
                                        Kind::CopyToSpace, Kind::MoveToSpace, Kind::MoveToDirectory, Kind::Trash}));
    // Everything is on, renaming by hand included: the inspector's name field takes the new name.
    for (const CanvasActionDescriptor &descriptor : list)
        EXPECT_TRUE(descriptor.enabled) << descriptor.title.toStdString();
    const CanvasActionDescriptor trash = only(list, Kind::Trash);
    EXPECT_TRUE(trash.isDanger);
    EXPECT_EQ(trash.section, 3);
    EXPECT_EQ(only(list, Kind::MoveToDirectory).section, 1);
    // The fourth argument of singleCard() is the preview state. It is false here, so the title
    // offers to expand; the grouped card further down passes true and gets the collapsing title.
    EXPECT_EQ(only(list, Kind::TogglePreview).title, QStringLiteral("展开预览"));
    EXPECT_EQ(only(list, Kind::TogglePreview).island,
              IslandPlacement::light(2, QStringLiteral("arrow.up.left.and.arrow.down.right"), false));
}

TEST_F(CanvasActionMenuTest, SingleCardEdgeCases)
{
    // The card is loose, but there is no group or frame to put it in. The entry stays in the list,
    // disabled, with the tooltip giving the cause.
    CanvasMenuContext noGroups = openContext();
    noGroups.hasRelocationCandidates = false;
    const auto looseNoGroups = CanvasActionMenu::descriptors(
        CanvasMenuTarget::singleCard(QStringLiteral("c1"), true, true, false, true), noGroups);
    EXPECT_FALSE(only(looseNoGroups, Kind::Relocate).enabled);
    EXPECT_EQ(only(looseNoGroups, Kind::Relocate).tooltip, QStringLiteral("画布上还没有组或框架，散卡没有地方可放"));

    // The last argument says whether the card is loose. With false there is nothing to relocate:
    // the entry is still in the list with its reason, but it is flagged as hidden for the context
    // menu.
    const auto grouped = CanvasActionMenu::descriptors(
        CanvasMenuTarget::singleCard(QStringLiteral("c1"), true, true, true, false), openContext());
    EXPECT_FALSE(only(grouped, Kind::Relocate).enabled);
    EXPECT_TRUE(only(grouped, Kind::Relocate).hiddenInContextMenu);
    EXPECT_EQ(only(grouped, Kind::Relocate).tooltip, QStringLiteral("已经在组里"));
    EXPECT_EQ(only(grouped, Kind::TogglePreview).title, QStringLiteral("收起预览"));
    EXPECT_TRUE(only(grouped, Kind::TogglePreview).island->isActive);

    // A card whose file is missing: nothing to open, reveal, trash or rename.
    const auto missing = CanvasActionMenu::descriptors(
        CanvasMenuTarget::singleCard(QStringLiteral("c1"), false, false, false, true), openContext());
    // Going through only() also proves that these entries stay in the list. MoveToDirectory,
    // checked below, is instead left out altogether for such a card.
    for (Kind kind : {Kind::Open, Kind::RevealInFinder, Kind::Trash, Kind::RenameSmart, Kind::RenameCard})
        EXPECT_FALSE(only(missing, kind).enabled) << canvasActionKindName(kind).toStdString();
    EXPECT_EQ(only(missing, Kind::RenameSmart).tooltip, QStringLiteral("这张卡没有可改动的文件实体"));
    EXPECT_TRUE(ofKind(missing, Kind::MoveToDirectory).isEmpty());

    // The file is there and the card may be renamed, so the tooltip must name the absent text
    // model and not the file.
    CanvasMenuContext noModel = openContext();
    noModel.isSmartRenameAvailable = false;
    const auto withoutModel = CanvasActionMenu::descriptors(
        CanvasMenuTarget::singleCard(QStringLiteral("c1"), true, true, false, true), noModel);
    EXPECT_EQ(only(withoutModel, Kind::RenameSmart).tooltip,
              QStringLiteral("还没有可用的文本模型：到「设置 › AI」里配一个"));

    // Archived: the preview toggle explains the archive, the busy reason yields to it.
    CanvasMenuContext archived = archivedContext();
    // Sets two reasons at once. Both tooltips checked below must show the archive text, which
    // proves the precedence; with the archive flag alone the order of the checks would go
    // unnoticed.
    archived.busyReason = QStringLiteral("busy");
    const auto inArchive = CanvasActionMenu::descriptors(
        CanvasMenuTarget::singleCard(QStringLiteral("c1"), true, true, false, true), archived);
    EXPECT_FALSE(only(inArchive, Kind::TogglePreview).enabled);
    EXPECT_EQ(only(inArchive, Kind::TogglePreview).tooltip, kArchived);
    EXPECT_EQ(only(inArchive, Kind::AssociateTo).tooltip, kArchived);
    // Opening a card stays possible in an archived space, while moving its file to the trash does
    // not.
    EXPECT_TRUE(only(inArchive, Kind::Open).enabled);
    EXPECT_FALSE(only(inArchive, Kind::Trash).enabled);

    // An apply result by itself is enough to disable Trash, although the file exists and the space
    // is writable.
    CanvasMenuContext applied = openContext();
    applied.hasApplyResult = true;
    EXPECT_FALSE(only(CanvasActionMenu::descriptors(
                          CanvasMenuTarget::singleCard(QStringLiteral("c1"), true, true, false, true), applied),
                      Kind::Trash)
                     .enabled);
}

TEST_F(CanvasActionMenuTest, CompareTitleAndLimit)
{
    // Expected title, state and tooltip of the comparison entry for a number of selected cards.
    struct Case
    {
        int count;
        bool archived;
        const char *title;
        bool enabled;
        const char *tooltip;
    };
    // The limit is six, inclusive: 6 cards still give an enabled entry with the count in its
    // title, 7 disable it and put the limit in place of the count. The last row shows that an
    // archive does not block comparing, since that leaves the files alone.
    const Case cases[] = {
        {2, false, "并排对比 2 项", true, "并排查看内容，不会改动文件"},
        {6, false, "并排对比 6 项", true, "并排查看内容，不会改动文件"},
        {7, false, "并排对比（最多 6 项）", false, "最多同时对比 6 项"},
        {2, true, "并排对比 2 项", true, "并排查看内容，不会改动文件"},
    };
    for (const Case &c : cases) {
        const auto list = CanvasActionMenu::descriptors(CanvasMenuTarget::multiCard(cards(c.count), false, 0),
                                                        c.archived ? archivedContext() : openContext());
        const CanvasActionDescriptor compare = only(list, Kind::Compare);
        EXPECT_EQ(compare.title, QString::fromUtf8(c.title)) << c.count;
        EXPECT_EQ(compare.enabled, c.enabled) << c.count;
        EXPECT_EQ(compare.tooltip, QString::fromUtf8(c.tooltip)) << c.count;
        // The same archived list must still disable grouping. This shows that the archive flag
        // reached the menu and that Compare is exempt from it.
        if (c.archived) {
            EXPECT_FALSE(ofKind(list, Kind::Group).value(0).enabled);
            EXPECT_EQ(ofKind(list, Kind::Group).value(0).tooltip, kArchived);
        }
    }
}

TEST_F(CanvasActionMenuTest, SeveralCardsListAndFamilies)
{
    // Three cards, all in preview, two of them loose. These numbers come back in the titles below:
    // the preview entry speaks of 3 and collapses, the relocation entry speaks of 2.
    const auto list =
        CanvasActionMenu::descriptors(CanvasMenuTarget::multiCard(cards(3), true, 2), openContext());
    // GroupAsBlock appears once per frame kind and PartitionSelection once per dimension, told
    // apart by blockKind and dimension. Code that looks up such an entry by kind alone gets the
    // first one.
    EXPECT_EQ(kinds(list),
              (QList<Kind>{Kind::Compare, Kind::TogglePreview, Kind::AlignCards, Kind::Group, Kind::GroupSmart,
                           Kind::GroupAsBlock, Kind::GroupAsBlock, Kind::MoveToGroup, Kind::Relocate,
                           Kind::PartitionSmart, Kind::PartitionSelection, Kind::PartitionSelection,
                           Kind::PartitionSelection, Kind::RenameByTemplate, Kind::RenameSmart, Kind::RemoveFromSpace,
                           Kind::CopyToSpace, Kind::MoveToSpace, Kind::MoveToDirectory, Kind::Trash}));
    EXPECT_EQ(only(list, Kind::TogglePreview).title, QStringLiteral("收起 3 个预览"));
    EXPECT_EQ(only(list, Kind::Relocate).title, QStringLiteral("把 2 张散卡放进组"));
    const auto blocks = ofKind(list, Kind::GroupAsBlock);
    EXPECT_EQ(blocks[0].blockKind, GroupRecord::Kind::Flow);
    EXPECT_EQ(blocks[1].blockKind, GroupRecord::Kind::Calendar);
    EXPECT_EQ(blocks[1].familyGroup, 1);
    // Each frame's entry names its own kind of frame.
    EXPECT_EQ(blocks[0].tooltip, QStringLiteral("把所选放进一个流程框架"));
    EXPECT_EQ(blocks[1].tooltip, QStringLiteral("把所选放进一个日历框架"));
    const auto partitions = ofKind(list, Kind::PartitionSelection);
    EXPECT_EQ(partitions[0].dimension, PartitionDimension::Type);
    EXPECT_EQ(partitions[2].dimension, PartitionDimension::Mtime);
    // Of the entries for the first two dimensions, the Type one has a place on the island and the
    // next has none, so the same action does not show up there twice.
    EXPECT_TRUE(partitions[0].island.has_value());
    EXPECT_FALSE(partitions[1].island.has_value());
    EXPECT_EQ(partitions[0].family, CanvasActionFamily::Bucket);
    EXPECT_EQ(only(list, Kind::PartitionSmart).familyGroup, 0);

    // None loose: "放进组", disabled and hidden.
    const auto grouped = CanvasActionMenu::descriptors(CanvasMenuTarget::multiCard(cards(2), false, 0), openContext());
    // With a loose count of 0 the title drops the number instead of offering to relocate 0 cards.
    const CanvasActionDescriptor relocate = only(grouped, Kind::Relocate);
    EXPECT_EQ(relocate.title, QStringLiteral("放进组"));
    EXPECT_FALSE(relocate.enabled);
    EXPECT_TRUE(relocate.hiddenInContextMenu);
    EXPECT_EQ(relocate.tooltip, QStringLiteral("所选都已经在组里"));

    // These two flags remove their entries completely, unlike the reasons above, which leave a
    // disabled entry with a tooltip.
    CanvasMenuContext noLeaves = openContext();
    noLeaves.hasLeafGroups = false;
    noLeaves.canMoveToDirectory = false;
    const auto bare = CanvasActionMenu::descriptors(CanvasMenuTarget::multiCard(cards(2), false, 0), noLeaves);
    EXPECT_TRUE(ofKind(bare, Kind::MoveToGroup).isEmpty());
    EXPECT_TRUE(ofKind(bare, Kind::MoveToDirectory).isEmpty());
}

TEST_F(CanvasActionMenuTest, AlignReasonPrefersStackBrowse)
{
    CanvasMenuContext thumbnails = openContext();
    // c1 is one of the three selected cards c0 to c2. A single card shown as a thumbnail tile is
    // enough to block alignment for the whole selection.
    thumbnails.thumbnailTileCardIds = {QStringLiteral("c1")};
    const auto tiled = CanvasActionMenu::descriptors(CanvasMenuTarget::multiCard(cards(3), false, 0), thumbnails);
    EXPECT_FALSE(only(tiled, Kind::AlignCards).enabled);
    EXPECT_EQ(only(tiled, Kind::AlignCards).tooltip, QStringLiteral("缩略图方式的组里不能对齐或分布"));

    // Now both reasons apply, since the tile ids are still set. The stack reason must win, and its
    // text is passed on unchanged.
    thumbnails.stackBrowseAlignBlockedReason = QStringLiteral("stack");
    const auto stacked = CanvasActionMenu::descriptors(CanvasMenuTarget::multiCard(cards(3), false, 0), thumbnails);
    EXPECT_EQ(only(stacked, Kind::AlignCards).tooltip, QStringLiteral("stack"));

    // A tile that is not part of the selection must not block it: the menu has to intersect the
    // ids, not just test whether the list is empty.
    CanvasMenuContext elsewhere = openContext();
    elsewhere.thumbnailTileCardIds = {QStringLiteral("other")};
    EXPECT_TRUE(only(CanvasActionMenu::descriptors(CanvasMenuTarget::multiCard(cards(3), false, 0), elsewhere),
                     Kind::AlignCards)
                    .enabled);
}

TEST_F(CanvasActionMenuTest, TransfersNeedAnotherSpace)
{
    // Archived and without destinations, so two reasons compete. The loop below expects the same
    // tooltip as for the writable context, which means the lack of another space outranks the
    // archive.
    CanvasMenuContext none = archivedContext();
    none.transferDestinations.clear();
    // The lambda is called on the spot to build the writable variant, so both list elements have
    // the type CanvasMenuContext, as the braced list requires.
    for (const auto &context : {none, [] {
             CanvasMenuContext open = openContext();
             open.transferDestinations.clear();
             return open;
         }()}) {
        const auto list = CanvasActionMenu::descriptors(CanvasMenuTarget::multiCard(cards(2), false, 0), context);
        for (Kind kind : {Kind::CopyToSpace, Kind::MoveToSpace}) {
            EXPECT_FALSE(only(list, kind).enabled);
            EXPECT_EQ(only(list, kind).tooltip, QStringLiteral("没有别的空间"));
            EXPECT_EQ(only(list, kind).family, CanvasActionFamily::OtherSpaces);
        }
    }
    // There are destinations, but transfers are blocked for now. The tooltip then repeats
    // busyReason word for word.
    CanvasMenuContext busy = openContext();
    busy.canTransferToSpace = false;
    busy.busyReason = QStringLiteral("busy");
    EXPECT_EQ(only(CanvasActionMenu::descriptors(CanvasMenuTarget::multiCard(cards(2), false, 0), busy),
                   Kind::MoveToSpace)
                  .tooltip,
              QStringLiteral("busy"));
    const auto open = CanvasActionMenu::descriptors(CanvasMenuTarget::multiCard(cards(2), false, 0), openContext());
    EXPECT_TRUE(only(open, Kind::CopyToSpace).enabled);
    // An enabled transfer entry has no tooltip at all, not an empty one; callers have to test the
    // optional.
    EXPECT_FALSE(only(open, Kind::CopyToSpace).tooltip.has_value());
}

// Builds a group target without a destination name. The topLevel flag feeds both the subdivide
// eligibility and isTopLevel, which must agree for the target to describe a possible group.
CanvasMenuTarget groupOf(GroupRecord::Kind kind, bool topLevel, int members,
                         GroupRecord::Action action = GroupRecord::Action::Move)
{
    // The two tag types differ, so both arms of the conditional are converted to
    // SubdivideEligibility first; without that the expression has no common type.
    CanvasMenuTarget target = CanvasMenuTarget::group(
        QStringLiteral("g"), members,
        topLevel ? GroupHierarchy::SubdivideEligibility(GroupHierarchy::SubdivideTopLeaf{})
                 : GroupHierarchy::SubdivideEligibility(GroupHierarchy::SubdivideNestedLeaf{}),
        action, std::nullopt);
    // The kind and the level are not among the arguments passed to group(), so they are set on the
    // finished target.
    target.groupKind = kind;
    target.isTopLevel = topLevel;
    return target;
}

TEST_F(CanvasActionMenuTest, GroupConversionsPerKind)
{
    // converts lists the frame kinds on offer, in menu order; plainEntry says whether the way back
    // to a plain group is offered. The kinds are optional to match the type of blockKind on a
    // descriptor.
    struct Case
    {
        GroupRecord::Kind kind;
        bool topLevel;
        QList<std::optional<GroupRecord::Kind>> converts;
        bool enabledConvert;
        bool plainEntry;
    };
    // A plain top-level group can become either frame. A frame lists the other frame kind, but
    // disabled, and has the entry back to a plain group. A nested plain group is offered neither,
    // so enabledConvert has no effect in that row.
    const Case cases[] = {
        {GroupRecord::Kind::Plain, true, {GroupRecord::Kind::Flow, GroupRecord::Kind::Calendar}, true, false},
        {GroupRecord::Kind::Flow, true, {GroupRecord::Kind::Calendar}, false, true},
        {GroupRecord::Kind::Calendar, true, {GroupRecord::Kind::Flow}, false, true},
        {GroupRecord::Kind::Plain, false, {}, false, false},
    };
    for (const Case &c : cases) {
        const auto list = CanvasActionMenu::descriptors(groupOf(c.kind, c.topLevel, 2), openContext());
        const auto converts = ofKind(list, Kind::ConvertToBlock);
        QList<std::optional<GroupRecord::Kind>> offered;
        for (const CanvasActionDescriptor &convert : converts) {
            offered.append(convert.blockKind);
            EXPECT_EQ(convert.enabled, c.enabledConvert);
            if (!c.enabledConvert) {
                EXPECT_EQ(convert.tooltip, QStringLiteral("框架之间暂不能互转"));
            }
        }
        EXPECT_EQ(offered, c.converts) << int(c.kind) << c.topLevel;
        EXPECT_EQ(ofKind(list, Kind::ConvertToPlainGroup).size(), c.plainEntry ? 1 : 0);
    }
    // Without members the way back to a plain group stays visible but disabled, with its own
    // reason.
    const auto emptyFlow = CanvasActionMenu::descriptors(groupOf(GroupRecord::Kind::Flow, true, 0), openContext());
    EXPECT_FALSE(only(emptyFlow, Kind::ConvertToPlainGroup).enabled);
    EXPECT_EQ(only(emptyFlow, Kind::ConvertToPlainGroup).tooltip, QStringLiteral("框架还是空的"));
}

TEST_F(CanvasActionMenuTest, GroupSubdivideAndMembers)
{
    // An empty nested group: the nesting explains, no conversions, no moving of members.
    const auto nested = CanvasActionMenu::descriptors(groupOf(GroupRecord::Kind::Plain, false, 0), openContext());
    // The group is both nested and empty. For subdividing, the nesting is reported first; the
    // smart renaming entry below, which does not depend on the level, reports the emptiness.
    EXPECT_FALSE(only(nested, Kind::SubdivideSmart).enabled);
    EXPECT_EQ(only(nested, Kind::SubdivideSmart).tooltip, QStringLiteral("子组不能再拆分，先把它移出来"));
    EXPECT_TRUE(ofKind(nested, Kind::MoveMembersToDirectory).isEmpty());
    EXPECT_FALSE(only(nested, Kind::TrashMembers).enabled);
    EXPECT_EQ(only(nested, Kind::RenameGroupSmart).tooltip, QStringLiteral("这个组还是空的"));

    // At the top level the nesting reason falls away and the empty group itself becomes the
    // reason.
    const auto empty = CanvasActionMenu::descriptors(groupOf(GroupRecord::Kind::Plain, true, 0), openContext());
    EXPECT_EQ(ofKind(empty, Kind::SubdividePartition).value(0).tooltip, QStringLiteral("这个组还是空的"));

    const auto full = CanvasActionMenu::descriptors(groupOf(GroupRecord::Kind::Plain, true, 3), openContext());
    EXPECT_TRUE(only(full, Kind::SubdivideSmart).enabled);
    // The island uses a shorter title than the menu for the same descriptor, so islandTitle() and
    // title must not be swapped.
    EXPECT_EQ(only(full, Kind::SubdivideSmart).islandTitle(), QStringLiteral("拆分"));
    EXPECT_EQ(only(full, Kind::SubdivideSmart).title, QStringLiteral("AI 拆分此组"));
    EXPECT_EQ(ofKind(full, Kind::SubdividePartition).size(), 3);
    EXPECT_EQ(only(full, Kind::MoveMembersToDirectory).section, 1);
    // Both ways of doing away with a group are marked as dangerous and share a section, apart from
    // the file actions in section 1.
    for (Kind kind : {Kind::DissolveGroup, Kind::RemoveGroup}) {
        EXPECT_TRUE(only(full, kind).isDanger);
        EXPECT_EQ(only(full, kind).section, 2);
    }
}

TEST_F(CanvasActionMenuTest, GroupKeepEntriesFollowTheAction)
{
    // keepTitles is checked against the full menu, the last two fields against
    // groupDestinationDescriptors().
    struct Case
    {
        GroupRecord::Action action;
        std::optional<QString> destination;
        QStringList keepTitles;
        QList<Kind> destinationKinds;
        QString lastDestinationTitle;
    };
    // Move offers to keep the files in place, Keep offers to go back to moving. The way back names
    // the destination when there is one and drops the name otherwise. A cleanup suggestion has no
    // keep entry in either list.
    const Case cases[] = {
        {GroupRecord::Action::Move, QStringLiteral("Docs"), {QStringLiteral("不移动此组文件")},
         {Kind::ChangeGroupDestination, Kind::ToggleGroupKeep}, QStringLiteral("不移动此组文件")},
        {GroupRecord::Action::Keep, QStringLiteral("Docs"), {QStringLiteral("恢复移动到 Docs")}, {Kind::ToggleGroupKeep},
         QStringLiteral("恢复移动到 Docs")},
        {GroupRecord::Action::Keep, std::nullopt, {QStringLiteral("恢复移动")}, {Kind::ToggleGroupKeep},
         QStringLiteral("恢复移动")},
        {GroupRecord::Action::CleanupSuggest, QStringLiteral("Docs"), {}, {}, QString()},
    };
    for (const Case &c : cases) {
        CanvasMenuTarget target = groupOf(GroupRecord::Kind::Plain, true, 2, c.action);
        // groupOf() leaves the destination unset, so the row supplies it here.
        target.destinationName = c.destination;
        QStringList titles;
        for (const CanvasActionDescriptor &keep : ofKind(CanvasActionMenu::descriptors(target, openContext()),
                                                         Kind::ToggleGroupKeep)) {
            titles.append(keep.title);
            EXPECT_TRUE(keep.hiddenInContextMenu);
        }
        EXPECT_EQ(titles, c.keepTitles);
        const auto destinations = CanvasActionMenu::groupDestinationDescriptors(target, false);
        EXPECT_EQ(kinds(destinations), c.destinationKinds);
        // The cleanup row returns an empty list, on which constLast() must not be called.
        if (!destinations.isEmpty()) {
            EXPECT_EQ(destinations.constLast().title, c.lastDestinationTitle);
            EXPECT_TRUE(destinations.constLast().enabled);
            EXPECT_EQ(destinations.constLast().segment, CanvasMenuSegment::Destination);
        }
        // With true as the second argument the same entries come back disabled, whatever the
        // action of the group.
        for (const CanvasActionDescriptor &destination : CanvasActionMenu::groupDestinationDescriptors(target, true))
            EXPECT_FALSE(destination.enabled);
    }
    // For a target that is not a group the result is not empty: both entries are returned,
    // disabled, so a caller can show them in a fixed place.
    const auto other = CanvasActionMenu::groupDestinationDescriptors(CanvasMenuTarget::canvas(1, false, 0, 1), false);
    EXPECT_EQ(kinds(other), (QList<Kind>{Kind::ChangeGroupDestination, Kind::ToggleGroupKeep}));
    EXPECT_FALSE(other[0].enabled);
    EXPECT_FALSE(other[1].enabled);
}

TEST_F(CanvasActionMenuTest, CanvasListOfAnEmptySpace)
{
    // The arguments are the number of top-level groups, whether any is stowed, the loose cards and
    // all cards. Everything is zero here, so the reasons for an empty space show up.
    const auto list = CanvasActionMenu::descriptors(CanvasMenuTarget::canvas(0, false, 0, 0), openContext());
    EXPECT_EQ(kinds(list), (QList<Kind>{Kind::Organize, Kind::PartitionSelection, Kind::Relocate, Kind::CreateBlock,
                                        Kind::CreateBlock, Kind::CreateFile, Kind::CreateFile, Kind::StowAllGroups}));
    EXPECT_EQ(only(list, Kind::PartitionSelection).tooltip, QStringLiteral("这个空间还没有文件"));
    // With no files there is nothing to split by type or time, so a single entry without a
    // dimension stands in for the separate ones.
    EXPECT_FALSE(only(list, Kind::PartitionSelection).dimension.has_value());
    EXPECT_EQ(only(list, Kind::Relocate).title, QStringLiteral("放进组"));
    EXPECT_EQ(only(list, Kind::Relocate).tooltip, QStringLiteral("没有散卡"));
    // Here the disabled entry stays visible in the context menu, unlike for cards that are already
    // in a group.
    EXPECT_FALSE(only(list, Kind::Relocate).hiddenInContextMenu);
    EXPECT_FALSE(only(list, Kind::StowAllGroups).enabled);
    EXPECT_EQ(only(list, Kind::StowAllGroups).tooltip, QStringLiteral("没有可收起的组"));

    // Two groups, stowed, with 3 of 5 cards loose. The list now has the entry that restores
    // positions, and the relocation title counts the 3 loose cards, not all 5.
    const auto stowed = CanvasActionMenu::descriptors(CanvasMenuTarget::canvas(2, true, 3, 5), openContext());
    EXPECT_TRUE(only(stowed, Kind::RestoreGroupPositions).enabled);
    EXPECT_FALSE(only(stowed, Kind::RestoreGroupPositions).tooltip.has_value());
    EXPECT_EQ(only(stowed, Kind::Relocate).title, QStringLiteral("把 3 张散卡放进组"));
}

TEST_F(CanvasActionMenuTest, EachBlockKindHasItsOwnEmptyBlockText)
{
    const auto list = CanvasActionMenu::descriptors(CanvasMenuTarget::canvas(0, false, 0, 0), openContext());
    const auto blocks = ofKind(list, Kind::CreateBlock);
    // Has to be ASSERT: the lines below index both entries, which a shorter list would not allow.
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_EQ(blocks[0].tooltip, QStringLiteral("新建一个空的流程框架"));
    EXPECT_EQ(blocks[1].tooltip, QStringLiteral("新建一个空的日历框架"));
    EXPECT_TRUE(blocks[0].island.has_value());
    EXPECT_EQ(blocks[0].island->icon, QStringLiteral("rectangle.split.3x1"));
    EXPECT_FALSE(blocks[1].island.has_value());

    // Replaces the fixture's texts for the rest of this test. Descriptors hold finished strings,
    // so the list is built again afterwards; the blocks fetched above keep their Chinese texts.
    auto english = ScopedKitTexts::english();
    const auto translated = ofKind(CanvasActionMenu::descriptors(CanvasMenuTarget::canvas(0, false, 0, 0), openContext()),
                                   Kind::CreateBlock);
    // Guards against both frames sharing one translation, and against the calendar text falling
    // back to wording about the flow frame.
    EXPECT_NE(translated[0].tooltip, translated[1].tooltip);
    EXPECT_FALSE(translated[1].tooltip->contains(QStringLiteral("流程")));
}

TEST_F(CanvasActionMenuTest, NewFileReasonWinsOverTheArchive)
{
    // Both reasons apply at once; the one specific to new files must be shown, unchanged, for both
    // file kinds.
    CanvasMenuContext archived = archivedContext();
    archived.newFileBlockedReason = QStringLiteral("no default folder");
    for (const CanvasActionDescriptor &create :
         ofKind(CanvasActionMenu::descriptors(CanvasMenuTarget::canvas(0, false, 0, 0), archived), Kind::CreateFile)) {
        EXPECT_FALSE(create.enabled);
        EXPECT_EQ(create.tooltip, QStringLiteral("no default folder"));
    }
    // With the specific reason gone, the archive text takes its place, which shows that the result
    // above came from precedence.
    const auto plainArchive =
        ofKind(CanvasActionMenu::descriptors(CanvasMenuTarget::canvas(0, false, 0, 0), archivedContext()), Kind::CreateFile);
    EXPECT_EQ(plainArchive[0].tooltip, kArchived);
    EXPECT_EQ(plainArchive[0].newFileKind, NewFileKind::PlainText);
    EXPECT_EQ(plainArchive[1].newFileKind, NewFileKind::Markdown);
}

TEST_F(CanvasActionMenuTest, IslandOrderPerTarget)
{
    // The island has an order of its own and is not a filtered menu. For a single card the menu
    // puts TogglePreview before RenameSmart and AssociateTo, while the island puts it last.
    const auto islandKinds = [](const CanvasMenuTarget &target) {
        return kinds(CanvasActionMenu::islandDescriptors(target, openContext()));
    };
    EXPECT_EQ(islandKinds(CanvasMenuTarget::singleCard(QStringLiteral("c"), true, true, false, true)),
              (QList<Kind>{Kind::RenameSmart, Kind::AssociateTo, Kind::TogglePreview}));
    EXPECT_EQ(islandKinds(CanvasMenuTarget::multiCard(cards(2), false, 0)),
              (QList<Kind>{Kind::Group, Kind::PartitionSelection, Kind::Compare}));
    EXPECT_EQ(islandKinds(groupOf(GroupRecord::Kind::Plain, true, 2)),
              (QList<Kind>{Kind::SubdivideSmart, Kind::SubdividePartition, Kind::RenameGroupSmart}));
    EXPECT_EQ(islandKinds(CanvasMenuTarget::canvas(1, false, 1, 1)),
              (QList<Kind>{Kind::Organize, Kind::PartitionSelection, Kind::Relocate, Kind::CreateBlock}));
}

TEST_F(CanvasActionMenuTest, SceneAnswersFromItsActions)
{
    // Two entries of one kind, filled in by hand, show how a scene resolves duplicates:
    // isEnabled() is satisfied by the enabled second entry, whereas help() answers from the first
    // and uses its title, ignoring the tooltip of the second.
    CanvasActionScene scene;
    CanvasActionDescriptor first;
    first.kind = Kind::Group;
    first.title = QStringLiteral("first");
    CanvasActionDescriptor second = first;
    second.enabled = true;
    second.tooltip = QStringLiteral("second");
    scene.actions = {first, second};
    EXPECT_TRUE(scene.isEnabled(Kind::Group));
    EXPECT_EQ(scene.help(Kind::Group), QStringLiteral("first"));
    // A kind that is not in the scene gives no help text, not an empty one.
    EXPECT_FALSE(scene.help(Kind::Compare).has_value());

    const CanvasActionScene spatial(CanvasMenuTarget::spatialSelection(), openContext());
    EXPECT_TRUE(spatial.actions.isEmpty());
    EXPECT_FALSE(spatial.isEnabled(Kind::Group));
    const CanvasActionScene canvas(CanvasMenuTarget::canvas(1, false, 1, 1), openContext());
    // The four entries match the island list for this same target in IslandOrderPerTarget; the
    // full canvas menu is longer.
    EXPECT_EQ(canvas.actions.size(), 4);
}

// Targets from a snapshot.

CardRecord card(const QString &id, std::optional<QString> group = std::nullopt,
                CardRecord::DisplayMode mode = CardRecord::DisplayMode::Normal)
{
    CardRecord record;
    record.id = id;
    // ref() builds its id by the same rule. The two must stay in step, or a card no longer finds
    // its file record in refsById.
    record.fileRefId = QStringLiteral("r-") + id;
    record.groupId = std::move(group);
    record.displayMode = mode;
    return record;
}

GroupRecord group(const QString &id, std::optional<QString> parent = std::nullopt)
{
    GroupRecord record;
    record.id = id;
    record.name = id;
    record.parentId = std::move(parent);
    return record;
}

// Takes the id of the card, not of the record: ref("a", ...) gets the id r-a and so belongs to
// card("a").
FileRefRecord ref(const QString &cardId, FileRefRecord::Status status, const QString &path)
{
    FileRefRecord record;
    record.id = QStringLiteral("r-") + cardId;
    record.status = status;
    record.currentPath = path;
    record.originalPath = path;
    return record;
}

TEST(CanvasMenuTargets, SelectionFallsBackStepByStep)
{
    CanvasSnapshot snapshot;
    // Card a is loose and b sits in g, which is what gives the loose count of 1 at the end of the
    // test.
    snapshot.cards = {card(QStringLiteral("a")), card(QStringLiteral("b"), QStringLiteral("g"))};
    snapshot.groups = {group(QStringLiteral("g"))};
    snapshot.refsById.insert(QStringLiteral("r-a"), ref(QStringLiteral("a"), FileRefRecord::Status::Ok, QStringLiteral("/tmp/a")));

    EXPECT_EQ(CanvasActionMenu::selectionTarget(QStringLiteral("g"), {}, snapshot).kind, CanvasMenuTarget::Kind::Group);
    // A selected group that is no longer in the snapshot must not produce a group target. With no
    // cards selected either, the result is the plain canvas target.
    EXPECT_EQ(CanvasActionMenu::selectionTarget(QStringLiteral("gone"), {}, snapshot),
              CanvasActionMenu::canvasTarget(snapshot));
    EXPECT_EQ(CanvasActionMenu::selectionTarget(std::nullopt, {QStringLiteral("gone")}, snapshot).kind,
              CanvasMenuTarget::Kind::Canvas);
    // Ids that are not in the snapshot are dropped before counting, so two selected ids of which
    // one is gone give a single card target.
    const CanvasMenuTarget one =
        CanvasActionMenu::selectionTarget(std::nullopt, {QStringLiteral("a"), QStringLiteral("gone")}, snapshot);
    EXPECT_EQ(one.kind, CanvasMenuTarget::Kind::SingleCard);
    EXPECT_EQ(one.cardIds, QStringList{QStringLiteral("a")});
    // The unknown group is passed over and the cards decide. Neither card is in preview, hence
    // false, and only a is loose, hence 1.
    const CanvasMenuTarget two =
        CanvasActionMenu::selectionTarget(QStringLiteral("gone"), {QStringLiteral("a"), QStringLiteral("b")}, snapshot);
    EXPECT_EQ(two, CanvasMenuTarget::multiCard({QStringLiteral("a"), QStringLiteral("b")}, false, 1));
}

TEST(CanvasMenuTargets, CardBodyStateByStatusAndTrash)
{
    // Must come before the trash path is built, because the path is taken from this temporary
    // home's data directory.
    test::TemporaryHome home;
    const QString trashed = home.dataHome() + QStringLiteral("/Trash/files/a.txt");
    struct Case
    {
        std::optional<FileRefRecord> ref;
        bool movable;
        bool exists;
    };
    // Ok and Relocated count as movable, Missing as neither movable nor existing, Trashed and
    // Excluded as existing but fixed. No file is created at /data/a.txt, so the result follows the
    // record and not the disk. In the last row the status is Ok, but the path lies in the trash,
    // and that alone makes the card immovable.
    const Case cases[] = {
        {std::nullopt, false, false},
        {ref(QStringLiteral("a"), FileRefRecord::Status::Ok, QStringLiteral("/data/a.txt")), true, true},
        {ref(QStringLiteral("a"), FileRefRecord::Status::Relocated, QStringLiteral("/data/a.txt")), true, true},
        {ref(QStringLiteral("a"), FileRefRecord::Status::Missing, QStringLiteral("/data/a.txt")), false, false},
        {ref(QStringLiteral("a"), FileRefRecord::Status::Trashed, QStringLiteral("/data/a.txt")), false, true},
        {ref(QStringLiteral("a"), FileRefRecord::Status::Excluded, QStringLiteral("/data/a.txt")), false, true},
        {ref(QStringLiteral("a"), FileRefRecord::Status::Ok, trashed), false, true},
    };
    for (const Case &c : cases) {
        const auto state = CanvasActionMenu::cardBodyState(c.ref);
        // The first row has no record, so the failure message must test the optional before
        // reading its path.
        EXPECT_EQ(state.movable, c.movable) << (c.ref ? c.ref->currentPath.toStdString() : "none");
        EXPECT_EQ(state.exists, c.exists) << (c.ref ? c.ref->currentPath.toStdString() : "none");
    }
}

TEST(CanvasMenuTargets, GroupAndCanvasFacts)
{
    CanvasSnapshot snapshot;
    GroupRecord top = group(QStringLiteral("top"));
    // The trailing slash is deliberate input: the name must come out as Reports, not as an empty
    // last path component.
    top.suggestedDest = QStringLiteral("/home/u/Docs/Reports/");
    // A default anchor will do, since its mere presence marks the group as stowed and makes the
    // canvas target below report true.
    top.stowAnchor = GroupRecord::StowAnchor{};
    GroupRecord empty = group(QStringLiteral("empty"));
    // The optional has a value, but the string in it is null. That must count as no destination,
    // just like an unset optional.
    empty.suggestedDest = QString();
    snapshot.groups = {top, group(QStringLiteral("child"), QStringLiteral("top")), empty};
    snapshot.cards = {card(QStringLiteral("a"), QStringLiteral("top")), card(QStringLiteral("b"), QStringLiteral("child")),
                      card(QStringLiteral("c"))};

    const auto topTarget = CanvasActionMenu::groupTarget(QStringLiteral("top"), snapshot);
    ASSERT_TRUE(topTarget);
    // Members are counted through subgroups: card a is in top itself and card b in its child,
    // which makes 2.
    EXPECT_EQ(topTarget->memberCount, 2);
    EXPECT_EQ(topTarget->destinationName, QStringLiteral("Reports"));
    EXPECT_TRUE(topTarget->isTopLevel);
    const auto child = CanvasActionMenu::groupTarget(QStringLiteral("child"), snapshot);
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->isTopLevel);
    EXPECT_TRUE(std::holds_alternative<GroupHierarchy::SubdivideNestedLeaf>(*child->subdivide));
    EXPECT_FALSE(CanvasActionMenu::groupTarget(QStringLiteral("empty"), snapshot)->destinationName.has_value());
    EXPECT_FALSE(CanvasActionMenu::groupTarget(QStringLiteral("gone"), snapshot).has_value());

    // Two top-level groups, top and empty, since child has a parent; stowed because of the anchor
    // on top; one loose card, c; three cards in all.
    EXPECT_EQ(CanvasActionMenu::canvasTarget(snapshot), CanvasMenuTarget::canvas(2, true, 1, 3));
    CanvasSnapshot childrenOnly;
    // The parent id refers to no group in the snapshot, yet the group still does not count as
    // top-level: having a parent id is what decides.
    childrenOnly.groups = {group(QStringLiteral("x"), QStringLiteral("elsewhere"))};
    EXPECT_EQ(CanvasActionMenu::canvasTarget(childrenOnly).groupCount, 0);
}

TEST(CanvasMenuTargets, MultiCardKeepsIdsNotOnTheCanvas)
{
    CanvasSnapshot snapshot;
    snapshot.cards = {card(QStringLiteral("a"), std::nullopt, CardRecord::DisplayMode::Preview),
                      card(QStringLiteral("b"), QStringLiteral("g"), CardRecord::DisplayMode::Preview)};
    // Unlike selectionTarget(), this keeps ids that the snapshot does not know. They add nothing
    // to the loose count, and with no card found allPreview is false rather than true for want of
    // a counterexample.
    const CanvasMenuTarget gone = CanvasActionMenu::multiCardTarget({QStringLiteral("x"), QStringLiteral("y")}, snapshot);
    EXPECT_EQ(gone.cardIds, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_FALSE(gone.allPreview);
    EXPECT_EQ(gone.looseCount, 0);
    const CanvasMenuTarget both = CanvasActionMenu::multiCardTarget({QStringLiteral("a"), QStringLiteral("b")}, snapshot);
    EXPECT_TRUE(both.allPreview);
    // Card b names a group that has no record in this snapshot and still does not count as loose,
    // so only a is counted.
    EXPECT_EQ(both.looseCount, 1);
}

} // namespace
} // namespace zelvo
