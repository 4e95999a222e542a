// The rename state of a space on real files: the debounced resolution of a proposal, the gate of file-system plans,
// and the manual rename with its re-check of the file.

#include "editing_fixture.h"

#include "kit/coordinator/renaming/rename_resolution.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/fileops/trash_locations.h"
#include "tests/kit/coordinator/renaming_testing.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>

namespace zelvo {

// Failures show the final names.
using RenameResolver::Skipped;
using RenameResolver::WillLand;

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of the resolver's types and not among the tests.
void PrintTo(const RenameResolver::Resolved &resolved, std::ostream *out)
{
    // A name that had to be changed prints as "other 2.txt (a taken name avoided)"; a result that
    // is not a WillLand prints as skipped.
    if (const auto *lands = std::get_if<WillLand>(&resolved))
        *out << lands->finalName.toStdString() << (lands->avoidedCollision ? " (a taken name avoided)" : "");
    else
        *out << "skipped";
}

} // namespace zelvo

namespace zelvo::test {
namespace {

using namespace std::chrono_literals;

// Joins real files in a temporary folder with cards on the canvas. Debounce time moves only when a
// test advances the clock, while file checks run as real background work, so tests step the first
// by hand and wait for the second with waitUntil().
class RenamingTest : public EditingFixture
{
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        // The space watches the work folder, so a refresh finds a file moved inside it by its inode.
        sessionId = spaces().createSpace("Work", {work.path()}, at(0));
        SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    }

    Renaming &r() { return c().renaming(); }

    /// A real file of the work folder with its card; answers the card, and the reference through `refId`.
    QString realCard(const QString &relative, QString *refId = nullptr)
    {
        QString card;
        fileCard(work, relative, std::nullopt, refId, &card);
        return card;
    }

    // Keeps the order of the entries and any repeated file, so a test can name one file twice and
    // see which entry counts.
    static RenameProposal proposal(const QList<std::pair<QString, QString>> &entries)
    {
        RenameProposal result;
        for (const auto &[ref, name] : entries)
            result.entries.append({.fileRefId = ref, .newName = name});
        return result;
    }

    /// The files and new names of a proposal, in its order (none without one).
    static QList<std::pair<QString, QString>> proposedNames(const std::optional<RenameProposal> &proposal)
    {
        QList<std::pair<QString, QString>> names;
        // A missing proposal and an empty one both give an empty list here. Tests that need to
        // know there is none compare renameProposal() with nullopt instead.
        if (proposal)
            for (const RenameProposal::RenameEntry &entry : proposal->entries)
                names.append({entry.fileRefId, entry.newName});
        return names;
    }

