// Undo and redo through the registry, as the Edit menu and Ctrl+Z run them, over a space whose history mixes canvas
// edits and file operations: against a database file, real files and the Trash of a temporary home.

#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/shelf/shelf_store.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/pool_drain.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <functional>
#include <memory>

namespace zelvo::test {
namespace {

using nlohmann::json;

class HistoryOrderCommandsTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        queue = DatabaseQueue::open(dbDir.filePath("db.sqlite"));
        CoordinatorFixture::SetUp();
        SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
        // The files live beside the home Trash, on one file system, as a user's files do; new files go to the
        // space's folder.
        work = home.home() + "/work";
        QDir().mkpath(work);
        QDir().mkpath(home.dataHome());
        execute("UPDATE sessions SET base_dir = ? WHERE id = ?", {work, sessionId});
    }
    void TearDown() override
    {
        space.reset();
        coordinator.reset();
        CoordinatorFixture::TearDown();
    }

    void openSpace()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.fileOperations = std::make_shared<SafeFileOperations>();
        // As the application opens a space: the shelf store writes the placements of a restore.
        services.shelfPlacementWriter = std::make_shared<ShelfStore>();
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        space = std::make_unique<CommandSpace>(*coordinator);
        // The applied plans are read on a worker as the space opens.
        drainPoolsServingEvents();
        processEvents();
    }

    /// A file of the work folder with a card of the space.
    QString fileCard(const QString &name)
    {
        const QString path = work + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        FileRefStore store(queue, sessionId);
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        return addCard(
            store.reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesAndDirectories).at(0).id);
    }

    json run(const char *id, const json &arguments = json::object())
    {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        return CommandRegistry::run(*command, *space, arguments);
    }

    void waitUntil(const std::function<bool()> &done)
    {
        // The coordinator's later turns and timers run on the manual clock: each round fires what is due.
        QDeadlineTimer deadline(10000);
        do {
            clock->advance(std::chrono::milliseconds(0));
            processEvents();
        } while (!done() && !deadline.hasExpired());
        processEvents();
    }

    QStringList trashedNames() const { return QDir(home.dataHome() + "/Trash/files").entryList(QDir::Files); }

    TemporaryHome home;
    TempDir dbDir;
    QString work;
    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<CommandSpace> space;
};

TEST_F(HistoryOrderCommandsTest, UndoTakesBackTheTrashThatCameAfterANewFile)
{
    const QString doomed = fileCard("doomed.txt");
    openSpace();

    const json made = run("createNewFile", {{"kind", "markdown"}, {"at", {100, 80}}});
    ASSERT_EQ(made["recorded"], true) << made.dump();
    const QString created = QString::fromStdString(made["result"].get<std::string>());
    ASSERT_TRUE(QFileInfo::exists(created));

    const json trashed = run("trashFiles", {{"cards", {doomed.toStdString()}}});
    ASSERT_EQ(trashed["report"]["done"], 1) << trashed.dump();
    ASSERT_EQ(trashedNames(), QStringList{"doomed.txt"});

    ASSERT_TRUE(coordinator->audit().lastFileMoveOutcome().has_value()) << "the notice offers to take the trash back";
    const json undone = run("undo");
    EXPECT_EQ(undone["accepted"], true) << undone.dump();
    waitUntil([&] { return QFileInfo::exists(work + "/doomed.txt"); });
    EXPECT_TRUE(QFileInfo::exists(work + "/doomed.txt")) << "the trashed file comes back";
    EXPECT_TRUE(QFileInfo::exists(created)) << "the file made before the trash stays";
    EXPECT_EQ(trashedNames(), QStringList());
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1) << "the canvas step is still in effect";
    EXPECT_FALSE(coordinator->audit().lastFileMoveOutcome().has_value()) << "the trash's notice has nothing to undo";

    // The next Undo reaches the older step: the new file goes.
    const json second = run("undo");
    EXPECT_EQ(second["accepted"], true) << second.dump();
    waitUntil([&] { return coordinator->history().canvasTimelineCursor() == 0; });
    EXPECT_FALSE(QFileInfo::exists(created));
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 0);
}

