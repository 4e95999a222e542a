// The note, summary and colour of a group written through the coordinator: what the snapshot shows once a write
// ends, what a refused or failed write answers, and that none of them is a history step.

#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/source.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace zelvo::test {
namespace {

class GroupNotesTest : public CoordinatorFixture
{
protected:
    std::optional<GroupRecord> shown(const QString &groupId) const
    {
        for (const GroupRecord &group : coordinator->publisher().snapshot().groups) {
            if (group.id == groupId)
                return group;
        }
        return std::nullopt;
    }

    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(GroupNotesTest, AStoredWriteIsInTheSnapshotWhenItEnds)
{
    using Write = std::function<QCoro::Task<bool>(GroupNotes &, QString, std::optional<QString>)>;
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
    execute("UPDATE groups SET note = 'old', summary = 'ai text', summary_source = 'ai', color = '#E5736A' WHERE id = ?",
            {group});
    coordinator = open();
    for (const Case &row : table) {
        SCOPED_TRACE(row.name);
        const qint64 steps = coordinator->history().canvasUndoStack().size();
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
    const QString otherSpace = SessionStore(queue).createSession("Other", {}, at(2)).id;
    const QString foreign = newIdentifier();
    execute("INSERT INTO groups (id, session_id, name, kind, x, y, w, h) VALUES (?, ?, 'F', 'plain', 0, 0, 10, 10)",
            {foreign, otherSpace});

    coordinator = open();
    EXPECT_FALSE(QCoro::waitFor(coordinator->groupNotes().setGroupNote("no-such-group", QString("x"))));
    EXPECT_FALSE(QCoro::waitFor(coordinator->groupNotes().setGroupColor(foreign, QString("#5B7FB5"))));
    EXPECT_EQ(queue->read([&](Database &db) { return GroupRecord::fetchOne(db, foreign); })->color, std::nullopt);

    coordinator.reset();
    processEvents();
    SessionStore(queue).archive(sessionId, at(3));
    coordinator = open();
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

TEST_F(GroupNotesTest, AWriteEndingAfterTheSpaceClosedPublishesNothing)
{
    const QString group = addGroup();
    addCard(addRef("/w/a.txt"), group);
    coordinator = open();
    QCoro::Task<bool> writing = coordinator->groupNotes().setGroupNote(group, QString("late"));
    coordinator.reset();
    EXPECT_TRUE(QCoro::waitFor(std::move(writing)));
    EXPECT_EQ(queue->read([&](Database &db) { return GroupRecord::fetchOne(db, group); })->note, QString("late"));
}

} // namespace
} // namespace zelvo::test