    /// Runs the event loop until `done` holds (30 s at most; the machine may be busy).
    template<typename Done>
    static bool waitUntil(Done done)
    {
        // This deadline runs on real time. The fixture's clock stands still unless advanced, so a
        // limit taken from it would never expire and a stuck task would hang the test.
        QDeadlineTimer deadline(30000);
        while (!done()) {
            // Running out of time is reported and not asserted here, so the callers wrap the call
            // in ASSERT_TRUE to stop at the right line.
            if (deadline.hasExpired())
                return false;
            // Background work goes first and this thread's events second, so a result that a
            // worker has posted can be delivered before `done` is asked again.
            NamedPools::drain(50);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    /// Lets the resolution's debounce elapse and waits for its publication.
    bool resolve()
    {
        // Call this after a proposal is assigned: the advance makes its schedule due. The handle
        // is then copied into the wait, so it follows this one task, and an empty handle counts as
        // finished.
        clock->advance(Renaming::resolveDebounce);
        const TaskHandle task = r().renameResolveTask();
        return waitUntil([task] { return !task || task.isFinished(); });
    }

    TempDir work;
};

TEST_F(RenamingTest, TypedNamesAreCleanedAsFileNames)
{
    // Outer blanks go, including the ideographic and the no-break space, and "/" and ":" become
    // "_": "  a/b:c \t" is trimmed to "a/b:c" and ends as "a_b_c". A line break inside the name
    // stays. "." and ".." clean to nothing because they name folders, while "..." is an ordinary
    // name.
    const struct
    {
        QString typed;
        QString cleaned;
    } cases[] = {
        {"  a/b:c \t", "a_b_c"},
        {"\u3000报告\u00a0", "报告"},
        {"line\nbreak", "line\nbreak"},
        {"..", ""},
        {" . ", ""},
        {"   ", ""},
        {"...", "..."},
    };
    for (const auto &each : cases)
        EXPECT_EQ(RenameResolution::cleanedName(each.typed), each.cleaned) << each.typed.toStdString();
}

TEST_F(RenamingTest, AProposalResolvesOnceTheEditsPauseAndNeverFromASupersededSchedule)
{
    QString a;
    realCard("a.txt", &a);
    c();
    int resolutions = 0;
    // Other fields report through the same signal, so only renameResolved adds one to the count.
    QObject::connect(&r(), &Renaming::fieldChanged, [&resolutions](Renaming::Field field) {
        resolutions += field == Renaming::Field::renameResolved;
    });
    // Two edits 0.1 s apart: only the second resolves, 0.16 s after it.
    r().assignRenameProposal(proposal({{a, "first"}}));
    clock->advance(100ms);
    r().assignRenameProposal(proposal({{a, "second"}}));
    // The clock is now 200 ms past the first edit, beyond its 160 ms, but only 100 ms past the
    // second. A first schedule that was still alive would publish here.
    clock->advance(100ms);
    // Gives a wrong publication the chance to arrive; without this the emptiness check below could
    // pass merely by being early.
    NamedPools::drain();
    processEvents();
    EXPECT_TRUE(r().renameResolved().isEmpty()) << "the first schedule was superseded before its time";
    // 100 ms and 60 ms make the 160 ms that the second edit has to wait.
    clock->advance(60ms);
    const TaskHandle task = r().renameResolveTask();
    ASSERT_TRUE(waitUntil([task] { return task.isFinished(); }));
    EXPECT_EQ(r().renameResolved(), (RenameResolvedMap{{a, WillLand{"second.txt", false}}}));
    EXPECT_EQ(resolutions, 1);

    // Assigning the same proposal again restarts the debounce; clearing it empties the resolution at once.
    r().assignRenameProposal(r().renameProposal());
    // A new handle shows that an equal proposal is scheduled again and not passed over as
    // unchanged.
    EXPECT_NE(r().renameResolveTask(), task);
    r().assignRenameProposal(std::nullopt);
    EXPECT_TRUE(r().renameResolved().isEmpty());
    EXPECT_FALSE(r().renameResolveTask());
    clock->advance(1s);
    NamedPools::drain();
    processEvents();
    EXPECT_TRUE(r().renameResolved().isEmpty()) << "the cleared proposal's pending resolution never publishes";
}

TEST_F(RenamingTest, EachEntryResolvesToWhereItsFileWouldLand)
{
    QString spaced, same, taken, twice, dots, blank;
    realCard("spaced.txt", &spaced);
    realCard("same.md", &same);
    realCard("taken.txt", &taken);
    // Takes no part in the proposal; it only holds the name that taken.txt will ask for.
    realCard("other.txt");
    realCard("twice.txt", &twice);
    realCard("dots.txt", &dots);
    realCard("blank.txt", &blank);
    c();
    // A typed name without the file's extension gets it added: "other" becomes "other.txt", which
    // is held, so the result is "other 2.txt" with the flag set. "same.md" already has its
    // extension, and a file's own present name is no collision.
    r().assignRenameProposal(proposal({
        {spaced, "  a/b:c "},
        {same, "same.md"},
        {taken, "other"},
        {twice, "first"},
        {twice, "second"},
        {dots, ".."},
        {blank, "   "},
    }));
    ASSERT_TRUE(resolve());
    // The map is keyed by file, so seven entries give six results.
    EXPECT_EQ(r().renameResolved(), (RenameResolvedMap{
                                        {spaced, WillLand{"a_b_c.txt", false}},
                                        {same, WillLand{"same.md", false}},
                                        {taken, WillLand{"other 2.txt", true}},
                                        {twice, WillLand{"first.txt", false}},
                                        {dots, Skipped{}},
                                        {blank, Skipped{}},
                                    }))
        << "a name that cleans to nothing is skipped, a taken one avoided, and the first entry of a file counts";
}

TEST_F(RenamingTest, ACaseOnlyRenameOntoAnotherFileOfThatNameAvoidsTheCollision)
{
    // On a disk that tells letter case apart, "A.txt" beside "a.txt" is another file: renaming "a.txt" to "A.txt"
    // would collide with it. Only the file itself under another case is a case-only rename.
    QString lower, alone;
    realCard("a.txt", &lower);
    // Written without a card, so the collision has to be found on the disk and not among the
    // cards.
    work.writeFile("A.txt", "another file");
    realCard("b.txt", &alone);
    // No file was created as "B.txt", so it can exist only where the folder takes it for "b.txt".
    // There the write above would have hit "a.txt" itself, and no second file would be left to
    // collide with.
    if (QFile::exists(work.filePath("B.txt")))
        GTEST_SKIP() << "the work folder ignores letter case";
    c();
    r().assignRenameProposal(proposal({{lower, "A.txt"}, {alone, "B.txt"}}));
    ASSERT_TRUE(resolve());
    EXPECT_EQ(r().renameResolved(),
              (RenameResolvedMap{{lower, WillLand{"A 2.txt", true}}, {alone, WillLand{"B.txt", false}}}));
}

TEST_F(RenamingTest, APlanGateRejectsInAnArchivedSpaceAndOtherwiseFollowsTheSharedActions)
{
    realCard("a.txt");
    EXPECT_EQ(r().fsPlanGateRejection(), std::nullopt);
    const QString card = c().publisher().snapshot().cards.at(0).id;
    // An open name input already counts as an action in progress, before any name is run.
    r().beginManualRename(card);
    EXPECT_EQ(r().fsPlanGateRejection(), "有动作正在进行：先完成或撤销它");
    // Closing the input removes the other ground for rejection, so the last check sees the
    // archived state alone.
    r().cancelRenameInput();
    QCoro::waitFor(c().watching().archiveCurrentSession());
    ASSERT_TRUE(c().editGate().isArchived());
    EXPECT_EQ(r().fsPlanGateRejection(), "已归档空间是只读的，不能重命名") << "even when nothing else is busy";
}

// The manual rename ------------------------------------------------------------------------------------------------

TEST_F(RenamingTest, AManualRenameOfAPresentFileBecomesAProposalOfOneEntry)
{
    QString ref;
    const QString card = realCard("report.txt", &ref);
    EXPECT_EQ(r().currentName(card), "report.txt");
    r().beginManualRename(card);
    // Read after the input opens, so the increase checked below belongs to runManualRename()
    // alone.
    const qint64 generation = r().renameGeneration();

    r().runManualRename(card, " 报告/终:稿 ");
    EXPECT_TRUE(r().isRenameRecheckInFlight());
    EXPECT_EQ(r().renameGeneration(), generation + 1);
    // The part drops its handle when the check is over, so an empty handle marks the end. Asking
    // the part anew each time is what makes this visible.
    ASSERT_TRUE(waitUntil([&] { return !r().renameTask(); }));

    // The proposal holds the cleaned name still without an extension; ".txt" is added only when
    // the proposal resolves.
    EXPECT_EQ(proposedNames(r().renameProposal()), (QList<std::pair<QString, QString>>{{ref, "报告_终_稿"}}));
    EXPECT_EQ(r().renameInput(), std::nullopt);
    EXPECT_EQ(r().renameError(), std::nullopt);
    EXPECT_FALSE(r().isRenameRecheckInFlight());
    ASSERT_TRUE(resolve());
    EXPECT_EQ(r().renameResolved(), (RenameResolvedMap{{ref, WillLand{"报告_终_稿.txt", false}}}));
    EXPECT_TRUE(QFile::exists(work.filePath("report.txt"))) << "nothing on disk changes before acceptance";

    // While the proposal is under review, neither a new input nor a manual rename starts.
    r().beginManualRename(card);
    EXPECT_EQ(r().renameInput(), std::nullopt);
    r().runManualRename(card, "other");
    EXPECT_FALSE(r().renameTask());
    EXPECT_EQ(proposedNames(r().renameProposal()), (QList<std::pair<QString, QString>>{{ref, "报告_终_稿"}}));
}

TEST_F(RenamingTest, ANameThatCleansToNothingChangesNothing)
{
    const QString card = realCard("a.txt");
    r().beginManualRename(card);
    for (const QString &typed : {QString("   "), QString(".."), QString("")}) {
        r().runManualRename(card, typed);
        // Such a name is turned down within the call, so there is nothing to wait for. The input
        // stays open and the user can type on.
        EXPECT_FALSE(r().renameTask()) << typed.toStdString();
        EXPECT_EQ(r().renameInput(), RenameInput::manual(card));
        EXPECT_EQ(r().renameError(), std::nullopt);
    }
}

TEST_F(RenamingTest, AFileMovedMeanwhileIsFollowedAndProposedUnderItsNewPlace)
{
    QString ref;
    const QString card = realCard("a.txt", &ref);
    r().beginManualRename(card);
    // The file moves after its card was made, so the stored path is out of date when the manual
    // rename starts its check.
    ASSERT_TRUE(QFile::rename(work.filePath("a.txt"), work.filePath("moved.txt")));

    r().runManualRename(card, "b");
    ASSERT_TRUE(waitUntil([&] { return !r().renameTask(); }));
    EXPECT_EQ(r().renameError(), std::nullopt);
    EXPECT_EQ(proposedNames(r().renameProposal()), (QList<std::pair<QString, QString>>{{ref, "b"}}));
    // The snapshot is awaited separately, since the end of the rename task does not by itself show
    // that the canvas has caught up.
    ASSERT_TRUE(waitUntil(
        [&] { return c().publisher().snapshot().refsById.value(ref).currentPath == work.filePath("moved.txt"); }))
        << "the canvas shows the file where it is now";
    ASSERT_TRUE(resolve());
    EXPECT_EQ(r().renameResolved(), (RenameResolvedMap{{ref, WillLand{"b.txt", false}}}));
    EXPECT_TRUE(QFile::exists(work.filePath("moved.txt")));
    EXPECT_EQ(r().currentName(card), "moved.txt");
}

TEST_F(RenamingTest, AFileTrashedOutsideIsRefusedThoughTheCanvasStillShowsItInPlace)
{
    TempDir data;
    ScopedEnv environment;
    // Puts the home Trash in a temporary folder and keeps the test's file out of the user's own.
    // It has to be set before homeTrash() is asked for its path.
    environment.set("XDG_DATA_HOME", data.path().toUtf8());
    QString ref;
    const QString card = realCard("a.txt", &ref);
    r().beginManualRename(card);
    // Another program moved the file into the Trash, and the store followed it there as the watcher does (gone
    // from its folder, then seen arriving in the Trash); the canvas was not told.
    const QString trashed = TrashLocations::homeTrash() + "/files/a.txt";
    ASSERT_TRUE(QDir().mkpath(TrashLocations::homeTrash() + "/files"));
    ASSERT_TRUE(QFile::rename(work.filePath("a.txt"), trashed));
    const FileRefStore store(queue, sessionId);
    // The Trash lies outside the watched folder, so the refresh reports the file missing; only the
    // explicit path then leads the store to it.
    ASSERT_EQ(store.refresh(ref).kind(), FileRefStore::RefreshOutcome::Kind::Missing);
    ASSERT_EQ(store.followToPath(ref, trashed).kind(), FileRefStore::RefreshOutcome::Kind::Relocated);
    // A precondition: with the canvas still showing the file as present, the refusal must come
    // from the re-check.
    ASSERT_EQ(c().publisher().snapshot().refsById.value(ref).status, FileRefRecord::Status::Ok);

    r().runManualRename(card, "b");
    ASSERT_TRUE(waitUntil([&] { return !r().renameTask(); }));
    EXPECT_EQ(r().renameError(), "文件已在回收站，无法重命名") << "the Trash as this desktop names it";
    EXPECT_EQ(r().renameInput(), std::nullopt);
    EXPECT_EQ(r().renameProposal(), std::nullopt);
}

TEST_F(RenamingTest, AManualRenameSaysWhyWhenTheFileIsGoneOrCannotBeChecked)
{
    QString goneRef;
    const QString gone = realCard("gone.txt", &goneRef);
    const QString broken = realCard("broken.txt");
    c();
    ASSERT_TRUE(QFile::remove(work.filePath("gone.txt")));
    r().beginManualRename(gone);
    r().runManualRename(gone, "b");
    ASSERT_TRUE(waitUntil([&] { return !r().renameTask(); }));
    EXPECT_EQ(r().renameError(), "文件已丢失或被排除，无法重命名");
    EXPECT_EQ(r().renameInput(), std::nullopt);

    // The next case expects the very same text, so the old error is cleared first and cannot stand
    // in for the new one.
    r().dismissRenameError();
    r().runManualRename("no-such-card", "b");
    EXPECT_EQ(r().renameError(), "文件已丢失或被排除，无法重命名");
    // An unknown card fails inside the call, with no background check.
    EXPECT_FALSE(r().renameTask());

    // The reference's row is gone from under the check: its read-back throws.
    r().dismissRenameError();
    r().beginManualRename(broken);
    // The id comes from the snapshot's second card, so this relies on cards standing in the order
    // they were made.
    execute("DELETE FROM file_refs WHERE id = ?", {c().publisher().snapshot().cards.at(1).fileRefId});
    r().runManualRename(broken, "b");
    ASSERT_TRUE(waitUntil([&] { return !r().renameTask(); }));
    // A check that failed says nothing about the file, so the text differs from the one for a
    // missing file and invites another try. The input closes in both cases.
    EXPECT_EQ(r().renameError(), "无法核验文件状态，请重试");
    EXPECT_EQ(r().renameInput(), std::nullopt);
}

TEST_F(RenamingTest, AnInputClosedDuringTheRecheckLeavesNoProposalAndNoError)
{
    QString ref;
    const QString card = realCard("a.txt", &ref);
    r().beginManualRename(card);
    r().runManualRename(card, "b");
    // Cancelling empties the part's own handle, so a copy is kept to wait for the abandoned check.
    const TaskHandle check = r().renameTask();
    ASSERT_TRUE(check);
    const qint64 generation = r().renameGeneration();

    r().cancelRenameInput();
    EXPECT_EQ(r().renameGeneration(), generation + 1);
    EXPECT_FALSE(r().renameTask());
    EXPECT_FALSE(r().isRenameRecheckInFlight());
    // The abandoned check is let run to its end and its events are delivered, so the empty fields
    // below show that a late result was dropped, not that it had yet to arrive.
    ASSERT_TRUE(waitUntil([&] { return check.isFinished(); }));
    processEvents();
    EXPECT_EQ(r().renameProposal(), std::nullopt);
    EXPECT_EQ(r().renameError(), std::nullopt);
    EXPECT_EQ(r().renameInput(), std::nullopt);
}

} // namespace
} // namespace zelvo::test
