// The drafts of a file's summary, note and tags and their writes, over a store that answers as each case wants: the
// pause before a write, what a flush and a file switch send, and a write the store refuses staying pending.

#include "app/details/detail_drafts.h"
#include "tests/support/qstring_printer.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>

#include <gtest/gtest.h>

#include <qcoro/qcorofuture.h>

#include <deque>

namespace zelvo::test {
namespace {

using Kind = DetailDrafts::Kind;
using namespace std::chrono_literals;

/// A store that records each write and answers it at once with the next of `answers` (true once they run out), or
/// holds it until `answer` while `holding`.
struct DraftStore
{
    // One write as the drafts asked for it. An empty `text` on a note or summary means the stored
    // text is cleared; on a tags write it is simply unused, as `tags` is for the other two kinds.
    struct Call
    {
        Kind kind;
        QString refId;
        std::optional<QString> text;
        QStringList tags;
    };
    std::vector<Call> calls;
    std::deque<bool> answers;
    bool holding = false;
    // Promises still to be answered, in the order they were held. The index counts held writes
    // only, so it differs from the index in `calls` once a write has gone through unheld.
    std::vector<std::shared_ptr<QPromise<bool>>> held;

    // A QCoro task starts running when it is called, so the write is on record before the caller
    // gets the task back, even if the answer is held for later.
    QCoro::Task<bool> take(Call call)
    {
        calls.push_back(std::move(call));
        // Shared between this coroutine and `held`, so that `answer` can finish it while the
        // coroutine is suspended.
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        if (holding) {
            held.push_back(promise);
        } else {
            const bool answer = answers.empty() ? true : answers.front();
            if (!answers.empty())
                answers.pop_front();
            promise->addResult(answer);
            promise->finish();
        }
        // The future shares the promise's state, so an answer given above is still found here. The
        // wait is a real one only while `holding` is set.
        const QFuture<bool> future = promise->future();
        co_return co_await future;
    }
    // Finishes a held write, which resumes the coroutine waiting in `take`. To be called once for
    // each index; `at` throws on an index that was never held.
    void answer(size_t index, bool stored)
    {
        held.at(index)->addResult(stored);
        held.at(index)->finish();
    }

    // The functions keep a pointer to this store, so it must outlive the drafts they are given to,
    // including the writes sent when the drafts are destroyed.
    DetailDrafts::Writer writer()
    {
        DetailDrafts::Writer writer;
        writer.note = [this](QString refId, std::optional<QString> text) {
            return take({Kind::Note, refId, text, {}});
        };
        writer.summary = [this](QString refId, std::optional<QString> text) {
            return take({Kind::Summary, refId, text, {}});
        };
        writer.tags = [this](QString refId, QStringList tags) { return take({Kind::Tags, refId, {}, tags}); };
        return writer;
    }
};

// Goes round several times because handling one event can post another, as when an answer leads to
// the next write. It doesn't move the manual clock, so a pause still running stays running.
void settleDrafts()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

FileUnderstandingMetadata storedMetadata(std::optional<QString> summary, std::optional<QString> note,
                                         QStringList tags = {})
{
    FileUnderstandingMetadata metadata;
    metadata.summary = std::move(summary);
    // Looks at the member and not the parameter, which has already been moved from. A source is
    // given only when there is a summary.
    metadata.summarySource = metadata.summary ? std::optional<Source>(Source::Ai) : std::nullopt;
    metadata.note = std::move(note);
    metadata.tags = std::move(tags);
    return metadata;
}

// The store and clock belong to the fixture while the drafts are locals of the tests, so the
// drafts go first and can still write as they do.
class DetailDraftsTest : public ::testing::Test
{
protected:
    /// Drafts showing file "a" whose stored summary is "S" and note "N".
    std::unique_ptr<DetailDrafts> shown(const FileUnderstandingMetadata &metadata = storedMetadata("S", "N", {"b"}))
    {
        auto drafts = std::make_unique<DetailDrafts>(store.writer(), clock);
        drafts->switchTo("a");
        // The file has to be current before its load is applied, since a load for another file is
        // dropped. `true` marks the first load after a switch, which fills all three fields;
        // `false` is a later refresh.
        drafts->applyLoad("a", metadata, true);
        return drafts;
    }

