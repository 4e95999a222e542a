// The space the application opens, through the main window's own model and coordinator (no injected services):
// its folders are watched, its relations scanned, its undo writes cards back, added folders land clear of what the
// canvas shows, and a closed first-run hint stays closed on the next launch.

#include "app/shell/app_model.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_notice.h"
#include "app/window/island_close_button.h"
#include "app/window/notice_stack.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/database.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/launcher/session_launcher.h"
#include "kit/store/session_store.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo::test {
namespace {

class OpenSpaceWorkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A created file that an undo takes back goes to the Trash of a temporary home.
        m_previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home/.local/share"))));
        // A user past the first-run welcome, so the organize hint may show.
        prefs.setValue(QStringLiteral("onboarding.welcomeSeen"), true);
    }
    void TearDown() override
    {
        closeApplication();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    static QDateTime now() { return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC); }

    /// A space over a new folder holding the given files (name, contents).
    QString space(const QString &name, const QList<std::pair<QString, QByteArray>> &files)
    {
        dir.makeDir(name);
        for (const auto &[file, contents] : files)
            dir.writeFile(name + u'/' + file, contents);
        return SessionLauncher::createSessionWithFiles(db, dir.filePath(name), now());
    }

    /// The application as it starts: a model with its default services and the main window over it.
    void launch()
    {
        model = AppModel::create(db, prefs);
        window = std::make_unique<MainWindow>();
        window->setModel(model);
        window->show();
    }
    void closeApplication()
    {
        window.reset();
        model.reset();
        drainEvents();
    }

    SessionCoordinator &open(const QString &id)
    {
        model->openWorkspace(id);
        drainEvents();
        EXPECT_TRUE(model->coordinator());
        return *model->coordinator();
    }

    /// The open space's start-up work (watch, reconciliation, back-fill scan, reloads) has settled.
    bool settled()
    {
        return spinUntil([&] { return model->coordinator() && !model->coordinator()->hasPendingWatchWork(); });
    }

    FileRefRecord refAt(const QString &path)
    {
        return db->read([&](Database &database) {
            const std::optional<Row> row =
                database.fetchOne(QStringLiteral("SELECT * FROM file_refs WHERE current_path = ?"), {path});
            EXPECT_TRUE(row) << path.toStdString();
            return row ? FileRefRecord::fromRow(*row) : FileRefRecord();
        });
    }

    bool undo(SessionCoordinator &space) { return QCoro::waitFor(space.history().undoCanvasMutation()); }
    bool redo(SessionCoordinator &space) { return QCoro::waitFor(space.history().redoCanvasMutation()); }

    /// The canvas's rows as the store holds them, for "exactly as before" checks.
    QStringList canvasRows(const QString &sessionId)
    {
        QStringList lines;
        const SessionStore store(db);
        for (const GroupRecord &group : store.groups(sessionId))
            lines.append(QStringLiteral("group %1 %2 %3,%4 %5x%6")
                             .arg(group.id, group.name)
                             .arg(group.x)
                             .arg(group.y)
                             .arg(group.w)
                             .arg(group.h));
        for (const CardRecord &card : store.cards(sessionId))
            lines.append(QStringLiteral("card %1 %2 %3 %4,%5 z%6")
                             .arg(card.id, card.fileRefId, card.groupId.value_or(QStringLiteral("-")))
                             .arg(card.x)
                             .arg(card.y)
                             .arg(card.zOrder));
        lines.sort();
        return lines;
    }

    TempDir dir;
    std::shared_ptr<DatabaseQueue> db = DatabaseManager::makeQueue(dir.filePath(QStringLiteral("db.sqlite")));
    Preferences prefs{dir.filePath(QStringLiteral("prefs.conf"))};
    std::shared_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;

private:
    QByteArray m_previousDataHome;
};

