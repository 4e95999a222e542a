/*
 * Checks the edits that change how a canvas group lays out its members: arranging by a rule,
 * automatic arrangement, resizing, fitting, display style and thumbnail order. A test writes
 * groups and cards to the database, takes a baseline with settledRows(), edits through
 * groupEditing(), then compares the stored rows and, in most cases, the undo labels or stack. An
 * edit that is refused or changes nothing must leave both the rows and the undo stack as they
 * were. When rows change behind a running coordinator, it is reset so that the next c() starts
 * from the new rows.
 */
#include "editing_fixture.h"

#include "kit/coordinator/editing/group_editing.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <limits>

namespace zelvo::test {
namespace {

using K = CanvasOperationKind;
using Rule = GroupRecord::ArrangementRule;
using Style = GroupRecord::DisplayStyle;

// The two configs below belong to groups of kind "flow" and "calendar", which refuse the layout
// edits that a plain group accepts.
const QString kFlowConfig = R"({"stages":[{"id":"S1","name":"One"}]})";
const QString kWeekCalendarConfig = R"({"calendar":{"mode":"week","weekStart":"2024-05-01"},"stages":[]})";

class EditingGroupLayoutTest : public EditingFixture
{
protected:
    /// "Inbox" at (0, 0), 600 wide, with three cards out of order: b.png far right, c.png top left, a.png below.
    struct Inbox
    {
        // Ids of the stored rows, not names; the letters match the file names, which decide the
        // order under Rule::Name.
        QString group, a, b, c;
    };
    // The three possible orders all differ, so a wrong sort shows: creation gives b, c, a, name
    // gives a, b, c, and compact gives c, b, a.
    Inbox inbox()
    {
        Inbox s;
        s.group = namedGroup("Inbox", {}, QRectF(0, 0, 600, 700));
        s.b = addCard(addRef("/f/b.png"), s.group, 400, 43);
        s.c = addCard(addRef("/f/c.png"), s.group, 12, 43);
        s.a = addCard(addRef("/f/a.png"), s.group, 12, 300);
        return s;
    }
    // The card must exist, because the row is dereferenced without a check.
    QPointF corner(const QString &cardId) { return QPointF(cardRow(cardId)->x, cardRow(cardId)->y); }
    // Writes the flag straight to the database, so nothing is arranged and no undo entry appears.
    // Reset the coordinator afterwards if one is already running.
    void setAuto(const QString &groupId, bool on)
    {
        execute("UPDATE groups SET auto_arrange = ? WHERE id = ?", {on, groupId});
    }
};

TEST_F(EditingGroupLayoutTest, ArrangingByNameRecordsTheActionAndTheGroupAndOneUndoRestores)
{
    // The baseline is taken before the edit because the undo below has to bring back every row,
    // the scattered card corners and the old rule included.
    const Inbox s = inbox();
    const Rows before = settledRows();

    c().groupEditing().performGroupLayout(GroupLayoutAction::arrange(Rule::Name), s.group);

    EXPECT_EQ(groupRow(s.group)->arrangementRule, Rule::Name);
    // Name order a, b, c fills the first row of the 576-wide content from the content origin.
    EXPECT_EQ(corner(s.a), QPointF(12, 43));
    // A column step is 182: a 162-wide card plus a gap of 20. Three cards need 3 * 162 + 2 * 20 =
    // 526, which fits in 576; a fourth column would need 708.
    EXPECT_EQ(corner(s.b), QPointF(12 + 182, 43));
    EXPECT_EQ(corner(s.c), QPointF(12 + 364, 43));
    ASSERT_EQ(labels(), QStringList{"组内排列 · Inbox"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, K::ArrangeGroup);
    undoLast();
    EXPECT_EQ(rows(), before);

    // Arranging what is arranged already changes no row: no second entry.
    coordinator.reset();
    // The undo above scattered the cards again, so the first call has real work to do and only the
    // second one finds nothing to change.
    c().groupEditing().arrangeGroup(s.group, Rule::Name);
    c().groupEditing().arrangeGroup(s.group, Rule::Name);
    EXPECT_EQ(labels().size(), 1);
}

TEST_F(EditingGroupLayoutTest, RefusedLayoutEditsWriteNothing)
{
    const QString collapsed = namedGroup("Folded", {}, QRectF(0, 0, 400, 300));
    execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {collapsed});
    card(collapsed, 12, 43);
    const QString flow = namedGroup("Flow", {}, QRectF(0, 1000, 900, 500), "flow", kFlowConfig);
    const QString calendar = namedGroup("Cal", {}, QRectF(0, 2000, 900, 500), "calendar", kWeekCalendarConfig);
    const QString plain = namedGroup("Plain", {}, QRectF(2000, 0, 400, 400));
    card(plain, 2200, 43);
    // Two cards fit side by side here (162 + 20 + 162 = 344 within 400 - 24 = 376), so an
    // arrangement would lift this one off y 300. The refusal in the archived session is therefore
    // visible in the rows.
    card(plain, 2012, 300);
    const Rows before = settledRows();

    // Three stored groups that refuse for their state or kind, and an id that matches no group.
    // The query must say no, and calling the edits regardless must still write nothing.
    for (const QString &id : {collapsed, flow, calendar, QString("nope")}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_FALSE(c().groupEditing().canEditGroupLayout(id));
        c().groupEditing().performGroupLayout(GroupLayoutAction::arrange(Rule::Name), id);
        c().groupEditing().performGroupLayout(GroupLayoutAction::toggleAutomatic(), id);
        c().groupEditing().performGroupLayout(GroupLayoutAction::fit(), id);
        c().groupEditing().resizeGroup(id, QRectF(0, 0, 900, 900));
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    }
    EXPECT_TRUE(c().groupEditing().canEditGroupLayout(plain));

    // The same group was editable a line earlier, so the error alone causes this refusal. It is
    // cleared again so that it cannot hide the reason for the next one.
    RenamingTesting::setRenameError(c().renaming(), QString("busy"));
    EXPECT_FALSE(c().groupEditing().canEditGroupLayout(plain)) << "a rename error shown refuses";
    RenamingTesting::setRenameError(c().renaming(), std::nullopt);

    // The old coordinator goes before the session is archived, so the one built by the next c()
    // starts with the archived session.
    coordinator.reset();
    SessionStore(queue).archive(sessionId, at(1));
    EXPECT_FALSE(c().groupEditing().canEditGroupLayout(plain));
    c().groupEditing().arrangeGroup(plain, Rule::Name);
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingGroupLayoutTest, AutomaticArrangementOnArrangesAndOffWritesOnlyTheFlag)
{
    const Inbox s = inbox();
    settledRows();

    // Switching on arranges at once by the compact rule. Cards c and b share top edge 43 and are
    // ordered by left edge, 12 before 400; a follows with top edge 300.
    c().groupEditing().performGroupLayout(GroupLayoutAction::toggleAutomatic(), s.group);
    EXPECT_TRUE(groupRow(s.group)->autoArrange);
    EXPECT_EQ(corner(s.c), QPointF(12, 43)) << "compact order: top edge, then left edge";
    EXPECT_EQ(corner(s.b), QPointF(12 + 182, 43));
    EXPECT_EQ(corner(s.a), QPointF(12 + 364, 43));
    const Rows arranged = rows();

    c().groupEditing().performGroupLayout(GroupLayoutAction::toggleAutomatic(), s.group);
    EXPECT_FALSE(groupRow(s.group)->autoArrange);
    // The expectation is the arranged state with just the flag flipped: switching off must not
    // send the cards back to where they were before.
    Rows expected = arranged;
    for (GroupRecord &group : expected.groups)
        group.autoArrange = false;
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(labels(), (QStringList{"自动排列 · Inbox", "自动排列 · Inbox"}));
}

TEST_F(EditingGroupLayoutTest, AResizeStoresTheHandMadeSizeUnlessTheMembersArrangeThemselves)
{
    const Inbox s = inbox();
    settledRows();

    // The new frame is larger than the contents need, so it is stored exactly as asked and also
    // kept as the manual size.
    c().groupEditing().resizeGroup(s.group, QRectF(0, 0, 900, 800));
    GroupRecord group = *groupRow(s.group);
    EXPECT_EQ(group.manualWidth, 900);
    EXPECT_EQ(group.manualHeight, 800);
    EXPECT_EQ(QRectF(group.x, group.y, group.w, group.h), QRectF(0, 0, 900, 800));
    EXPECT_EQ(corner(s.b), QPointF(400, 43)) << "members stay where they are";
    EXPECT_EQ(labels(), QStringList{"调整组框大小 · Inbox"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, K::ResizeGroup);

    // With automatic arrangement on, only the width is kept: the members flow into two columns and the height
    // follows them.
    setAuto(s.group, true);
    coordinator.reset();
    // The requested height of 2000 is dropped, and the manual height of 800 left by the first
    // resize is cleared too.
    c().groupEditing().resizeGroup(s.group, QRectF(0, 0, 400, 2000));
    group = *groupRow(s.group);
    EXPECT_EQ(group.manualWidth, 400);
    EXPECT_FALSE(group.manualHeight);
    EXPECT_EQ(corner(s.c), QPointF(12, 43));
    EXPECT_EQ(corner(s.b), QPointF(12 + 182, 43));
    // The content is now 400 - 24 = 376 wide. Two columns take 344 and three would take 526, so a
    // wraps to a second row, one card height of 192 and a gap of 20 lower.
    EXPECT_EQ(corner(s.a), QPointF(12, 43 + 192 + 20));
    // Top inset 43, two rows of 192 with a gap of 20 between them, and a bottom margin of 12 give
    // 459.
    EXPECT_EQ(group.h, 43 + 2 * 192 + 20 + 12);
}

TEST_F(EditingGroupLayoutTest, AResizeThatIsNotAPositiveFiniteRectangleIsIgnored)
{
    const Inbox s = inbox();
    const Rows before = settledRows();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Covers a zero width, a negative height, a NaN position, an infinite position and an infinite
    // width; a check of the size alone would miss the third and fourth.
    for (const QRectF &frame : {QRectF(0, 0, 0, 300), QRectF(0, 0, 300, -1), QRectF(nan, 0, 300, 300),
                                QRectF(0, inf, 300, 300), QRectF(0, 0, inf, 300)}) {
        c().groupEditing().resizeGroup(s.group, frame);
        EXPECT_EQ(rows(), before);
    }
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(EditingGroupLayoutTest, FittingGivesUpTheManualSizeAndTheFrameFollowsTheContents)
{
    const Inbox s = inbox();
    // The frame is set along with the manual size, so the group really starts at 1500 by 1500 and
    // fitting has to shrink it.
    execute("UPDATE groups SET manual_width = 1500, manual_height = 1500, w = 1500, h = 1500 WHERE id = ?",
            {s.group});
    settledRows();

    c().groupEditing().performGroupLayout(GroupLayoutAction::fit(), s.group);

    const GroupRecord group = *groupRow(s.group);
    EXPECT_FALSE(group.manualWidth);
    EXPECT_FALSE(group.manualHeight);
    // The right edge comes from b (400 + 162) and the bottom from a (300 + 192), each plus a
    // margin of 12, giving 574 by 504. The cards themselves are not packed.
    EXPECT_EQ(QRectF(group.x, group.y, group.w, group.h), QRectF(0, 0, 400 + 162 + 12, 300 + 192 + 12));
    EXPECT_EQ(labels(), QStringList{"恢复自动大小 · Inbox"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, K::ResizeGroup);
}

TEST_F(EditingGroupLayoutTest, ArrangingAParentCarriesAChildGroupsCardsWithItsCorner)
{
    const QString parent = namedGroup("Parent", {}, QRectF(0, 0, 800, 800));
    // This frame wraps exactly one card: 12 + 162 + 12 = 186 wide and 43 + 192 + 12 = 247 high.
    const QString child = namedGroup("Child", parent, QRectF(300, 400, 186, 247));
    const QString inner = card(child, 312, 443);
    const QString outer = card(parent, 12, 43);
    settledRows();
    const GroupRecord childBefore = *groupRow(child);
    const QPointF innerBefore = corner(inner);

    c().groupEditing().arrangeGroup(parent, Rule::Compact);

    const GroupRecord childAfter = *groupRow(child);
    const QPointF shift(childAfter.x - childBefore.x, childAfter.y - childBefore.y);
    // Without a real move the next check would pass with a zero shift and prove nothing.
    EXPECT_FALSE(shift.isNull());
    EXPECT_EQ(corner(inner), innerBefore + shift);
    EXPECT_EQ(corner(outer), QPointF(12, 43));
}

TEST_F(EditingGroupLayoutTest, TheDisplayStyleSwitchesAsOneStepWhereTheGroupTakesOne)
{
    const Inbox s = inbox();
    const QString flow = namedGroup("Flow", {}, QRectF(0, 1000, 900, 500), "flow", kFlowConfig);
    const QString inFlow = namedGroup("InFlow", flow, QRectF(20, 1060, 200, 200));
    const QString calendar = namedGroup("Cal", {}, QRectF(0, 2000, 900, 500), "calendar", kWeekCalendarConfig);
    const QString inCalendar = namedGroup("InCal", calendar, QRectF(20, 2060, 200, 200));
    const Rows before = settledRows();

    // Groups nested in a flow or calendar group are refused as well as the flow group itself and
    // an unknown id.
    for (const QString &id : {inFlow, inCalendar, flow, QString("nope")}) {
        EXPECT_FALSE(c().groupEditing().canSetGroupDisplayStyle(id));
        c().groupEditing().setGroupDisplayStyle(id, Style::Thumbnails);
    }
    c().groupEditing().setGroupDisplayStyle(s.group, Style::Cards); // the style it has
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    c().groupEditing().setGroupDisplayStyle(s.group, Style::Thumbnails);
    EXPECT_EQ(groupRow(s.group)->displayStyle, Style::Thumbnails);
    EXPECT_EQ(labels(), QStringList{"显示为缩略图 · Inbox"});
    // A style switch shares its operation kind with arranging; only the label tells the two apart.
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, K::ArrangeGroup);
    undoLast();
    EXPECT_EQ(rows(), before);

    // A collapsed group may switch its style.
    execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {s.group});
    coordinator.reset();
    EXPECT_TRUE(c().groupEditing().canSetGroupDisplayStyle(s.group));
    // The two queries differ on purpose for a collapsed group: its style may change, but its
    // layout may not.
    EXPECT_FALSE(c().groupEditing().canEditGroupLayout(s.group));
}

TEST_F(EditingGroupLayoutTest, AThumbnailMemberMovesToTheClampedIndex)
{
    // One requested move. The member is a key of the ids table below, or a raw id when the table
    // lacks it.
    struct Case
    {
        const char *name;
        const char *member;
        qsizetype index;
        /// The members' names in their new order; empty: nothing changes.
        QStringList order;
    };
    // Compact order before: c (top left), b (top right), a (below).
    const Case cases[] = {
        {"a negative index puts it first", "a", -5, {"a", "c", "b"}},
        {"an index past the end puts it last", "c", 99, {"b", "a", "c"}},
        {"into the middle", "a", 1, {"c", "a", "b"}},
        {"where it is already", "a", 2, {}},
        {"past the end when it is last already", "a", 99, {}},
        {"an id that is no member", "nope", 0, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts with a new coordinator and new rows, so an undo entry found later can
        // only come from that case.
        coordinator.reset();
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        const Inbox s = inbox();
        execute("UPDATE groups SET display_style = 'thumbnails' WHERE id = ?", {s.group});
        const QHash<QString, QString> ids{{"a", s.a}, {"b", s.b}, {"c", s.c}};
        const Rows before = settledRows();

        // The second argument of value() is the fallback, so "nope" reaches the call unchanged as
        // an unknown id.
        c().groupEditing().reorderThumbnailMember(ids.value(testCase.member, testCase.member), s.group, testCase.index);

        if (testCase.order.isEmpty()) {
            EXPECT_EQ(rows(), before);
            EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
            continue;
        }
        // A reorder also packs the members into the first row, at x 12, 194 and 376.
        for (qsizetype i = 0; i < testCase.order.size(); ++i)
            EXPECT_EQ(corner(ids[testCase.order[i]]), QPointF(12 + 182 * i, 43)) << testCase.order[i].toStdString();
        EXPECT_EQ(labels(), QStringList{"组内调序 · Inbox"});
        undoLast();
        EXPECT_EQ(rows(), before);
    }
}

TEST_F(EditingGroupLayoutTest, AReorderOutsideACompactThumbnailHostIsRefused)
{
    const Inbox s = inbox();
    const QString named = namedGroup("Named", {}, QRectF(2000, 0, 600, 600));
    execute("UPDATE groups SET display_style = 'thumbnails', arrangement_rule = 'name' WHERE id = ?", {named});
    const QString member = card(named, 2012, 43);
    card(named, 2200, 43);
    const Rows before = settledRows();

    // Asks for a change of order, from last place to first, so the refusal cannot be mistaken for
    // a move that had nothing to do.
    c().groupEditing().reorderThumbnailMember(s.a, s.group, 0); // drawn as cards
    c().groupEditing().reorderThumbnailMember(member, named, 1); // arranged by name
    c().groupEditing().reorderThumbnailMember(s.a, "nope", 0);

    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

} // namespace
} // namespace zelvo::test
