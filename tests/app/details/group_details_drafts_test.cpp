// The drafts of a group's note and summary and their delayed writes, on a manual clock over a store that answers as
// each case wants: the pause before a write, what a group switch and a flush send, drafts equal to the stored text,
// the stored summary reaching an idle draft, and a refused write staying pending.

#include "app/details/group_details_drafts.h"
#include "tests/support/qstring_printer.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

#include <deque>

namespace zelvo::test {
namespace {

using GroupDraftKind = GroupDetailsDrafts::Kind;
using Stored = GroupDetailsDrafts::Stored;
using namespace std::chrono_literals;

/// Records each write and answers it with the next of `answers` (true once they run out).
struct GroupDraftStore
{
    // One write as the store saw it. An empty `value` means "store none", which is different from
    // an empty or blank string. The defaulted comparison covers all three fields, so a right text
    // sent to the wrong group still fails a check.
    struct Call
    {
        GroupDraftKind kind;
        QString groupId;
        std::optional<QString> value;
        friend bool operator==(const Call &, const Call &) = default;
    };
    std::vector<Call> calls;
    // Used up from the front, one for each write, so `{false}` refuses the first write and accepts
    // every later one.
    std::deque<bool> answers;

    // The returned callable keeps a pointer to this store, so the store has to outlive the drafts
    // object that holds it.
    GroupDetailsDrafts::Write write()
    {
        return [this](GroupDraftKind kind, QString groupId, std::optional<QString> value) -> QCoro::Task<bool> {
            // Recorded before the answer is chosen, so refused writes count in `calls` as well.
            calls.push_back({kind, groupId, value});
            bool answer = true;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            co_return answer;
        };
    }
};

// Runs the event loop by hand, since no test calls exec(). Several passes are made because
// handling one queued event may post another.
void settleGroupDrafts()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

class GroupDetailsDraftsTest : public ::testing::Test
{
protected:
    // Member order matters: `drafts` is built from `store` and `clock`, and being declared last it
    // is destroyed first, while both still exist for a write made on destruction.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    GroupDraftStore store;
    std::unique_ptr<GroupDetailsDrafts> drafts = std::make_unique<GroupDetailsDrafts>(store.write(), clock);