TEST_F(OpenSpaceWorkTest, FilesCopiedIntoAnOpenSpacesFolderAreOfferedAndLeavingItStopsTheWatch)
{
    const QString trip = space(QStringLiteral("trip"), {{QStringLiteral("a.txt"), "a"}});
    const QString other = space(QStringLiteral("other"), {{QStringLiteral("b.txt"), "b"}});
    launch();
    SessionCoordinator &opened = open(trip);
    ASSERT_TRUE(settled());
    // The watcher is installed after a read on a worker.
    EXPECT_TRUE(spinUntil([&] { return opened.watching().watcher() != nullptr; }));

    const QString copied = dir.filePath(QStringLiteral("trip/copied.txt"));
    ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("other/b.txt")), copied));
    EXPECT_TRUE(spinUntil([&] { return opened.watching().pendingNewFilePaths().contains(copied); }));

    // The space left behind watches nothing any more.
    const std::shared_ptr<SessionCoordinator> left = model->coordinator();
    open(other);
    EXPECT_FALSE(left->watching().watcher());
    EXPECT_TRUE(spinUntil([&] { return model->coordinator()->watching().watcher() != nullptr; }));
}

TEST_F(OpenSpaceWorkTest, AFileDeletedWhileTheApplicationWasClosedShowsAsMissingAfterTheRestart)
{
    const QString trip = space(QStringLiteral("trip"), {{QStringLiteral("kept.txt"), "k"}, {QStringLiteral("gone.txt"), "g"}});
    const QString gone = dir.filePath(QStringLiteral("trip/gone.txt"));
    launch();
    open(trip);
    ASSERT_TRUE(settled());
    closeApplication();

    ASSERT_TRUE(QFile::remove(gone));
    launch();
    open(trip);
    EXPECT_TRUE(spinUntil([&] { return refAt(gone).status == FileRefRecord::Status::Missing; }));
    EXPECT_EQ(refAt(dir.filePath(QStringLiteral("trip/kept.txt"))).status, FileRefRecord::Status::Ok);
}

TEST_F(OpenSpaceWorkTest, DuplicatesOfAnOpenedSpaceAreFoundWithoutTheCommandLine)
{
    const QString trip = space(QStringLiteral("trip"), {{QStringLiteral("photo.txt"), "same bytes"},
                                                        {QStringLiteral("photo copy.txt"), "same bytes"},
                                                        {QStringLiteral("notes.txt"), "other"}});
    launch();
    SessionCoordinator &opened = open(trip);
    EXPECT_TRUE(spinUntil([&] { return !opened.publisher().snapshot().relationGroups.isEmpty(); }));
    EXPECT_GE(opened.related().relationScanGeneration(), 1);
}

TEST_F(OpenSpaceWorkTest, UndoAndRedoOfANewFileAndOfARemovedGroupRestoreTheExactCanvas)
{
    const QString trip = space(QStringLiteral("trip"), {{QStringLiteral("a.txt"), "a"}, {QStringLiteral("b.txt"), "b"}});
    launch();
    SessionCoordinator &opened = open(trip);
    ASSERT_TRUE(settled());

    // "新建文件"
    const QStringList beforeFile = canvasRows(trip);
    const std::optional<QString> created = opened.cardEditing().createNewFile(NewFileKind::PlainText, QPointF(600, 400));
    ASSERT_TRUE(created);
    const QStringList withFile = canvasRows(trip);
    ASSERT_EQ(withFile.size(), beforeFile.size() + 1);
    ASSERT_TRUE(undo(opened));
    EXPECT_EQ(canvasRows(trip), beforeFile);
    EXPECT_FALSE(QFile::exists(*created));
    ASSERT_TRUE(redo(opened));
    EXPECT_EQ(canvasRows(trip), withFile);
    EXPECT_TRUE(QFile::exists(*created));

    // Removing a group takes its cards off; undo puts both back exactly, redo takes them off again.
    QSet<QString> cardIds;
    for (const CardRecord &card : SessionStore(db).cards(trip))
        cardIds.insert(card.id);
    const std::optional<QString> group = opened.groupEditing().moveCardsToNewGroup(cardIds, QStringLiteral("行程"), false);
    ASSERT_TRUE(group);
    const QStringList withGroup = canvasRows(trip);
    opened.groupEditing().removeGroup(*group);
    const QStringList removed = canvasRows(trip);
    ASSERT_EQ(removed, QStringList());
    ASSERT_TRUE(undo(opened));
    EXPECT_EQ(canvasRows(trip), withGroup);
    ASSERT_TRUE(redo(opened));
    EXPECT_EQ(canvasRows(trip), removed);
}

