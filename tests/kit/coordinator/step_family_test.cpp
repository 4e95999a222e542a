// One operation of each family of recorded canvas steps that exists: its label, kind and whether it records, and one
// undo through the coordinator's timeline that puts every group and card row back (and one redo that returns).

#include "editing_fixture.h"

#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <functional>

namespace zelvo::test {
namespace {

using K = CanvasOperationKind;

/// The space every case starts from: "Inbox" holding card `a`, a loose card `b`, and "Outer" holding the child
/// group "Child" with card `c`.
struct Space
{
    // Ids of the stored rows, filled in by `space()`; `b` has no group, and `c` reaches "Outer"
    // only through "Child".
    QString inbox, outer, child, a, b, c;
};

struct FamilyCase
{
    // Becomes the suffix of the generated test's name, so it must be unique in the table and hold
    // nothing but letters, digits and underscores.
    const char *name;
    // Runs against the coordinator `space()` opened and picks its targets by the ids in `Space`,
    // which differ from run to run of the fixture and so can't stand in the table.
    std::function<void(SessionCoordinator &, const Space &)> act;
    /// Empty: the operation records nothing.
    QString label;
    // Compared only when a label is given; the cases that record nothing leave the default, which
    // then means nothing.
    K kind = K::MoveCards;
};

class StepFamilyTest : public EditingFixture, public ::testing::WithParamInterface<FamilyCase>
{
protected:
    // Writes the rows first and opens the coordinator last, so that it opens on the finished
    // space. Frames are in canvas coordinates, not relative to the parent: "Child" at (20, 650)
    // lies inside "Outer", which spans y 600 to 1000, and `c` at (40, 700) lies inside "Child".
    Space space()
    {
        Space s;
        s.inbox = namedGroup("Inbox", {}, QRectF(0, 0, 400, 300));
        s.a = card(s.inbox, 20, 60);
        s.b = card({}, 900, 0);
        s.outer = namedGroup("Outer", {}, QRectF(0, 600, 500, 400));
        s.child = namedGroup("Child", s.outer, QRectF(20, 650, 300, 300));
        s.c = card(s.child, 40, 700);
        SessionCoordinator::Services services;
        services.clock = clock;
        // Undo and redo bring card rows back through this service, so the timeline moves in the
        // test depend on it.
        services.shelfPlacementWriter = std::make_shared<CardsBackWriter>();
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        // Opening may still change rows, and the test takes its first picture of them right after
        // this. EXPECT and not ASSERT, because ASSERT returns without a value and this method has
        // to return one.
        EXPECT_TRUE(waitForOpeningHeal(*coordinator));
        return s;
    }

