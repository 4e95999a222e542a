// The note, summary and colour of a group written through the coordinator: what the snapshot shows once a write
// ends, what a refused or failed write answers, and that none of them is a history step.

#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/source.h"

#include <qcoro/qcorotask.h>

#include <QDeadlineTimer>

#include <functional>
#include <semaphore>
#include <thread>

namespace zelvo::test {
namespace {

/// Runs the event loop until `done` holds or 30 s have passed.
bool groupNotesSpinUntil(const std::function<bool()> &done)
{
    // The 30 s are a limit for a wait that would otherwise hang the run. A condition that holds
    // returns at once, so a passing test doesn't spend them.
    const QDeadlineTimer deadline(30000);
    while (!done()) {
        // The condition is tested before the deadline, so one that becomes true during the last
        // pass still counts as success.
        if (deadline.hasExpired())
            return false;
        // Handles pending events for at most about 5 ms and then returns, so `done` is asked again
        // soon even when a change comes from another thread and posts no event here.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Both parameters are taken by value because they have to live in the coroutine's frame: the task
// must outlast the suspension, and the shared answer must still be there if the caller has given
// up.
QCoro::Task<void> groupNotesKeepAnswer(QCoro::Task<bool> task, std::shared_ptr<std::optional<bool>> answer)
{
    const bool value = co_await std::move(task);
    *answer = value;
}

/// The task's answer once it ended, or nothing when it did not end within 30 s (a wait nobody will end).
std::optional<bool> groupNotesAwaitWithin(QCoro::Task<bool> task)
{
    // On the heap and shared, so an answer that comes after the 30 s is not written into a stack
    // frame that has gone.
    auto answer = std::make_shared<std::optional<bool>>();
    QCoro::Task<void> kept = groupNotesKeepAnswer(std::move(task), answer);
    // The result of the spin is ignored: after a timeout the optional is still empty, and that is
    // the answer handed back.
    groupNotesSpinUntil([&] { return answer->has_value(); });
    return *answer;
}

class GroupNotesTest : public CoordinatorFixture
{
protected:
    // Looks in the published snapshot, not in the database, and returns a copy that stays valid
    // when a later snapshot replaces this one.
    std::optional<GroupRecord> shown(const QString &groupId) const
    {
        for (const GroupRecord &group : coordinator->publisher().snapshot().groups) {
            if (group.id == groupId)
                return group;
        }
        return std::nullopt;
    }

    // A member that a test can reset to close the space and assign again to reopen it on the same
    // database.
    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(GroupNotesTest, AStoredWriteIsInTheSnapshotWhenItEnds)
{
    using Write = std::function<QCoro::Task<bool>(GroupNotes &, QString, std::optional<QString>)>;
    // The rows run in order on one group, so a clearing row finds the value that the row before it
    // stored and has something to remove.
    struct Case
    {
        const char *name;
        Write write;
        std::optional<QString> value;
        std::function<void(const GroupRecord &)> check;
    };
    const std::vector<Case> table = {
        {"note", &GroupNotes::setGroupNote, QString("Receipts, 2023"),
         [](const GroupRecord &g) { EXPECT_EQ(g.note, QString("Receipts, 2023")); }},
        {"note of spaces is kept as typed", &GroupNotes::setGroupNote, QString("   "),
         [](const GroupRecord &g) { EXPECT_EQ(g.note, QString("   ")); }},
        {"note cleared", &GroupNotes::setGroupNote, std::nullopt,
         [](const GroupRecord &g) { EXPECT_EQ(g.note, std::nullopt); }},
        {"summary is the user's", &GroupNotes::setGroupSummary, QString("Scans"),
         [](const GroupRecord &g) {
             EXPECT_EQ(g.summary, QString("Scans"));
             EXPECT_EQ(g.summarySource, Source::User);
         }},
        {"a cleared summary is the user's too", &GroupNotes::setGroupSummary, std::nullopt,
         [](const GroupRecord &g) {
             // The row before already turned the source from 'ai' to the user; it has to stay so
             // when the text goes, rather than fall back.
             EXPECT_EQ(g.summary, std::nullopt);
             EXPECT_EQ(g.summarySource, Source::User);
         }},
        {"colour", &GroupNotes::setGroupColor, QString("#5B7FB5"),
         [](const GroupRecord &g) { EXPECT_EQ(g.color, QString("#5B7FB5")); }},
        {"colour cleared", &GroupNotes::setGroupColor, std::nullopt,
         [](const GroupRecord &g) { EXPECT_EQ(g.color, std::nullopt); }},
    };
    const QString group = addGroup();
    addCard(addRef("/w/a.txt"), group);
    // Every field starts with a value and the summary starts as 'ai', so no check can pass merely
    // on a fresh group's defaults. It is written before the space opens, so the first snapshot
    // already holds it.
    execute("UPDATE groups SET note = 'old', summary = 'ai text', summary_source = 'ai', color = '#E5736A' WHERE id = ?",
            {group});
    coordinator = open();
    for (const Case &row : table) {
        SCOPED_TRACE(row.name);
        const qint64 steps = coordinator->history().canvasUndoStack().size();
        // No events are processed between the end of this wait and the look at the snapshot, so a
        // write that ended before its reload was published would fail here.
        EXPECT_TRUE(QCoro::waitFor(row.write(coordinator->groupNotes(), group, row.value)));
        const std::optional<GroupRecord> record = shown(group);
        ASSERT_TRUE(record);
        row.check(*record);
        EXPECT_EQ(coordinator->history().canvasUndoStack().size(), steps) << "no history step";
    }
}

TEST_F(GroupNotesTest, RefusedAndFailedWritesAnswerFalseAndChangeNothing)
{
    const QString group = addGroup();
    addCard(addRef("/w/a.txt"), group);
    execute("UPDATE groups SET note = 'kept' WHERE id = ?", {group});
    // A group of another space: the store does not find it in this one.
    const QString otherSpace = spaces().createSpace("Other", {}, at(2));
    const QString foreign = spaces().group({.space = otherSpace, .name = "F", .frame = QRectF(0, 0, 10, 10)});

    coordinator = open();
    EXPECT_FALSE(QCoro::waitFor(coordinator->groupNotes().setGroupNote("no-such-group", QString("x"))));
    EXPECT_FALSE(QCoro::waitFor(coordinator->groupNotes().setGroupColor(foreign, QString("#5B7FB5"))));
    // Read from the database, because the open space's snapshot would not list a group of another
    // space whether or not it had been coloured.
    EXPECT_EQ(queue->read([&](Database &db) { return GroupRecord::fetchOne(db, foreign); })->color, std::nullopt);

    // The space is closed before it is archived, so the coordinator opened next starts from the
    // archived state.
    coordinator.reset();
    processEvents();
    SessionStore(queue).archive(sessionId, at(3));
    coordinator = open();
    // Confirms the reason for the refusals below: the group exists and is in this space, so it is
    // the closed gate that answers false.
    ASSERT_FALSE(coordinator->editGate().orderChangeAvailability().isAvailable());
    EXPECT_FALSE(QCoro::waitFor(coordinator->groupNotes().setGroupNote(group, QString("new"))));
    EXPECT_FALSE(QCoro::waitFor(coordinator->groupNotes().setGroupSummary(group, QString("new"))));
    EXPECT_FALSE(QCoro::waitFor(coordinator->groupNotes().setGroupColor(group, QString("#5B7FB5"))));
    const std::optional<GroupRecord> stored =
        queue->read([&](Database &db) { return GroupRecord::fetchOne(db, group); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->note, QString("kept"));
    EXPECT_EQ(stored->summary, std::nullopt);
    EXPECT_EQ(stored->color, std::nullopt);
}

TEST_F(GroupNotesTest, AWriteEndsWhenTheSpaceClosesBeforeTheSnapshotShowsIt)
{
    // Each case holds one stage of the write back until the space has gone: the store's write itself, or the reload
    // that would show it (the snapshot pool runs one load at a time, so a blocked load parks the reload).
    enum class Held { Store, Reload };
    struct Case
    {
        const char *name;
        Held held;
    };
    const std::vector<Case> table = {
        {"the write ends after the space closed", Held::Store},
        {"the space closes while the reload that shows the write waits", Held::Reload},
    };
    for (const Case &row : table) {
        SCOPED_TRACE(row.name);
        // A new group for each row; its id is also part of the file's path, so the rows don't
        // share a file.
        const QString group = addGroup();
        addCard(addRef("/w/" + group + ".txt"), group);
        coordinator = open();
        processEvents();
        // A reload left over from opening would satisfy the later wait for a pending reload before
        // the write had asked for one.
        ASSERT_FALSE(coordinator->publisher().isReloadPending());

        // `held` reports that the blocker is running and `release` lets it go on. Both are
        // declared before the thread, which is therefore joined before they are destroyed.
        std::binary_semaphore held{0};
        std::binary_semaphore release{0};
        std::jthread holder;
        if (row.held == Held::Store) {
            holder = std::jthread([&] {
                queue->read([&](Database &) {
                    held.release();
                    release.acquire();
                    return 0;
                });
            });
        } else {
            snapshotReloadPool().start([&] {
                held.release();
                release.acquire();
            });
        }
        // Without this wait the write could start before the blocker occupies the queue or the
        // pool, and nothing would be held back.
        held.acquire();

        QCoro::Task<bool> writing = coordinator->groupNotes().setGroupNote(group, QString("late"));
        if (row.held == Held::Reload)
            ASSERT_TRUE(groupNotesSpinUntil([&] { return coordinator->publisher().isReloadPending(); }));
        coordinator.reset();
        processEvents(); // the space is gone before anything held back goes on
        release.release();

        // A bounded wait, because a write left waiting for a snapshot of the closed space would
        // never answer and would hang a plain wait.
        EXPECT_EQ(groupNotesAwaitWithin(std::move(writing)), std::optional<bool>(true)) << "the stored write answers true";
        if (holder.joinable())
            holder.join();
        NamedPools::drain();
        // The answer true has to mean a stored note, so the row is read from the database; there
        // is no coordinator left to show it.
        EXPECT_EQ(queue->read([&](Database &db) { return GroupRecord::fetchOne(db, group); })->note,
                  QString("late"));
    }
}

} // namespace
} // namespace zelvo::test
