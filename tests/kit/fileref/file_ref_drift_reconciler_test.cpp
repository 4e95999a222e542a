/*
 * Checks how reconcile turns a batch of references into a list of changes and a list of failures.
 * The first tests pass their own refresh function, which replaces the store, so they can fix each
 * outcome and see the exact calls. They cover repeated ids, the single follow-up after a
 * relocation, exceptions and cancellation. The last test passes no refresh function and runs
 * against real files and a real database, where the rows must change as well.
 */
#include "kit/fileref/file_ref_drift_reconciler.h"

#include "tests/kit/fileref/file_ref_store_fixture.h"

#include <QMap>

#include <gtest/gtest.h>

#include <stdexcept>
#include <stop_token>

namespace zelvo {
namespace {

using FileRefDriftReconciler::Change;
using FileRefDriftReconciler::Failure;
using FileRefDriftReconciler::Result;
using Outcome = FileRefStore::RefreshOutcome;

// Only the id is filled in, which is enough for a refresh that looks at nothing else.
FileRefRecord refWithId(const QString &id)
{
    FileRefRecord ref;
    ref.id = id;
    return ref;
}

std::vector<FileRefRecord> refsWithIds(const QStringList &ids)
{
    std::vector<FileRefRecord> refs;
    for (const QString &id : ids)
        refs.push_back(refWithId(id));
    return refs;
}

// A refresh that plays back scripted outcomes per id (an empty outcome throws) and logs each call.
struct ScriptedRefresh
{
    // Outcomes are used up from the front, one per call. An id with no entry, or with none left,
    // answers unchanged, so a table row scripts only what matters to it.
    QMap<QString, QList<std::optional<Outcome>>> script;
    QStringList calls;

