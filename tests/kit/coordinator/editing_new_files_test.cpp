/*
 * Creates empty files through the card editing call and checks the file on disk, its card, the
 * undo entry and the messages shown on failure. The fixture points the space at a temporary
 * folder, so names are chosen against real directory contents. Failures are produced either by
 * replacing the coordinator's file-creating function or by making card inserts fail. The last
 * tests follow the background work that a new file starts, and a space without a default folder.
 */
#include "editing_fixture.h"

#include "kit/coordinator/session_coordinator_relocation.h"

#include "attachment_fake_view.h"
#include "tests/support/temp_dir.h"

#include "kit/coordinator/editing/card_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace zelvo::test {
namespace {

class EditingNewFilesTest : public EditingFixture
{
protected:
    void SetUp() override
    {
        // The base setup comes first because the update needs its database and session id.
        EditingFixture::SetUp();
        execute("UPDATE sessions SET base_dir = ? WHERE id = ?", {folder.path(), sessionId});
    }
    void useLanguage(CanonicalLanguage language)
    {
        // The stored language is removed first, so that the resolve starts without one and settles
        // on the language passed in.
        execute("DELETE FROM app_meta WHERE key = 'language_anchor'");
        SessionStore(queue).resolveLanguageAnchor(language);
    }

    TempDir folder;
};

TEST_F(EditingNewFilesTest, TheFirstFreeNameIsTakenAndTheCardIsCentredOnThePoint)
{
    useLanguage(CanonicalLanguage::English);
    folder.writeFile("Untitled 2.md", "");
    const std::optional<QString> first = c().cardEditing().createNewFile(NewFileKind::Markdown, QPointF(500, 300));
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(*first).fileName(), "Untitled.md");
    // "Untitled.md" now exists and "Untitled 2.md" was there from the start, so the next free
    // number is 3. Existing files are passed over, not overwritten.
    const std::optional<QString> second = c().cardEditing().createNewFile(NewFileKind::Markdown, QPointF(0, 0));
    ASSERT_TRUE(second);
    EXPECT_EQ(QFileInfo(*second).fileName(), "Untitled 3.md");

    const auto rows = cards();
    ASSERT_EQ(rows.size(), 2u);
    // The order of the rows is not relied on. The second card, centred on (0, 0), has a negative
    // y, so the other one is the card placed at (500, 300), with its corner at (419, 227).
    const CardRecord &placed = rows[0].y < 0 ? rows[1] : rows[0];
    EXPECT_EQ(QPointF(placed.x, placed.y), QPointF(500 - 81, 300 - 73));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(labels(), (QStringList{"新建文件「Untitled.md」", "新建文件「Untitled 3.md」"}));
    EXPECT_EQ(c().history().canvasUndoStack().first().kind, CanvasOperationKind::CreateFile);
    ASSERT_TRUE(c().history().canvasUndoStack().first().createdFileTransition);
    EXPECT_EQ(c().history().canvasUndoStack().first().createdFileTransition->originalPath, *first);
}

TEST_F(EditingNewFilesTest, AChineseSpaceMakesAPlainTextFile)
{
    // No language is set here, so the name comes from the fixture's own default.
    const std::optional<QString> made = c().cardEditing().createNewFile(NewFileKind::PlainText, QPointF(0, 0));
    ASSERT_TRUE(made);
    EXPECT_EQ(QFileInfo(*made).fileName(), "未命名.txt");
    EXPECT_EQ(QFileInfo(*made).size(), 0);
}

