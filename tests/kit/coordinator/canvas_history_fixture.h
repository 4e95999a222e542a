#pragma once

#include "tests/kit/coordinator/canvas_history_testing.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/coordinator/core/canvas_step.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/shelf_item_record.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/store/shelf_placement_writer.h"

#include <qcoro/qcorotask.h>

#include <QElapsedTimer>

#include <chrono>

namespace zelvo::test {

/// Stands in for the shelf: writes the placement states it is given, as the shelf does, and keeps them.
class RecordingShelfPlacementWriter final : public ShelfPlacementWriter
{
public:
    void applyCanvasPlacementState(const CanvasPlacementState &state, const QString &sessionId,
                                   Database &db) const override
    {
        applied.push_back(state);
        for (const QString &cardId : state.affectedCardIds)
            CardRecord::deleteOne(db, cardId);
        for (const CardRecord &card : state.cards) {
            EXPECT_EQ(card.sessionId, sessionId);
            card.insert(db);
        }
        for (const QString &refId : state.affectedShelfFileRefIds)
            db.execute("DELETE FROM shelf_items WHERE file_ref_id = ?", {refId});
        for (const ShelfItemRecord &item : state.shelfItems)
            item.insert(db);
    }

    mutable std::vector<CanvasPlacementState> applied;
};

/// A coordinator with small recorded steps that write real rows, and comparisons of the canvas with a snapshot.
class CanvasHistoryFixture : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        coordinator = openWithShelf();
    }

    std::shared_ptr<SessionCoordinator> openWithShelf(const QString &space = {})
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.shelfPlacementWriter = shelfWriter;
        services.fileOperations = fileOperations;
        auto coordinator = SessionCoordinator::create(queue, space.isEmpty() ? sessionId : space, at(0), services);
        EXPECT_TRUE(waitForOpeningHeal(*coordinator));
        return coordinator;
    }

    /// A recorded step that takes the card off the canvas, as a transfer to the shelf does.
    void recordCardToShelf(const QString &cardId)
    {
        const CardRecord card = *queue->read([&](Database &db) { return CardRecord::fetchOne(db, cardId); });
        CanvasShelfTransition transition;
        transition.before.affectedCardIds = {cardId};
        transition.before.cards = {card};
        transition.after.affectedCardIds = {cardId};
        coordinator->history().step(abortingStepRow(), [&] {
            execute("DELETE FROM cards WHERE id = ?", {cardId});
            return CanvasStepOutcome::recorded("to shelf", CanvasOperationKind::MoveCardsToShelf, transition);
        });
    }

    /// A recorded step that runs `write` and records it under `label` and `kind`.
    void recordWrite(const QString &label, const std::function<void()> &write,
                     CanvasOperationKind kind = CanvasOperationKind::MoveCards)
    {
        coordinator->history().step(abortingStepRow(), [&] {
            write();
            return CanvasStepOutcome::recorded(label, kind);
        });
    }

    /// Steps that each add one group; answers the group ids in order.
    QStringList recordGroups(int count, CanvasOperationKind kind = CanvasOperationKind::CreateGroup)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            recordWrite(QString("group %1").arg(i + 1), [&] { ids << addGroup(); }, kind);
        return ids;
    }

    CanvasUndoSnapshot canvasNow() const { return *coordinator->history().captureCanvasSnapshot(at(0)); }

    /// Groups, cards and associations equal, row by row.
    static void expectSameCanvas(const CanvasUndoSnapshot &actual, const CanvasUndoSnapshot &expected)
    {
        // The restore leaves what the grouping does not own (notes, summaries, colours) as it is now.
        QList<GroupRecord> groups = expected.groups;
        for (GroupRecord &group : groups) {
            for (const GroupRecord &now : actual.groups) {
                if (now.id != group.id)
                    continue;
                group.note = now.note;
                group.summary = now.summary;
                group.summarySource = now.summarySource;
                group.color = now.color;
                group.summaryStale = now.summaryStale;
            }
        }
        EXPECT_EQ(actual.groups, groups);
        EXPECT_EQ(actual.cards, expected.cards);
        EXPECT_EQ(actual.associations, expected.associations);
    }

    bool move(qint64 target) { return QCoro::waitFor(coordinator->history().moveCanvasTimelineCursor(target)); }

    /// Lets the restore worker run: starts it through the clock and lets its awaits finish. The verification
    /// reads the disk on a pool thread, so this waits for the worker to end.
    void runWorker()
    {
        QElapsedTimer waited;
        waited.start();
        while (coordinator->history().historyRestoreTask() && waited.elapsed() < 30'000) {
            clock->advance(std::chrono::milliseconds(0));
            QCoreApplication::sendPostedEvents();
            // Whatever the worker awaits (the pool's answer, the turn after it) arrives as an event.
            if (coordinator->history().historyRestoreTask())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        ASSERT_FALSE(coordinator->history().historyRestoreTask()) << "the restore worker did not finish";
    }

    /// A schema change moves no database stamp, so a row is touched too: rows read ahead as the space opened are
    /// then not taken for a capture, which reads the store and finds no association table.
    void breakCapture()
    {
        execute("ALTER TABLE associations RENAME TO associations_away");
        execute("UPDATE sessions SET name = name");
    }
    void repairCapture() { execute("ALTER TABLE associations_away RENAME TO associations"); }

    std::shared_ptr<RecordingShelfPlacementWriter> shelfWriter = std::make_shared<RecordingShelfPlacementWriter>();
    /// The coordinator's file operations; none gives it its own.
    std::shared_ptr<SafeFileOperations> fileOperations;
    std::shared_ptr<SessionCoordinator> coordinator;
};

} // namespace zelvo::test
