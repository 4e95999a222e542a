// Cards and groups copied or moved into another space through the open space's coordinator: one recorded step that
// undo and redo take back and bring again in both spaces, the receipt, and the refusals that write nothing.

#include "kit/database/database.h"
#include "kit/database/session_record.h"
#include "kit/shelf/shelf_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/cross_space_transfer_mode.h"
#include "kit/vocabulary/cross_space_transfer_target.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include <qcoro/qcorotask.h>

namespace zelvo::test {
namespace {

class SpaceTransferTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        otherId = SessionStore(queue).createSession("Other", {}, at(1)).id;
    }

    /// As the application opens a space: undo and redo write card rows back through the shelf store. The tests start
    /// from the space its opening healed: a heal landing between an undo and its redo makes the redo refuse.
    std::shared_ptr<SessionCoordinator> openSpace()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.shelfPlacementWriter = std::make_shared<ShelfStore>();
        return SessionCoordinator::create(queue, sessionId, at(0), services, std::nullopt);
    }

    qint64 count(const QString &sql, const QString &space)
    {
        return queue->read([&](Database &db) { return qint64(db.fetchTexts(sql, {space}).size()); });
    }
    qint64 cardsIn(const QString &space) { return count("SELECT id FROM cards WHERE session_id = ?", space); }
    qint64 groupsIn(const QString &space) { return count("SELECT id FROM groups WHERE session_id = ?", space); }

    QString otherId;
};

TEST_F(SpaceTransferTest, AMovedGroupIsUndoneAndRedoneInBothSpaces)
{
    const QString group = addGroup("plain", std::nullopt, QRectF(0, 0, 400, 300));
    addCard(addRef("/f/a"), group, 10, 50);
    addCard(addRef("/f/b"), group, 200, 50);
    const QString loose = addCard(addRef("/f/c"));
    const auto coordinator = openSpace();
    ASSERT_TRUE(waitForOpeningHeal(*coordinator));

    ASSERT_TRUE(coordinator->transferToSpace({CrossSpaceTransferTarget::Group{group}}, CrossSpaceTransferMode::Move,
                                             otherId));
    EXPECT_EQ(cardsIn(sessionId), 1);
    EXPECT_EQ(groupsIn(sessionId), 0);
    EXPECT_EQ(cardsIn(otherId), 2);
    EXPECT_EQ(groupsIn(otherId), 1);
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 1);
    EXPECT_EQ(coordinator->canvasUndoHint(),
              std::optional(CanvasFeedbackLocalization::crossSpaceTransferReceipt(CrossSpaceTransferMode::Move, 2, 0,
                                                                                  "Other")));

    ASSERT_TRUE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
    EXPECT_EQ(cardsIn(sessionId), 3);
    EXPECT_EQ(groupsIn(sessionId), 1);
    EXPECT_EQ(cardsIn(otherId), 0);
    EXPECT_EQ(groupsIn(otherId), 0);

    ASSERT_TRUE(QCoro::waitFor(coordinator->history().redoCanvasMutation()));
    EXPECT_EQ(cardsIn(sessionId), 1);
    EXPECT_EQ(cardsIn(otherId), 2);
    EXPECT_EQ(groupsIn(otherId), 1);

    // A copy of the loose card keeps it here.
    ASSERT_TRUE(coordinator->transferToSpace({CrossSpaceTransferTarget::Cards{{loose}}}, CrossSpaceTransferMode::Copy,
                                             otherId));
    EXPECT_EQ(cardsIn(sessionId), 1);
    EXPECT_EQ(cardsIn(otherId), 3);
}

TEST_F(SpaceTransferTest, RefusedTransfersWriteNothing)
{
    const QString card = addCard(addRef("/f/a"));
    const QString archived = SessionStore(queue).createSession("Archived", {}, at(2)).id;
    execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {archived});
    const auto coordinator = openSpace();
    ASSERT_TRUE(waitForOpeningHeal(*coordinator));
    const CrossSpaceTransferTarget target{CrossSpaceTransferTarget::Cards{{card}}};
    for (const QString &destination : {sessionId, QStringLiteral("no such space"), archived}) {
        SCOPED_TRACE(destination.toStdString());
        EXPECT_FALSE(coordinator->transferToSpace(target, CrossSpaceTransferMode::Move, destination));
        EXPECT_EQ(cardsIn(sessionId), 1);
        EXPECT_TRUE(coordinator->history().canvasUndoStack().isEmpty());
    }
    // Already there: nothing is recorded, and the receipt says so.
    const QString there = addRef("/f/there");
    addCard(there, std::nullopt, 0, 0, otherId);
    const QString mine = addCard(there);
    ASSERT_TRUE(coordinator->transferToSpace({CrossSpaceTransferTarget::Cards{{mine}}}, CrossSpaceTransferMode::Copy,
                                             otherId));
    EXPECT_TRUE(coordinator->history().canvasUndoStack().isEmpty());
    EXPECT_EQ(coordinator->canvasUndoHint(),
              std::optional(CanvasFeedbackLocalization::crossSpaceTransferReceipt(CrossSpaceTransferMode::Copy, 1, 1,
                                                                                  "Other")));
}

} // namespace
} // namespace zelvo::test
