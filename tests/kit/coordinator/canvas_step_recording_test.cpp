/*
 * Checks how a canvas step turns an edit into undo history. A step captures the canvas, runs its
 * body, and lets the returned outcome decide whether an entry is added and whether the entries
 * after the cursor, the redo region, are dropped. Steps started inside a running step are nested
 * and leave the recording to the outer one. The row passed to a step decides what happens when the
 * capture or the body fails. Many tests record a few steps first and move the cursor back, so that
 * a dropped redo region shows in the labels.
 */
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/canvas_history_testing.h"

#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/task_handle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <algorithm>

#include <stdexcept>

namespace zelvo::test {
namespace {

using Outcome = CanvasStepOutcome;

class CanvasStepRecordingTest : public CoordinatorFixture
{
protected:
    // The base fixture is set up first, because open() builds on it.
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        coordinator = open();
    }

    /// One outer step whose body adds a group and records it under `label`.
    QString recordStep(const QString &label)
    {
        // The body returns a pair: the first part becomes the result of step(), here the new
        // group's id, and the second is the outcome that the history acts on.
        return coordinator->history().step(abortingStepRow(), [&] {
            return std::pair(addGroup(), Outcome::recorded(label, CanvasOperationKind::CreateGroup));
        });
    }

    // Labels count from 1, and in a fresh history they match the entry ids, so "step 2" is the
    // entry with id 2.
    void recordSteps(int count)
    {
        for (int i = 1; i <= count; ++i)
            recordStep(QString("step %1").arg(i));
    }

    // Lists the whole stack, the redo region included. A label beyond the cursor therefore shows
    // that redo was kept.
    QStringList labels() const
    {
        QStringList result;
        for (const CanvasUndoEntry &entry : coordinator->history().canvasUndoStack())
            result << entry.label;
        return result;
    }

    /// Makes every capture fail until `repairCapture` (the association read finds no table). A schema change moves
    /// no database stamp, so a row is touched too: rows read ahead as the space opened are then not taken for the
    /// capture, which reads the store.
    void breakCapture()
    {
        execute("ALTER TABLE associations RENAME TO associations_away");
        execute("UPDATE sessions SET name = name");
    }
    void repairCapture() { execute("ALTER TABLE associations_away RENAME TO associations"); }

    // A step must leave no depth, no dirty mark and no snapshot behind. A leftover depth would
    // make the next step count as nested, and it would then record nothing of its own.
    void expectIdle() const
    {
        EXPECT_EQ(coordinator->history().canvasStepDepth(), 0);
        EXPECT_FALSE(coordinator->history().canvasStepDirty());
        EXPECT_FALSE(coordinator->history().canvasStepSnapshot().has_value());
    }

    // Opened anew for each test, so history ids start from 1 every time.
    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(CanvasStepRecordingTest, RecordedStepKeepsTheStateBeforeTheEdit)
{
    const QString ref = addRef("/home/u/a.txt");
    const QString card = addCard(ref);
    // The clock moves on after the card is added, so the snapshot's time can be told from the time
    // of the earlier writes.
    clock->advance(std::chrono::minutes(7));
    const QDateTime stepTime = clock->now();
    std::optional<CanvasUndoSnapshot> seenInside;
    // The body looks at the step from inside: the depth is 1, and the snapshot is already there
    // before addGroup() writes.
    const QString groupId = coordinator->history().step(abortingStepRow(), [&] {
        EXPECT_EQ(coordinator->history().canvasStepDepth(), 1);
        seenInside = coordinator->history().canvasStepSnapshot();
        return std::pair(addGroup(), Outcome::recorded("新建分组", CanvasOperationKind::CreateGroup));
    });

    ASSERT_EQ(coordinator->history().canvasUndoStack().size(), 1);
    const CanvasUndoEntry &entry = coordinator->history().canvasUndoStack().first();
    EXPECT_EQ(entry.id, 1);
    EXPECT_EQ(entry.label, "新建分组");
    EXPECT_EQ(entry.kind, CanvasOperationKind::CreateGroup);
    EXPECT_EQ(entry.snapshot.createdAt, stepTime);
    EXPECT_TRUE(entry.snapshot.groups.isEmpty()) << "the snapshot is taken before the body writes";
    ASSERT_EQ(entry.snapshot.cards.size(), 1);
    EXPECT_EQ(entry.snapshot.cards.first().id, card);
    // What the body saw is the same snapshot that ends up in the entry, so it was not taken again
    // afterwards.
    EXPECT_EQ(seenInside, entry.snapshot);
    EXPECT_FALSE(groupId.isEmpty());
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1);
    // After one step this is 1, the id just given out and not the next free one.
    EXPECT_EQ(coordinator->history().nextCanvasUndoStepId(), 1);
    expectIdle();
}

TEST_F(CanvasStepRecordingTest, FiftyEntriesAreKeptAndIdsGoOn)
{
    // One step more than the stack holds: the entry with id 1 falls off the front, and the cursor
    // stays at the end, now 50.
    recordSteps(51);
    const CanvasUndoEntryList &stack = coordinator->history().canvasUndoStack();
    ASSERT_EQ(stack.size(), 50);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 50);
    EXPECT_EQ(stack.first().id, 2);
    EXPECT_EQ(stack.first().label, "step 2");
    EXPECT_EQ(stack.last().id, 51);