TEST_F(HistoryOrderCommandsTest, AFileMoveDiscardsTheRedoOfAnOlderCanvasStep)
{
    const QString moving = fileCard("moving.txt");
    const QString other = fileCard("other.txt");
    openSpace();

    ASSERT_EQ(run("moveCardsToNewGroup", {{"cards", {other.toStdString()}}, {"name", "日历"}})["recorded"], true);
    ASSERT_EQ(run("undo")["accepted"], true);
    waitUntil([&] { return coordinator->history().canvasTimelineCursor() == 0; });
    ASSERT_TRUE(coordinator->history().canRedoCanvasMutation()) << "undone, the step can be redone";

    run("requestMoveToDirectory", {{"cards", {moving.toStdString()}}, {"directory", (work + "/out").toStdString()}});
    waitUntil([&] { return coordinator->audit().preflightDraft() && !coordinator->audit().preflightLoading(); });
    const json applied = run("applyPreflight");
    ASSERT_EQ(applied["report"]["done"], 1) << applied.dump();
    run("closeAuditDock");
    processEvents();
    ASSERT_TRUE(QFileInfo::exists(work + "/out/moving.txt"));

    EXPECT_FALSE(coordinator->history().canRedoCanvasMutation()) << "the move is newer than the undone step";
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 0);
    EXPECT_EQ(run("redo")["accepted"], false);

    // Undo now takes the move back, not anything older.
    EXPECT_EQ(run("undo")["accepted"], true);
    waitUntil([&] { return QFileInfo::exists(work + "/moving.txt"); });
    EXPECT_TRUE(QFileInfo::exists(work + "/moving.txt"));
    EXPECT_FALSE(QFileInfo::exists(work + "/out/moving.txt"));
}

// A plan named to roll back or retry is acted on only by its own space: another space's coordinator leaves it alone.
TEST_F(HistoryOrderCommandsTest, AnotherSpacesPlanIsNeitherRolledBackNorRetriedHere)
{
    const QString moving = fileCard("moving.txt");
    openSpace();
    run("requestMoveToDirectory", {{"cards", {moving.toStdString()}}, {"directory", (work + "/out").toStdString()}});
    waitUntil([&] { return coordinator->audit().preflightDraft() && !coordinator->audit().preflightLoading(); });
    const json applied = run("applyPreflight");
    ASSERT_EQ(applied["report"]["done"], 1) << applied.dump();
    const std::string planId = applied["report"]["planId"].get<std::string>();
    ASSERT_FALSE(planId.empty());
    run("closeAuditDock");
    processEvents();
    // As a plan whose other items failed: one that rolling back takes back.
    execute("UPDATE plans SET status = 'partial' WHERE id = ?", {QString::fromStdString(planId)});

    const QString otherId = spaces().createSpace("Other", {}, at(0));
    SessionCoordinator::Services services;
    services.clock = clock;
    services.fileOperations = std::make_shared<SafeFileOperations>();
    const std::shared_ptr<SessionCoordinator> other = SessionCoordinator::create(queue, otherId, at(0), services);
    CommandSpace otherSpace(*other);
    drainPoolsServingEvents();
    processEvents();
    for (const char *id : {"rollback", "retry"}) {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        ASSERT_NE(command, nullptr) << id;
        const json answer = CommandRegistry::run(*command, otherSpace, {{"plan", planId}});
        EXPECT_FALSE(answer.contains("report") && answer["report"].is_object()
                     && answer["report"].value("done", 0) > 0)
            << id << " " << answer.dump();
        processEvents();
        EXPECT_TRUE(QFileInfo::exists(work + "/out/moving.txt")) << id;
        EXPECT_FALSE(QFileInfo::exists(work + "/moving.txt")) << id;
    }
    // Its own space still rolls it back.
    run("rollback", {{"plan", planId}});
    waitUntil([&] { return QFileInfo::exists(work + "/moving.txt"); });
    EXPECT_TRUE(QFileInfo::exists(work + "/moving.txt"));
}

} // namespace
} // namespace zelvo::test