    // The returned function holds a pointer to this object, which must stay in place and outlive
    // the reconcile call.
    FileRefDriftReconciler::Refresh function()
    {
        return [this](const FileRefRecord &ref) {
            // Logged before the outcome is chosen, so a call that throws is counted too.
            calls.append(ref.id);
            QList<std::optional<Outcome>> &queue = script[ref.id];
            const std::optional<Outcome> next = queue.isEmpty() ? Outcome::unchanged() : queue.takeFirst();
            if (!next)
                throw std::runtime_error("disk on fire: " + ref.id.toStdString());
            return *next;
        };
    }
};

TEST(FileRefDriftReconcilerTest, CollectsChangesAndFailuresInOrder)
{
    struct Case
    {
        const char *name;
        QStringList ids;
        QMap<QString, QList<std::optional<Outcome>>> script;
        QStringList expectedCalls;
        // Compared as a whole: an extra change or failure breaks a case just as a missing one
        // does.
        Result expected;
    };
    const QString a = QStringLiteral("A"), b = QStringLiteral("B"), c = QStringLiteral("C");
    // Some scripts hold more outcomes than should be used. The repeated id has two throws but
    // expects one call, so a failed id is not tried again either. After two relocations a missing
    // outcome is left over: were the second followed, there would be a third call and a third
    // change. In the relocation case B is unscripted, so it is called but leaves no change.
    const Case cases[] = {
        {"empty batch", {}, {}, {}, {}},
        {"unchanged records nothing", {a}, {}, {a}, {}},
        {"each outcome kind is reported",
         {a, b, c},
         {{a, {Outcome::contentChanged()}}, {b, {Outcome::missing()}}, {c, {Outcome::superseded()}}},
         {a, b, c},
         {{{a, Outcome::contentChanged()}, {b, Outcome::missing()}, {c, Outcome::superseded()}}, {}}},
        {"a repeated id is refreshed once",
         {a, a},
         {{a, {std::nullopt, std::nullopt}}},
         {a},
         {{}, {{a, QStringLiteral("disk on fire: A")}}}},
        {"a failure sits between its neighbours",
         {a, b, c},
         {{a, {Outcome::missing()}}, {b, {std::nullopt}}, {c, {Outcome::contentChanged()}}},
         {a, b, c},
         {{{a, Outcome::missing()}, {c, Outcome::contentChanged()}}, {{b, QStringLiteral("disk on fire: B")}}}},
        {"a relocation is followed by one more refresh",
         {a, b},
         {{a, {Outcome::relocated(QStringLiteral("/x/a2")), Outcome::contentChanged()}}},
         {a, a, b},
         {{{a, Outcome::relocated(QStringLiteral("/x/a2"))}, {a, Outcome::contentChanged()}}, {}}},
        {"a second relocation is recorded but not followed",
         {a},
         {{a, {Outcome::relocated(QStringLiteral("/1")), Outcome::relocated(QStringLiteral("/2")),
               Outcome::missing()}}},
         {a, a},
         {{{a, Outcome::relocated(QStringLiteral("/1"))}, {a, Outcome::relocated(QStringLiteral("/2"))}}, {}}},
        {"the follow-up refresh may fail",
         {a},
         {{a, {Outcome::relocated(QStringLiteral("/1")), std::nullopt}}},
         {a, a},
         {{{a, Outcome::relocated(QStringLiteral("/1"))}}, {{a, QStringLiteral("disk on fire: A")}}}},
    };
    for (const Case &c : cases) {
        ScriptedRefresh refresh{c.script, {}};
        // The queue may be null here because the scripted refresh never touches the database.
        const Result result = FileRefDriftReconciler::reconcile(nullptr, refsWithIds(c.ids), refresh.function());
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(refresh.calls, c.expectedCalls) << c.name;
    }
}

TEST(FileRefDriftReconcilerTest, CancellationReturnsWhatWasGathered)
{
    std::stop_source stop;
    QStringList calls;
    // The stop is requested from inside B's refresh, which still returns normally. Relocated is
    // chosen for B because it is the outcome that would bring a follow-up call, so the test sees
    // that call being held back.
    const auto refresh = [&](const FileRefRecord &ref) {
        calls.append(ref.id);
        if (ref.id == QStringLiteral("B"))
            stop.request_stop();
        return ref.id == QStringLiteral("B") ? Outcome::relocated(QStringLiteral("/b2")) : Outcome::missing();
    };
    const Result result = FileRefDriftReconciler::reconcile(nullptr, refsWithIds({"A", "B", "C"}), refresh,
                                                            stop.get_token());
    // Cancelled during B: its result is kept, its follow-up refresh and C are not run.
    EXPECT_EQ(calls, (QStringList{"A", "B"}));
    EXPECT_EQ(result, (Result{{{"A", Outcome::missing()}, {"B", Outcome::relocated(QStringLiteral("/b2"))}}, {}}));
}

class FileRefDriftReconcilerStoreTest : public test::FileRefStoreFixture
{
protected:
    // Refs saved with the machine's own volume lookup, as the stores the reconciler makes use it.
    FileRefRecord addRealFile(const QString &relative, const QByteArray &contents)
    {
        FileRefStore plain(queue, spaceId);
        return addFile(dir.writeFile(relative, contents), &plain);
    }
};

// Four references in one batch: an untouched file, one moved and edited, one deleted, and one with
// no row in the database. The failure comes last, and the three before it must still be reported
// or found unchanged.
TEST_F(FileRefDriftReconcilerStoreTest, RefreshesThroughTheStoreOfEachSpace)
{
    const FileRefRecord same = addRealFile(QStringLiteral("same.txt"), "same");
    const FileRefRecord moved = addRealFile(QStringLiteral("moved.txt"), "before");
    const FileRefRecord gone = addRealFile(QStringLiteral("gone.txt"), "gone");
    const QString movedTo = dir.filePath(QStringLiteral("moved-and-edited.txt"));
    // Moving and editing the same file needs two refreshes to describe: the first finds the new
    // path, the follow-up finds the new contents.
    rename(moved.currentPath, movedTo);
    edit(movedTo, "after, and longer");
    ASSERT_TRUE(QFile::remove(gone.currentPath));
    FileRefRecord stranger = refWithId(QStringLiteral("NO-SUCH-REF"));
    // Given the space of the others, so that what sets this reference apart is its unknown id.
    stranger.sessionId = spaceId;

    const Result result = FileRefDriftReconciler::reconcile(queue, {same, moved, gone, stranger});

    // The untouched file adds nothing, and the moved one adds two entries, both before the deleted
    // one, as in the batch.
    EXPECT_EQ(result.changes,
              (QList<Change>{{moved.id, Outcome::relocated(movedTo)},
                             {moved.id, Outcome::contentChanged()},
                             {gone.id, Outcome::missing()}}));
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures.at(0).refId, stranger.id);
    // The text comes from the store, so the test asks only that there is one.
    EXPECT_FALSE(result.failures.at(0).reason.isEmpty());
    // The store wrote what it found.
    EXPECT_EQ(row(moved.id).currentPath, movedTo);
    EXPECT_EQ(row(gone.id).status, FileRefRecord::Status::Missing);
}

} // namespace
} // namespace zelvo