    // Truncation does not hand ids out again.
    CanvasHistoryTesting::setCanvasTimelineCursor(coordinator->history(), 10);
    recordStep("after");
    // With the cursor at 10, the 40 entries after it are dropped and the new one is added, which
    // makes 11. Its id is 52 and not 11, because the counter never goes back.
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 11);
    EXPECT_EQ(coordinator->history().canvasUndoStack().last().id, 52);
}

// One way for a step to end, together with the history expected after it. The starting point is
// always five steps with the cursor at 3.
struct OutcomeCase
{
    const char *name;
    // Whether the body runs an inner step that changes the canvas before it returns its own
    // outcome.
    bool nestedChange;
    Outcome outcome;
    QStringList expectedLabels;
    qint64 expectedCursor;
    // The head snapshot survives only while the redo region does.
    bool headSnapshotKept;
    // Whether the handler for a body that reports no change, although an inner step made one, is
    // expected to run.
    bool hookCalled;
};

class CanvasStepOutcomeTest : public CanvasStepRecordingTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(CanvasStepOutcomeTest, RedoRegionFollowsTheOutcome)
{
    const OutcomeCase &c = GetParam();
    recordSteps(5);
    // Steps 4 and 5 now lie beyond the cursor and form the redo region that each outcome keeps or
    // drops.
    CanvasHistoryTesting::setCanvasTimelineCursor(coordinator->history(), 3);
    CanvasHistoryTesting::setCanvasHeadSnapshot(coordinator->history(), CanvasUndoSnapshot{{}, {}, {}, at(9)});
    bool hookCalled = false;
    CanvasHistoryTesting::setCanvasStepUnchangedButDirtyHandler(coordinator->history(), [&] { hookCalled = true; });

    coordinator->history().step(abortingStepRow(), [&] {
        if (c.nestedChange) {
            // The inner step reports a recorded change, but inside a running step that only marks
            // the outer one as dirty. The label "inner" appears in no expected list.
            coordinator->history().step(abortingStepRow(), [&] {
                addGroup();
                return Outcome::recorded("inner", CanvasOperationKind::CreateGroup);
            });
            EXPECT_TRUE(coordinator->history().canvasStepDirty());
            EXPECT_EQ(coordinator->history().canvasStepDepth(), 1) << "nesting does not deepen the step";
        }
        return c.outcome;
    });

    EXPECT_EQ(labels(), c.expectedLabels);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), c.expectedCursor);
    EXPECT_EQ(coordinator->history().canvasHeadSnapshot().has_value(), c.headSnapshotKept);
    EXPECT_EQ(hookCalled, c.hookCalled);
    expectIdle();
}