    // Moves the manual clock and then lets the work that became due run, so a test can check
    // `store.calls` straight afterwards.
    void advance(Clock::Duration by)
    {
        clock->advance(by);
        settleGroupDrafts();
    }
};

TEST_F(GroupDetailsDraftsTest, QuickKeystrokesWriteOnceAfterThePause)
{
    const Stored a{std::nullopt, std::nullopt};
    drafts->switchTo("A", a);
    drafts->editNote("x", a);
    advance(200ms);
    drafts->editNote("xy", a);
    advance(200ms);
    drafts->editNote("xyz", a);
    // The last keystroke came at 400 ms, so the write is due at 850 ms. This step reaches 849 ms,
    // well past 450 ms from the first keystroke, and the next one reaches 850 ms.
    advance(449ms);
    EXPECT_TRUE(store.calls.empty()) << "the pause starts again at every keystroke";
    advance(1ms);
    ASSERT_EQ(store.calls.size(), 1u);
    EXPECT_EQ(store.calls[0], (GroupDraftStore::Call{GroupDraftKind::Note, "A", QString("xyz")}));
    EXPECT_FALSE(drafts->isPending(GroupDraftKind::Note, "A"));
}

TEST_F(GroupDetailsDraftsTest, WhatIsWrittenForAnEdit)
{
    struct Case
    {
        const char *name;
        // Empty when the group itself is missing. `Stored{}` is a group that exists but has
        // neither note nor summary.
        std::optional<Stored> stored;
        QStringList keystrokes;
        std::vector<GroupDraftStore::Call> writes;
    };
    // Only the text left after the last keystroke counts, compared with what is stored. With "old"
    // stored, "ol" then "" gives one write of none, while "ol" then "old" ends where it began and
    // gives no write.
    const std::vector<Case> table = {
        {"cleared note stores none", Stored{QString("old"), {}}, {"ol", ""},
         {{GroupDraftKind::Note, "A", std::nullopt}}},
        {"clearing what was never stored writes nothing", Stored{}, {"a", ""}, {}},
        {"typing back to the stored text writes nothing", Stored{QString("old"), {}}, {"ol", "old"}, {}},
        {"spaces are stored as typed", Stored{}, {" ", "  "}, {{GroupDraftKind::Note, "A", QString("  ")}}},
        {"a missing group: none is not written", std::nullopt, {"a", ""}, {}},
        {"a missing group: a text is sent (the space refuses it)", std::nullopt, {"a"},
         {{GroupDraftKind::Note, "A", QString("a")}}},
    };
    for (const Case &row : table) {
        SCOPED_TRACE(row.name);
        // The drafts object of the previous row is destroyed in the next statement, after this
        // clearing. A draft it still held would be written then and show up among this row's
        // calls.
        store.calls.clear();
        drafts = std::make_unique<GroupDetailsDrafts>(store.write(), clock);
        drafts->switchTo("A", row.stored);
        for (const QString &text : row.keystrokes)
            drafts->editNote(text, row.stored);
        // Longer than the 450 ms pause, so a row that expects no writes really shows that none was
        // due.
        advance(1s);
        EXPECT_EQ(store.calls, row.writes);
    }
}

TEST_F(GroupDetailsDraftsTest, SwitchingGroupsWritesThePendingDraftToTheOldGroupAtOnce)
{
    drafts->switchTo("A", Stored{});
    drafts->editNote("for A", Stored{});
    drafts->editSummary("summary of A", Stored{});
    // Well short of the 450 ms pause, so the two writes below can only come from the switch.
    advance(100ms);
    drafts->switchTo("B", Stored{QString("note of B"), QString("summary of B")});
    settleGroupDrafts();
    ASSERT_EQ(store.calls.size(), 2u);
    EXPECT_EQ(store.calls[0], (GroupDraftStore::Call{GroupDraftKind::Note, "A", QString("for A")}));
    EXPECT_EQ(store.calls[1], (GroupDraftStore::Call{GroupDraftKind::Summary, "A", QString("summary of A")}));
    EXPECT_EQ(drafts->noteDraft(), QString("note of B"));
    EXPECT_EQ(drafts->summaryDraft(), QString("summary of B"));
    // Gives a pause left over from A's edits time to run out, which would show up as a third call.
    advance(1s);
    EXPECT_EQ(store.calls.size(), 2u) << "nothing is written to B";
}

TEST_F(GroupDetailsDraftsTest, ARefusedWriteStaysPendingAndGoesOutAgainOnTheNextFlush)
{
    // Refuses just the write after the pause. The one sent by the switch to B finds the queue
    // empty and is accepted.
    store.answers = {false};
    int failures = 0;
    QObject::connect(drafts.get(), &GroupDetailsDrafts::writeFailed, [&] { ++failures; });
    drafts->switchTo("A", Stored{});
    drafts->editNote("typed", Stored{});
    advance(450ms);
    ASSERT_EQ(store.calls.size(), 1u);
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(drafts->hasFailed(GroupDraftKind::Note, "A"));
    EXPECT_EQ(drafts->noteDraft(), QString("typed"));

    // Inspecting another group and coming back shows what was typed, not the stored (empty) note.
    drafts->switchTo("B", Stored{});
    settleGroupDrafts();
    ASSERT_EQ(store.calls.size(), 2u) << "the switch flushes the failed write again";
    EXPECT_FALSE(drafts->isPending(GroupDraftKind::Note, "A"));
    // Refused at the pause and again by both switches: still pending when the group is shown again.
    store.answers = {false, false, false};
    drafts->switchTo("A", Stored{});
    drafts->editNote("typed again", Stored{});
    advance(450ms);
    EXPECT_TRUE(drafts->isPending(GroupDraftKind::Note, "A"));
    drafts->switchTo("B", Stored{});
    drafts->switchTo("A", Stored{});
    settleGroupDrafts();
    EXPECT_EQ(drafts->noteDraft(), QString("typed again"));
    // The three refusals are used up by now, so this write is accepted and the draft stops being
    // pending.
    drafts->flushAll();
    settleGroupDrafts();
    EXPECT_FALSE(drafts->isPending(GroupDraftKind::Note, "A"));
    EXPECT_EQ(store.calls.back(), (GroupDraftStore::Call{GroupDraftKind::Note, "A", QString("typed again")}));
}

TEST_F(GroupDetailsDraftsTest, TheStoredSummaryReachesTheDraftOnlyWhenTheUserIsNotInTheEditor)
{
    drafts->switchTo("A", Stored{});
    // The second argument says whether the user is in the summary editor. While it is true the
    // stored text must not replace the draft.
    drafts->followStoredSummary(QString("generated"), true);
    EXPECT_EQ(drafts->summaryDraft(), QString()) << "focused: kept";
    drafts->followStoredSummary(QString("generated"), false);
    EXPECT_EQ(drafts->summaryDraft(), QString("generated"));

    drafts->editSummary("mine", Stored{{}, QString("generated")});
    drafts->followStoredSummary(QString("generated again"), false);
    EXPECT_EQ(drafts->summaryDraft(), QString("mine")) << "a pending write wins";
    // Lets "mine" be written and accepted. With nothing pending, the draft follows the stored
    // summary again, even when that is none.
    advance(450ms);
    drafts->followStoredSummary(std::nullopt, false);
    EXPECT_EQ(drafts->summaryDraft(), QString()) << "a summary gone from the group empties the draft";
    // The single call is the one for "mine": taking "generated" from the store caused no write of
    // its own.
    EXPECT_TRUE(store.calls.size() == 1u);
}

TEST_F(GroupDetailsDraftsTest, EditsWhileLoadingAreNotWrittenAndClosingWritesWhatWaits)
{
    int replaced = 0;
    // The handler runs inside switchTo(), as the count checked right after it shows. "echo"
    // differs from the stored text, so it would replace the draft if edits were accepted during
    // loading.
    QObject::connect(drafts.get(), &GroupDetailsDrafts::draftsReplaced, [&] {
        ++replaced;
        // An editor that takes the loaded text echoes it back as an edit.
        drafts->editNote("echo", Stored{});
    });
    drafts->switchTo("A", Stored{QString("stored"), {}});
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(drafts->noteDraft(), QString("stored"));
    // From here on an edit comes from the user, not from the loading handler, and has to be kept.
    QObject::disconnect(drafts.get(), &GroupDetailsDrafts::draftsReplaced, nullptr, nullptr);
    drafts->editNote("last words", Stored{QString("stored"), {}});
    // The clock has not moved since the edit, so the write comes from the destruction and not from
    // the pause. The single call also shows that "echo" was never sent.
    drafts.reset();
    settleGroupDrafts();
    ASSERT_EQ(store.calls.size(), 1u);
    EXPECT_EQ(store.calls[0], (GroupDraftStore::Call{GroupDraftKind::Note, "A", QString("last words")}));
}

} // namespace
} // namespace zelvo::test
