/*
 * Checks stowing, which collapses the groups and lines them up in rows below the loose cards, and
 * the restore that puts them back. The same action is reached in two ways: one call answers with a
 * plain success flag, the other with a message that says why nothing happened.
 */
#include "editing_fixture.h"

#include "kit/coordinator/editing/block_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"

namespace zelvo::test {
namespace {

class EditingStowTest : public EditingFixture
{
};

TEST_F(EditingStowTest, SixGroupsStowInRowsBelowTheLooseCardsAndComeBack)
{
    QStringList ids;
    for (int i = 0; i < 6; ++i)
        ids.append(namedGroup(QString("G%1").arg(i), {}, QRectF(i * 500.0, 0, 400, 300)));
    card({}, 100, 1000); // loose: 162 x 192, so the first row starts at (100, 1232)
    const Rows before = settledRows();

    EXPECT_TRUE(c().blockEditing().stowAllGroups());

    QList<QPointF> origins;
    for (const QString &id : ids) {
        const GroupRecord group = *groupRow(id);
        EXPECT_TRUE(group.collapsed);
        EXPECT_TRUE(group.stowAnchor);
        origins.append(QPointF(group.x, group.y));
    }
    // The first row starts 40 below the loose card: 1000 + 192 + 40 = 1232. Origins are 202 apart,
    // five groups fit in a row, and the sixth starts the next row 186 further down at the left
    // edge.
    EXPECT_EQ(origins, (QList<QPointF>{{100, 1232}, {302, 1232}, {504, 1232}, {706, 1232}, {908, 1232},
                                       {100, 1418}}));
    EXPECT_EQ(labels(), QStringList{"收起 6 个组"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::StowGroups);
    // Groups that are already stowed cannot be stowed again; they have to be restored first.
    EXPECT_FALSE(c().blockEditing().stowAllGroups());
    EXPECT_EQ(c().blockEditing().materializeGroupStow(GroupStowDirection::StowAll), "已有组处于收起状态；请先恢复组位置");

    EXPECT_EQ(c().blockEditing().materializeGroupStow(GroupStowDirection::RestorePositions), std::nullopt);
    // Restoring is a command of its own and not an undo, yet it must bring back every row exactly,
    // including positions and the collapsed state.
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(labels().last(), "恢复 6 个组位置");
}

TEST_F(EditingStowTest, CommandsAnswerWhyNothingHappened)
{
    EXPECT_FALSE(c().blockEditing().stowAllGroups());
    EXPECT_EQ(c().blockEditing().materializeGroupStow(GroupStowDirection::StowAll), "当前没有可收起的组");
    EXPECT_EQ(c().blockEditing().materializeGroupStow(GroupStowDirection::RestorePositions), "当前没有收起的组");
    EXPECT_EQ(c().lastCommandMessage(), "当前没有收起的组");
    // The space is archived through the store, behind the coordinator's back, so the coordinator
    // is dropped and the next call starts from the archived state. There are still no groups,
    // which shows that the archive refusal comes before the one about having nothing to stow.
    SessionStore(queue).archive(sessionId, at(1));
    coordinator.reset();
    EXPECT_EQ(c().blockEditing().materializeGroupStow(GroupStowDirection::StowAll), "已归档空间是只读的，不能收起组");
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

} // namespace
} // namespace zelvo::test