// A recorded outcome cuts the stack to three entries and adds its own, so the cursor ends at 4.
// Unchanged keeps all five only if no inner step changed anything. Once the step is dirty, the
// redo region goes as well, because it no longer fits the canvas.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, CanvasStepOutcomeTest,
    ::testing::Values(
        OutcomeCase{"recorded", false, Outcome::recorded("new", CanvasOperationKind::MoveCards),
                    {"step 1", "step 2", "step 3", "new"}, 4, false, false},
        OutcomeCase{"nestedRecordedOuterDecides", true, Outcome::recorded("outer", CanvasOperationKind::Organize),
                    {"step 1", "step 2", "step 3", "outer"}, 4, false, false},
        OutcomeCase{"unchanged", false, Outcome::unchanged(),
                    {"step 1", "step 2", "step 3", "step 4", "step 5"}, 3, true, false},
        OutcomeCase{"unchangedButDirty", true, Outcome::unchanged(), {"step 1", "step 2", "step 3"}, 3, false, true},
        OutcomeCase{"changedUnrecorded", false, Outcome::changedUnrecorded(), {"step 1", "step 2", "step 3"}, 3, false,
                    false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CanvasStepRecordingTest, AbortLeavesEverythingAsItWas)
{
    recordSteps(5);
    CanvasHistoryTesting::setCanvasTimelineCursor(coordinator->history(), 3);
    // Broken only after the five steps are recorded, since those need a working capture.
    breakCapture();
    bool ran = false;
    const bool result = coordinator->history().step(abortingStepRow("false"), [&] {
        ran = true;
        return std::pair(true, Outcome::recorded("x", CanvasOperationKind::MoveCards));
    });
    // The body would have answered true, so false can only be the row's own answer for a step that
    // did not run.
    EXPECT_FALSE(result);
    EXPECT_FALSE(ran);
    // Nothing was edited, so the redo region still fits the canvas, and steps 4 and 5 stay.
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 5);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 3);
    expectIdle();
}

TEST_F(CanvasStepRecordingTest, ProceedUnrecordedRunsTheEditAndDropsTheRedoRegion)
{
    recordSteps(5);
    CanvasHistoryTesting::setCanvasTimelineCursor(coordinator->history(), 3);
    breakCapture();
    // This row lets the edit go ahead without a capture. The step is open at depth 1 but has no
    // snapshot, so there is nothing an undo could return to.
    const int result = coordinator->history().step(unrecordedStepRow(), [&] {
        EXPECT_EQ(coordinator->history().canvasStepDepth(), 1);
        EXPECT_FALSE(coordinator->history().canvasStepSnapshot().has_value());
        // An inner step stays nested: it must not capture or record on its own.
        coordinator->history().step(abortingStepRow(),
                                    [] { return Outcome::recorded("inner", CanvasOperationKind::MoveCards); });
        return std::pair(42, Outcome::recorded("x", CanvasOperationKind::MoveCards));
    });
    EXPECT_EQ(result, 42);
    // The outcome asks for an entry "x", but without a state from before the edit none is made.
    // The redo region is still dropped, because the canvas has changed.
    EXPECT_EQ(labels(), QStringList({"step 1", "step 2", "step 3"}));
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 3);
    expectIdle();
}

TEST_F(CanvasStepRecordingTest, ProceedUnrecordedUnchangedButDirtyDropsTheRedoRegionWithoutTheHook)
{
    recordSteps(5);
    CanvasHistoryTesting::setCanvasTimelineCursor(coordinator->history(), 3);
    bool hookCalled = false;
    CanvasHistoryTesting::setCanvasStepUnchangedButDirtyHandler(coordinator->history(), [&] { hookCalled = true; });
    breakCapture();
    // The inner step marks the outer one as dirty, and the outer body then reports no change. With
    // a capture in place this combination calls the handler, as the outcome table shows. Without
    // one it does not.
    coordinator->history().step(unrecordedStepRow(), [&] {
        coordinator->history().step(abortingStepRow(), [] { return Outcome::changedUnrecorded(); });
        return Outcome::unchanged();
    });
    // Steps 4 and 5 are gone, since the inner change made them stale.
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 3);
    EXPECT_FALSE(hookCalled);
}