    // The target is the number of recorded steps that stay applied: 0 is the state before the
    // first step, 1 the state after it. Blocks until the move is done and tells whether it
    // succeeded.
    bool moveTo(qint64 target) { return QCoro::waitFor(coordinator->history().moveCanvasTimelineCursor(target)); }
};

// Compares whole pictures of the rows taken before and after the operation, so a change to a group
// or card the operation had no business with also fails the case.
TEST_P(StepFamilyTest, OneOperationRecordsItsLabelAndOneUndoRestoresTheRows)
{
    const FamilyCase &c = GetParam();
    const Space s = space();
    const Rows before = rows();

    c.act(*coordinator, s);
    const Rows after = rows();

    // An operation that records nothing must not have written anything either, or the change could
    // not be undone.
    if (c.label.isEmpty()) {
        EXPECT_TRUE(coordinator->history().canvasUndoStack().isEmpty());
        EXPECT_EQ(after, before);
        return;
    }
    // Comparing the whole list also proves that exactly one step was recorded, and stopping here
    // keeps `first()` below from running on an empty stack.
    ASSERT_EQ(labels(), QStringList{c.label});
    EXPECT_EQ(coordinator->history().canvasUndoStack().first().kind, c.kind);
    // Were both pictures equal, the undo check below would pass without undo having done anything.
    ASSERT_NE(after, before) << "the operation changed nothing";

    ASSERT_TRUE(moveTo(0));
    EXPECT_EQ(rows(), before);
    // Redo must reach the very rows the operation left, not merely some state other than the
    // first.
    ASSERT_TRUE(moveTo(1));
    EXPECT_EQ(rows(), after);
}

// Each entry runs in a fresh space. Labels pin details of the operation: " Renamed " is recorded
// as "Renamed", so the name is trimmed; a name that is blank or unchanged records nothing; stowing
// counts 2 although the space has three groups, one of them a child; `b` is called "2.png" because
// it is the second card made.
const FamilyCase familyCases[] = {
    // Cards
    {"moveCardsIntoGroup", [](SessionCoordinator &c, const Space &s) { c.cardEditing().moveCards({s.b}, s.inbox); },
     "把 1 张卡移入『Inbox』", K::MoveCards},
    {"alignCards",
     [](SessionCoordinator &c, const Space &s) {
         c.cardEditing().alignCards(AlignmentAction::AlignLeft, {{s.b, 20, 0, 0}}, {});
     },
     "左对齐 1 张卡片", K::AlignCards},
    {"removeCard", [](SessionCoordinator &c, const Space &s) { c.cardEditing().removeCard(s.b); }, "移除卡片引用", K::RemoveCards},
    {"removeLastCardOfGroup", [](SessionCoordinator &c, const Space &s) { c.cardEditing().removeCard(s.a); }, "移除卡片引用",
     K::RemoveCards},
    {"removeUnknownCard", [](SessionCoordinator &c, const Space &) { c.cardEditing().removeCard("nope"); }, {}},
    {"togglePreview", [](SessionCoordinator &c, const Space &s) { c.cardEditing().toggleCardPreview({s.b}); }, "展开『2.png』预览",
     K::TogglePreview},
    // Groups
    {"moveCardsToNewGroup",
     [](SessionCoordinator &c, const Space &s) { c.groupEditing().moveCardsToNewGroup({s.a, s.b}, "Fresh", false); },
     "建组『Fresh』（2 张卡）", K::CreateGroup},
    {"commitGroupRename", [](SessionCoordinator &c, const Space &s) { c.groupEditing().commitGroupRename(s.inbox, " Renamed "); },
     "重命名组『Inbox』→『Renamed』", K::RenameGroup},
    {"commitSameName", [](SessionCoordinator &c, const Space &s) { c.groupEditing().commitGroupRename(s.inbox, "Inbox"); }, {}},
    {"commitBlankName", [](SessionCoordinator &c, const Space &s) { c.groupEditing().commitGroupRename(s.inbox, "  "); }, {}},
    {"dissolveGroup", [](SessionCoordinator &c, const Space &s) { c.groupEditing().dissolveGroup(s.inbox); }, "解散组『Inbox』",
     K::DissolveGroup},
    {"removeGroup", [](SessionCoordinator &c, const Space &s) { c.groupEditing().removeGroup(s.outer); }, "移除组『Outer』",
     K::RemoveGroup},
    {"toggleCollapse", [](SessionCoordinator &c, const Space &s) { c.cardEditing().toggleGroupCollapsed(s.inbox); },
     "折叠组『Inbox』", K::ToggleCollapse},
    {"moveGroup", [](SessionCoordinator &c, const Space &s) { c.groupEditing().moveGroup(s.inbox, QRectF(1500, 0, 400, 300)); },
     "移动组『Inbox』", K::MoveGroups},
    {"liftSubgroup",
     [](SessionCoordinator &c, const Space &s) { c.groupEditing().liftSubgroup(s.child, QRectF(1500, 900, 300, 300), {}, false); },
     "移动组『Child』", K::MoveGroups},
    {"stowAllGroups", [](SessionCoordinator &c, const Space &) { c.blockEditing().stowAllGroups(); }, "收起 2 个组", K::StowGroups},
    // Card copies and group layout
    {"copyCardsToGroups",
     [](SessionCoordinator &c, const Space &s) { c.cardEditing().copyCardsToGroups({{s.b, 100, 100, 0}}, {{s.b, s.inbox}}); },
     "创建卡片引用", K::CopyReferences},
    {"copyLoose", [](SessionCoordinator &c, const Space &s) { c.cardEditing().copyCardsToGroups({{s.a, 1500, 0, 0}}, {}); },
     "创建卡片引用", K::CopyReferences},
    {"arrangeGroup", [](SessionCoordinator &c, const Space &s) { c.groupEditing().arrangeGroup(s.outer, GroupRecord::ArrangementRule::Name); },
     "组内排列 · Outer", K::ArrangeGroup},
    {"toggleAutomatic",
     [](SessionCoordinator &c, const Space &s) { c.groupEditing().performGroupLayout(GroupLayoutAction::toggleAutomatic(), s.inbox); },
     "自动排列 · Inbox", K::ArrangeGroup},
    {"resizeGroup", [](SessionCoordinator &c, const Space &s) { c.groupEditing().resizeGroup(s.inbox, QRectF(0, 0, 900, 500)); },
     "调整组框大小 · Inbox", K::ResizeGroup},
    {"fitWhatFitsAlready", [](SessionCoordinator &c, const Space &s) { c.groupEditing().fitGroupToContents(s.inbox); }, {}},
    {"setGroupDisplayStyle",
     [](SessionCoordinator &c, const Space &s) { c.groupEditing().setGroupDisplayStyle(s.child, GroupRecord::DisplayStyle::Thumbnails); },
     "显示为缩略图 · Child", K::ArrangeGroup},
    {"reorderOutsideTiles", [](SessionCoordinator &c, const Space &s) { c.groupEditing().reorderThumbnailMember(s.a, s.inbox, 0); }, {}},
    // Destinations and group actions
    {"keepFilesInPlace", [](SessionCoordinator &c, const Space &s) { c.audit().setGroupKeepingFilesInPlace(s.inbox, true); },
     "保留『Inbox』在原位", K::SetGroupAction},
    {"moveAgainWhenAlreadyMoving",
     [](SessionCoordinator &c, const Space &s) { c.audit().setGroupKeepingFilesInPlace(s.inbox, false); }, {}},
};

// Names each case after its `name` field instead of its index, so a failure reads as `moveGroup`
// and single cases can be filtered; reordering the table then leaves the test names alone.
INSTANTIATE_TEST_SUITE_P(Families, StepFamilyTest, ::testing::ValuesIn(familyCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zelvo::test