TEST_F(OpenSpaceWorkTest, AnAddedFolderLandsClearOfGroupsAndOneUndoTakesItOff)
{
    const QString trip = space(QStringLiteral("trip"), {{QStringLiteral("a.txt"), "a"}, {QStringLiteral("b.txt"), "b"}});
    dir.makeDir(QStringLiteral("more"));
    for (int i = 0; i < 7; ++i)
        dir.writeFile(QStringLiteral("more/m%1.txt").arg(i), "m");
    dir.makeDir(QStringLiteral("more/inner"));
    launch();
    SessionCoordinator &opened = open(trip);
    ASSERT_TRUE(settled());
    // The space's cards gathered into a group where they lie, right under the top-left of the view.
    QSet<QString> cardIds;
    for (const CardRecord &card : SessionStore(db).cards(trip))
        cardIds.insert(card.id);
    const std::optional<QString> existing = opened.groupEditing().moveCardsToNewGroup(cardIds, QStringLiteral("旧"), false);
    ASSERT_TRUE(existing);
    const QStringList before = canvasRows(trip);
    const qsizetype stepsBefore = opened.history().canvasUndoStack().size();

    // The folder is read on a worker; the task ends once its group is placed.
    QCoro::waitFor(opened.addFilesByURLs({QUrl::fromLocalFile(dir.filePath(QStringLiteral("more")))}));
    drainEvents();

    // One group of the folder's seven files, named after it, over nothing else.
    std::optional<GroupRecord> added;
    std::optional<GroupRecord> old;
    for (const GroupRecord &group : SessionStore(db).groups(trip))
        (group.id == *existing ? old : added) = group;
    ASSERT_TRUE(added && old);
    EXPECT_EQ(added->name, QStringLiteral("more"));
    qsizetype members = 0;
    for (const CardRecord &card : SessionStore(db).cards(trip)) {
        if (card.groupId == added->id) {
            ++members;
            EXPECT_TRUE(QRectF(added->x, added->y, added->w, added->h).contains(QPointF(card.x, card.y)));
        }
    }
    EXPECT_EQ(members, 7);
    EXPECT_FALSE(QRectF(added->x, added->y, added->w, added->h).intersects(QRectF(old->x, old->y, old->w, old->h)));
    EXPECT_EQ(opened.history().canvasUndoStack().size(), stepsBefore + 1);

    // Undo takes the folder's cards off with their group; redo brings both back as they stood.
    const QStringList after = canvasRows(trip);
    ASSERT_TRUE(undo(opened));
    EXPECT_EQ(canvasRows(trip).join(u'\n').toStdString(), before.join(u'\n').toStdString());
    ASSERT_TRUE(redo(opened));
    EXPECT_EQ(canvasRows(trip).join(u'\n').toStdString(), after.join(u'\n').toStdString());
}

TEST_F(OpenSpaceWorkTest, AClosedOrganizeHintStaysClosedOnTheNextLaunch)
{
    const QString trip = space(QStringLiteral("trip"), {{QStringLiteral("a.txt"), "a"}});
    const auto hint = [&]() -> CanvasNotice * {
        auto *stack = window->findChild<NoticeStack *>();
        return stack ? stack->card(NoticeSlot::OrganizeHint) : nullptr;
    };
    launch();
    open(trip);
    ASSERT_TRUE(spinUntil([&] { return hint() != nullptr; }));
    ASSERT_NE(hint()->closeButton(), nullptr);
    hint()->closeButton()->click();
    drainEvents();
    EXPECT_EQ(hint(), nullptr);
    closeApplication();

    launch();
    open(trip);
    drainEvents();
    EXPECT_EQ(hint(), nullptr);
}

} // namespace
} // namespace zelvo::test