TEST_F(CanvasStepRecordingTest, LettingInnerStepsRecordRecordsEachInnerStep)
{
    recordSteps(2);
    breakCapture();
    // Under this row a failed capture leaves the body outside any step, so the depth is 0 and each
    // step in it counts as an outermost one.
    coordinator->history().step(innerStepsRecordRow(), [&] {
        EXPECT_EQ(coordinator->history().canvasStepDepth(), 0);
        // The capture is repaired inside the body, after the outer one has failed, so that both
        // inner steps can take their snapshots.
        repairCapture();
        recordStep("inner 1");
        recordStep("inner 2");
        return Outcome::recorded("outer", CanvasOperationKind::Organize);
    });
    // The outer outcome names a label too, but it adds no entry, because the inner steps already
    // recorded the changes.
    EXPECT_EQ(labels(), QStringList({"step 1", "step 2", "inner 1", "inner 2"}));
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 4);
    expectIdle();
}

TEST_F(CanvasStepRecordingTest, BaselineStandsInForTheCapture)
{
    breakCapture();
    const CanvasUndoSnapshot baseline{{}, {}, {}, at(3)};
    // This row aborts when a capture fails, and the capture is broken here. That the body runs and
    // is recorded shows that the given baseline was used and the store was not read for it.
    coordinator->history().step(abortingStepRow(), baseline,
                                [] { return Outcome::recorded("import", CanvasOperationKind::MoveCards); });
    ASSERT_EQ(coordinator->history().canvasUndoStack().size(), 1);
    EXPECT_EQ(coordinator->history().canvasUndoStack().first().snapshot, baseline);
}

TEST_F(CanvasStepRecordingTest, StepCancelsAQueuedTimelineJumpFirst)
{
    const TaskHandle restore = TaskHandle::started();
    CanvasHistoryTesting::setHistoryRestoreTask(coordinator->history(), restore);
    CanvasHistoryTesting::setPendingHistoryTargets(coordinator->history(), {1, 2});
    // Both counters are read before the step, because only their growth matters and not their
    // values.
    const qint64 restoreGeneration = coordinator->history().historyRestoreGeneration();
    const qint64 queueGeneration = coordinator->history().historyQueueGeneration();
    // The capture is broken so that the step aborts, which shows that the cancelling comes before
    // the capture.
    breakCapture();
    bool ran = false;
    coordinator->history().step(abortingStepRow(), [&] {
        ran = true;
        return Outcome::unchanged();
    });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(restore.isCancelled()) << "cancelled even when the step itself aborts";
    EXPECT_TRUE(coordinator->history().pendingHistoryTargets().isEmpty());
    EXPECT_GT(coordinator->history().historyRestoreGeneration(), restoreGeneration);
    EXPECT_GT(coordinator->history().historyQueueGeneration(), queueGeneration);
}

/// Something thrown that is not a `std::exception`: the runner lets it through.
struct ForeignThrow
{
};

TEST_F(CanvasStepRecordingTest, ThrowingBodyLeavesNoStepRunningAndNoStaleRedo)
{
    recordSteps(3);
    CanvasHistoryTesting::setCanvasTimelineCursor(coordinator->history(), 1);
    // The body states its return type because it only throws, and step() needs to know what the
    // body would return.
    EXPECT_THROW(coordinator->history().step(abortingStepRow(), []() -> Outcome { throw ForeignThrow{}; }),
                 ForeignThrow);
    expectIdle();
    // The throw drops steps 2 and 3. A std::exception is treated otherwise: it counts as an
    // unchanged step and keeps the redo region, as the next test shows.
    EXPECT_EQ(labels(), QStringList({"step 1"}));
}

/// Collects the warnings logged while it lives.
class StepErrorLog
{
public:
    // The previous handler is kept so that the destructor can put it back. One log may live at a
    // time, because s_current points to a single object.
    StepErrorLog() : m_previous(qInstallMessageHandler(&StepErrorLog::handle)) { s_current = this; }
    ~StepErrorLog()
    {
        // The old handler returns first and the pointer is cleared afterwards, so the pointer is
        // valid for as long as handle() is installed.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    // Static because Qt takes a plain function pointer, which carries no object. The messages
    // reach the log through s_current.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (s_current && type >= QtWarningMsg)
            s_current->m_lines.append(message);
    }
    static inline StepErrorLog *s_current = nullptr;
    QtMessageHandler m_previous;
    QStringList m_lines;
};