TEST_F(EditingNewFilesTest, FailuresSayWhatWentWrongAndLeaveNothingBehind)
{
    struct Case
    {
        int code; // what every attempt fails with; 0: the database write fails instead
        QString message;
    };
    const QList<Case> cases{
        {EEXIST, "默认文件夹里「未命名」的编号已经用完，请先整理这个文件夹"},
        {EACCES, QString("默认文件夹当前无法写入：%1").arg(folder.path())},
        {0, QString("默认文件夹当前无法写入：%1").arg(folder.path())},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.code);
        int attempts = 0;
        if (test.code) {
            // The lambda counts into a variable of this round, so a later round must replace it
            // before creating a file. Each round installs its own function, which ensures that.
            CoordinatorFields::setCreateEmptyFileExclusively(c(), [&, code = test.code](const QString &path) -> CreatedEmptyFileIdentity {
                ++attempts;
                throw PosixError(code, path);
            });
        } else {
            // Restores real file creation after the throwing versions. The file is then made on
            // disk before the card insert fails, so the empty folder checked below shows that it
            // was removed again.
            CoordinatorFields::setCreateEmptyFileExclusively(c(), &createEmptyFileExclusivelyWithOpen);
            failWritesWhere("cards", "INSERT", "1");
        }
        EXPECT_EQ(c().cardEditing().createNewFile(NewFileKind::PlainText, QPointF(0, 0)), std::nullopt);
        stopFailingWrites();
        EXPECT_EQ(c().lastCommandMessage(), test.message);
        EXPECT_EQ(c().canvasUndoHint(), test.message);
        // A taken name leads to the next number until 999 tries are used up, while another error
        // ends the search at the first try. In the database case the counting function is not
        // installed, hence 0.
        EXPECT_EQ(attempts, test.code == EEXIST ? 999 : test.code ? 1 : 0);
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
        EXPECT_TRUE(cards().empty());
        EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    }
}

TEST_F(EditingNewFilesTest, ANewFileGetsTheFollowUpWorkOfNewReferencesOnlyWhenItWasMade)
{
    // A failed write schedules nothing: no reference and no card to work on.
    failWritesWhere("cards", "INSERT", "1");
    // The failing call comes first, while no earlier creation could have left a task behind.
    EXPECT_EQ(c().cardEditing().createNewFile(NewFileKind::PlainText, QPointF(0, 0)), std::nullopt);
    stopFailingWrites();
    EXPECT_FALSE(c().watching().nativeMetaBackfillFlow().task());
    EXPECT_FALSE(relocationSuggestions(c()).relocateDebounceTask());

    // The back-fill of a small text file may be over before the call returns: its start is what counts.
    const qint64 backfills = c().watching().nativeMetaBackfillFlow().generation();
    ASSERT_TRUE(c().cardEditing().createNewFile(NewFileKind::PlainText, QPointF(0, 0)));
    EXPECT_EQ(c().watching().nativeMetaBackfillFlow().generation(), backfills + 1);
    EXPECT_TRUE(waitUntil([&] { return !c().watching().nativeMetaBackfillFlow().isRunning(); }));
    // The relocation request for the new loose card is due after the quiet period, not at once.
    const TaskHandle relocate = relocationSuggestions(c()).relocateDebounceTask();
    ASSERT_TRUE(relocate);
    // Work that is already due gets a chance to run. The test's clock has not moved, so the
    // request must still be waiting.
    processEvents();
    EXPECT_FALSE(relocate.isFinished());
    clock->advance(std::chrono::seconds(4));
    // The run goes on once the quiet period is over, and ends (no model is configured here).
    EXPECT_TRUE(waitUntil([&] { return relocate.isFinished(); }));
    EXPECT_FALSE(relocationSuggestions(c()).relocateDebounceTask());
}

TEST_F(EditingNewFilesTest, ABlockedSpaceSaysWhy)
{
    // Undoes the folder set by the fixture and empties the source paths as well. The temporary
    // folder still exists on disk, which allows the check that nothing was written there.
    execute("UPDATE sessions SET base_dir = NULL, source_paths = '[]' WHERE id = ?", {sessionId});
    EXPECT_EQ(c().cardEditing().createNewFile(NewFileKind::Markdown, QPointF(0, 0)), std::nullopt);
    EXPECT_EQ(c().lastCommandMessage(), "这个空间还没有默认文件夹");
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
} // namespace zelvo::test