    DraftStore store;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

TEST_F(DetailDraftsTest, TypingWritesAfterThePauseOnly)
{
    const struct
    {
        const char *name;
        std::function<void(DetailDrafts &, ManualClock &)> edit;
        // The writes in the order they are expected, where an empty optional stands for clearing
        // the text.
        std::vector<std::pair<Kind, std::optional<QString>>> written;
        // Tells whether the note is still pending at the end; the summary must not be in any case.
        bool stillWaits = false;
    } cases[] = {
        {"a note before its pause ends",
         [](DetailDrafts &d, ManualClock &c) {
             d.editNote("x");
             // One millisecond short of the 450 the next case needs.
             c.advance(449ms);
         },
         {},
         true},
        {"a note once the pause ends",
         [](DetailDrafts &d, ManualClock &c) {
             d.editNote("x");
             c.advance(450ms);
         },
         {{Kind::Note, "x"}}},
        {"typing again restarts the pause, the latest text goes",
         [](DetailDrafts &d, ManualClock &c) {
             d.editNote("x");
             c.advance(300ms);
             d.editNote("xy");
             // By now 600 ms have passed since the first edit, more than a whole pause, yet
             // nothing has gone out because the second edit restarted it at 300.
             c.advance(300ms);
             d.editNote("xyz");
             c.advance(450ms);
         },
         {{Kind::Note, "xyz"}}},
        {"an emptied note writes none",
         [](DetailDrafts &d, ManualClock &c) {
             d.editNote("");
             c.advance(450ms);
         },
         {{Kind::Note, std::nullopt}}},
        {"a note set back to the stored one still writes",
         [](DetailDrafts &d, ManualClock &c) {
             d.editNote("Nx");
             // The note is not compared with the stored text, so typing it back still costs a
             // write. The summary case below behaves differently.
             d.editNote("N");
             c.advance(450ms);
         },
         {{Kind::Note, "N"}}},
        {"a summary restored within the pause writes nothing",
         [](DetailDrafts &d, ManualClock &c) {
             d.editSummary("Sx");
             c.advance(200ms);
             // Returning to the stored summary withdraws the waiting write, so even 1000 ms later
             // nothing is sent.
             d.editSummary("S");
             c.advance(1000ms);
         },
         {}},
        {"an emptied summary clears it",
         [](DetailDrafts &d, ManualClock &c) {
             d.editSummary("");
             c.advance(450ms);
         },
         {{Kind::Summary, std::nullopt}}},
        {"a flush writes the pending texts at once",
         [](DetailDrafts &d, ManualClock &) {
             // The summary is edited first but expected second: a flush sends the note before the
             // summary, and the comparison below keeps to that order.
             d.editSummary("S2");
             d.editNote("N2");
             d.flush();
         },
         {{Kind::Note, "N2"}, {Kind::Summary, "S2"}}},
        {"a flush with nothing pending writes nothing",
         [](DetailDrafts &d, ManualClock &) { d.flush(); },
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store. This also drops what the previous case's drafts wrote on
        // their way out, such as the note still waiting in the first case.
        store.calls.clear();
        auto drafts = shown();
        c.edit(*drafts, *clock);
        // Lets the store's answers arrive, without which a write already sent would still count as
        // pending.
        settleDrafts();
        std::vector<std::pair<Kind, std::optional<QString>>> written;
        for (const DraftStore::Call &call : store.calls) {
            EXPECT_EQ(call.refId, "a");
            written.emplace_back(call.kind, call.text);
        }
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(drafts->isPending(Kind::Note, "a"), c.stillWaits);
        EXPECT_FALSE(drafts->isPending(Kind::Summary, "a"));
        drafts.reset();
        // A timer left behind would fire during the next case, which uses the same clock.
        ASSERT_EQ(clock->pendingCount(), 0);
    }
}

TEST_F(DetailDraftsTest, SwitchingFilesWritesTheTypedTextToThePreviousFile)
{
    auto drafts = shown();
    drafts->editNote("for a");
    drafts->editSummary("summary of a");
    // Well inside the pause, so the two writes that follow can only come from the switch.
    clock->advance(100ms);
    drafts->switchTo("b");
    settleDrafts();
    ASSERT_EQ(store.calls.size(), 2u);
    for (const DraftStore::Call &call : store.calls)
        EXPECT_EQ(call.refId, "a");
    EXPECT_TRUE(drafts->isLoading());
    // Edits seen while the new file's drafts load are not written, and the old pause does not fire for it.
    drafts->editNote("typed too early");
    // Brings the total to 1100 ms, past the end of both the old pause and one started by the early
    // edit.
    clock->advance(1000ms);
    EXPECT_EQ(store.calls.size(), 2u);
    drafts->applyLoad("b", storedMetadata(std::nullopt, "note of b"), true);
    EXPECT_EQ(drafts->noteDraft(), "note of b");
    // A missing summary is shown as empty text, and nothing of the previous file's draft is left.
    EXPECT_EQ(drafts->summaryDraft(), "");
    // A late load of the previous file is dropped.
    drafts->applyLoad("a", storedMetadata("S", "N"), true);
    EXPECT_EQ(drafts->noteDraft(), "note of b");
}

TEST_F(DetailDraftsTest, AWriteTheStoreRefusesStaysPendingAndWinsOverTheReload)
{
    for (const Kind kind : {Kind::Note, Kind::Summary, Kind::Tags}) {
        SCOPED_TRACE(int(kind));
        store.calls.clear();
        auto drafts = shown();
        // The write fails, and so do its retries as the user leaves the file and comes back.
        store.answers = {false, false, false};
        if (kind == Kind::Note)
            drafts->editNote("kept");
        else if (kind == Kind::Summary)
            drafts->editSummary("kept");
        else
            drafts->addTags("kept");
        // Ends the pause for a note or summary. Tags were already sent by `addTags`, so for them
        // this changes nothing.
        clock->advance(450ms);
        settleDrafts();
        ASSERT_EQ(store.calls.size(), 1u);
        EXPECT_TRUE(drafts->hasFailed(kind, "a"));

        // The reload that follows (the user comes back to the file) shows what was typed, not the stored text.
        drafts->switchTo("other");
        drafts->switchTo("a");
        // The three refusals are used up by now, one on the first write and one on each switch.
        // The flush below therefore gets the default answer, true, and is the only write counted.
        store.calls.clear();
        drafts->applyLoad("a", storedMetadata("S", "N", {"b"}), true);
        if (kind == Kind::Note)
            EXPECT_EQ(drafts->noteDraft(), "kept");
        else if (kind == Kind::Summary)
            EXPECT_EQ(drafts->summaryDraft(), "kept");
        else
            EXPECT_EQ(drafts->tags(), QStringList({"b", "kept"}));
        // A later understanding run refreshes nothing the user is still waiting to store.
        drafts->applyLoad("a", storedMetadata("S new", "N new", {"c"}), false);
        // Only the summary is checked, because a refresh leaves the note and tags alone whether or
        // not they are pending.
        if (kind == Kind::Summary)
            EXPECT_EQ(drafts->summaryDraft(), "kept");

        // The next flush tries again; once stored nothing is pending.
        drafts->flush();
        settleDrafts();
        ASSERT_EQ(store.calls.size(), 1u);
        EXPECT_EQ(store.calls[0].refId, "a");
        EXPECT_FALSE(drafts->isPending(kind, "a"));
    }
}

TEST_F(DetailDraftsTest, ALaterLoadRefreshesOnlyTheSummaryAndOnlyWithoutAPendingWrite)
{
    auto drafts = shown();
    drafts->editNote("typing");
    drafts->applyLoad("a", storedMetadata("S after run", "N after run", {"z"}), false);
    EXPECT_EQ(drafts->noteDraft(), "typing");
    EXPECT_EQ(drafts->tags(), QStringList({"b"}));
    // A pending note doesn't hold the summary back: whether a write is waiting is judged for each
    // field by itself.
    EXPECT_EQ(drafts->summaryDraft(), "S after run");
    drafts->editSummary("mine");
    drafts->applyLoad("a", storedMetadata("S again", "N", {}), false);
    EXPECT_EQ(drafts->summaryDraft(), "mine");
}

TEST_F(DetailDraftsTest, OneWriteOfAFieldRunsAtATime)
{
    auto drafts = shown();
    store.holding = true;
    drafts->editNote("first");
    clock->advance(450ms);
    drafts->editNote("second");
    clock->advance(450ms);
    drafts->flush();
    settleDrafts();
    // The second text waits for the first write, so it can never be overtaken by it.
    ASSERT_EQ(store.calls.size(), 1u);
    // Has to be cleared before the answer, since the second write starts as soon as the first one
    // ends and would otherwise be held too.
    store.holding = false;
    store.answer(0, true);
    settleDrafts();
    // No more time passes on the clock: the answer to the first write is enough to send the
    // second.
    ASSERT_EQ(store.calls.size(), 2u);
    EXPECT_EQ(store.calls[1].text, "second");
    EXPECT_FALSE(drafts->isPending(Kind::Note, "a"));
}

TEST_F(DetailDraftsTest, TagsAreParsedAndWrittenAtOnce)
{
    const struct
    {
        const char *name;
        QStringList stored;
        // Returns whether a write is expected. `addTags` reports that itself, while the
        // `removeTag` cases return it as a constant.
        std::function<bool(DetailDrafts &)> edit;
        // Both the tags shown and the list written, since a write carries the whole list and not
        // the change. For "a, b，a" over {b}, b is present and the second a is a repeat, so one a
        // is added: {b, a}.
        QStringList tags;
        bool writes;
    } cases[] = {
        {"repeats and present tags dropped", {"b"}, [](DetailDrafts &d) { return d.addTags("a, b，a"); },
         {"b", "a"}, true},
        {"only separators", {"b"}, [](DetailDrafts &d) { return d.addTags(" ,，、; ；\n "); }, {"b"}, false},
        {"a tag present twice goes entirely", {"x", "y", "x"},
         [](DetailDrafts &d) {
             d.removeTag("x");
             return true;
         },
         {"y"}, true},
        {"removing an absent tag", {"x"},
         [](DetailDrafts &d) {
             d.removeTag("nope");
             return false;
         },
         {"x"}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store.calls.clear();
        auto drafts = shown(storedMetadata(std::nullopt, std::nullopt, c.stored));
        EXPECT_EQ(c.edit(*drafts), c.writes);
        EXPECT_EQ(drafts->tags(), c.tags);
        // The clock isn't advanced, so a tags write that waited for a pause would be missing here.
        settleDrafts();
        ASSERT_EQ(store.calls.size(), c.writes ? 1u : 0u);
        if (c.writes)
            EXPECT_EQ(store.calls[0].tags, c.tags);
    }
}

TEST_F(DetailDraftsTest, GoingAwayWritesWhatWaits)
{
    auto drafts = shown();
    drafts->editSummary("last words");
    // A single refusal, and the flush sends the note first, so the note fails and the summary is
    // stored with the default answer.
    store.answers = {false};
    drafts->editNote("failed once");
    drafts->flush();
    settleDrafts();
    ASSERT_EQ(store.calls.size(), 2u);
    store.calls.clear();
    // Starts a new pause that can't end, as the clock stands still. Only destroying the drafts can
    // send this text.
    drafts->editSummary("last words!");
    drafts.reset();
    settleDrafts();
    // The failed note is tried again and the waiting summary goes, though nobody hears the answers.
    ASSERT_EQ(store.calls.size(), 2u);
    EXPECT_EQ(clock->pendingCount(), 0);
}

} // namespace
} // namespace zelvo::test