TEST_F(CanvasStepRecordingTest, FailingBodyIsLoggedRebuiltAndAnswersItsRowsValue)
{
    // Builds a body that throws the given text. The declared return type tells step() that the
    // result would be a bool.
    const auto fail = [](const char *what) {
        return [what]() -> std::pair<bool, Outcome> { throw std::runtime_error(what); };
    };
    recordSteps(3);
    CanvasHistoryTesting::setCanvasTimelineCursor(coordinator->history(), 1);
    // Written behind the coordinator's back: only a rebuild shows it.
    const QString hidden = addCard(addRef("/home/u/hidden.txt"));
    // Looks in the published snapshot and not in the store, so it turns true only after the view
    // has been rebuilt.
    const auto shown = [&] {
        const QList<CardRecord> &cards = coordinator->publisher().snapshot().cards;
        return std::any_of(cards.begin(), cards.end(), [&](const CardRecord &card) { return card.id == hidden; });
    };
    ASSERT_FALSE(shown());

    StepErrorLog log;
    // The body fails with a std::exception, which the step catches, logs and answers with the
    // value from its row. For this row and the next one that value is false.
    EXPECT_FALSE(coordinator->history().step(stepRow(CanvasStep::ScheduleCalendarItems), fail("calendar")));
    // The store is read again on a worker, as a reload is: the view keeps the last snapshot until it is in.
    EXPECT_FALSE(shown()) << "read on the GUI thread";
    EXPECT_TRUE(coordinator->publisher().isReloadPending());
    EXPECT_FALSE(coordinator->history().step(stepRow(CanvasStep::StowGroups), fail("stow")));
    // The answer on failure depends on the row: no value here, and a message that the space's data
    // cannot be written for AssignSlots. Each caller thus gets a failure in the form it already
    // handles.
    EXPECT_EQ(coordinator->history().step(stepRow(CanvasStep::CreateNewFile),
                                          []() -> std::pair<std::optional<QString>, Outcome> {
                                              throw std::runtime_error("new file");
                                          }),
              std::nullopt);
    EXPECT_EQ(coordinator->history().step(stepRow(CanvasStep::AssignSlots),
                                          []() -> std::pair<std::optional<QString>, Outcome> {
                                              throw std::runtime_error("slots");
                                          }),
              std::optional<QString>(spaceDataUnwritableMessage()));
    coordinator->history().step(stepRow(CanvasStep::RemoveCards),
                                []() -> Outcome { throw std::runtime_error("remove"); });
    // Inside a step the failure stays with the inner step; the outer one goes on and decides.
    const bool outer = coordinator->history().step(unrecordedStepRow(), [&] {
        coordinator->history().step(stepRow(CanvasStep::DropSelection),
                                    []() -> Outcome { throw std::runtime_error("inner"); });
        // The failed inner step counts as unchanged, so it does not make the outer step dirty.
        EXPECT_FALSE(coordinator->history().canvasStepDirty());
        return std::pair(true, Outcome::unchanged());
    });
    EXPECT_TRUE(outer);

    const QStringList expected{"calendar", "stow", "new file", "slots", "remove", "inner"};
    // An ASSERT, because the loop below indexes the lines. Equal sizes also show that each failure
    // was logged exactly once.
    ASSERT_EQ(log.lines().size(), expected.size()) << log.lines().join('\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(log.lines().at(i), "[SessionCoordinator] error: " + expected.at(i));
    // The reload finishes through the event loop, so events are served until it is no longer
    // pending, for 30 seconds at most.
    QDeadlineTimer deadline(30000);
    while (coordinator->publisher().isReloadPending() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(shown()) << "the snapshot is drawn again from the store";
    // A failed step counts as unchanged: nothing recorded, the redo region kept.
    EXPECT_EQ(labels(), QStringList({"step 1", "step 2", "step 3"}));
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1);
    expectIdle();
}

TEST_F(CanvasStepRecordingTest, TruncationPullsBackACursorBeyondTheEnd)
{
    recordSteps(2);
    // The cursor is set to 5 with only two entries on the stack. There is nothing to cut off, but
    // the cursor must still come back to 2, the end of the stack.
    CanvasHistoryTesting::setCanvasTimelineCursor(coordinator->history(), 5);
    coordinator->history().truncateCanvasRedoRegion();
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 2);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 2);
}

} // namespace
} // namespace zelvo::test
