// Files dropped onto the canvas from other applications, with a real coordinator on scratch folders: files in
// ordinary places are referenced where they lie, files in temporary places are copied into the import folder first,
// folders become groups, and failures reach the import error.

#include "kit/database/database.h"
#include "kit/import/external_file_import_policy.h"
#include "kit/import/external_import_localization.h"
#include "kit/database/row.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/held_pool.h"
#include "tests/support/statements_by_thread.h"
#include "kit/coordinator/core/snapshot_publisher.h"

#include <QDir>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QUuid>

#include <stdexcept>

namespace zelvo::test {
namespace {

struct DroppedRef
{
    QString originalPath;
    QString currentPath;
};

class ExternalDropTest : public CoordinatorFixture
{
protected:
    /// A coordinator whose import rule counts only `temporaryPlace` as temporary and copies into `importRoot`.
    std::shared_ptr<SessionCoordinator> openForDrops(std::function<QString()> importDirectory = {})
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        const QString temporary = temporaryPlace.path();
        services.externalImportPolicy = [temporary] {
            return ExternalFileImportPolicy({temporary}, false, QStringLiteral("/nonexistent-home"));
        };
        const QString root = importRoot();
        services.externalImportDirectory = importDirectory ? importDirectory : [root] { return root; };
        return SessionCoordinator::create(queue, sessionId, at(0), services, std::nullopt);
    }

    QString importRoot() const { return ordinaryPlace.filePath(QStringLiteral("Imports")); }

    /// Runs queued work until the imports of the coordinator have ended (a guard against hanging, not a timing).
    static void waitForImports(SessionCoordinator &coordinator)
    {
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        do {
            processEvents();
        } while (coordinator.viewRequests().externalImportCount() > 0 && !deadline.hasExpired());
        ASSERT_EQ(coordinator.viewRequests().externalImportCount(), 0);
        NamedPools::drain();
        processEvents();
    }

    std::vector<DroppedRef> refs()
    {
        return queue->read([&](Database &db) {
            std::vector<DroppedRef> rows;
            for (const Row &row : db.fetchAll("SELECT original_path, current_path FROM file_refs WHERE session_id = ? "
                                              "ORDER BY current_path",
                                              {sessionId}))
                rows.push_back({row.text(u"original_path"), row.text(u"current_path")});
            return rows;
        });
    }

    qint64 scalar(const QString &sql)
    {
        return queue->read([&](Database &db) { return db.fetchOne(sql, {sessionId})->int64(u"n"); });
    }

    static QList<QUrl> urls(const QStringList &paths)
    {
        QList<QUrl> list;
        for (const QString &path : paths)
            list.append(QUrl::fromLocalFile(path));
        return list;
    }

    TempDir ordinaryPlace;
    TempDir temporaryPlace;
};

TEST_F(ExternalDropTest, OpeningASpaceSweepsCopiesThatAKilledImportLeftAndSaysTheyWereNotSaved)
{
    // Laid out as an import killed mid-copy leaves it: the copy still under its in-progress name in its folder.
    const QString killed = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString leftover = ordinaryPlace.writeFile(
        QStringLiteral("Imports/%1/.zelvo-copy-in-progress").arg(killed), QByteArray(1 << 20, 'x'));
    const QString finished = ordinaryPlace.writeFile(
        QStringLiteral("Imports/%1/kept.pdf").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
        "kept");
    const auto coordinator = openForDrops();
    waitForImports(*coordinator);

    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(leftover).path()));
    EXPECT_TRUE(QFileInfo::exists(finished));
    EXPECT_EQ(coordinator->viewRequests().externalImportError(),
              ExternalImportLocalization::text(ExternalImportLocalization::Key::Failed));

    // The next space finds nothing more to say.
    const auto again = openForDrops();
    waitForImports(*again);
    EXPECT_EQ(again->viewRequests().externalImportError(), std::nullopt);
}

TEST_F(ExternalDropTest, OrdinaryFileStaysWhereItLiesAndTemporaryFileIsCopiedIntoTheImportFolder)
{
    const QString ordinary = ordinaryPlace.writeFile(QStringLiteral("Notes/plan.txt"), "plan");
    const QString fleeting = temporaryPlace.writeFile(QStringLiteral("attachment.pdf"), "attachment bytes");
    const auto coordinator = openForDrops();

    ASSERT_TRUE(coordinator->viewRequests().canvasViewDidDropFiles(urls({ordinary, fleeting}), QPointF(300, 200)));
    EXPECT_EQ(coordinator->viewRequests().externalImportCount(), 1); // counted while it runs off the GUI thread
    waitForImports(*coordinator);

    EXPECT_EQ(coordinator->viewRequests().externalImportError(), std::nullopt);
    const std::vector<DroppedRef> rows = refs();
    ASSERT_EQ(rows.size(), 2u);
    // Sorted by path: the copy under ".../Imports/<folder>/" sorts before ".../Notes/".
    const DroppedRef &copy = rows.at(0);
    const DroppedRef &inPlace = rows.at(1);
    EXPECT_EQ(inPlace.currentPath, ordinary);
    EXPECT_EQ(inPlace.originalPath, ordinary);
    EXPECT_EQ(QFileInfo(copy.currentPath).dir().dirName().size(), 36) << qPrintable(copy.currentPath); // a UUID
    EXPECT_EQ(QFileInfo(QFileInfo(copy.currentPath).path()).path(), importRoot());
    EXPECT_EQ(QFileInfo(copy.currentPath).fileName(), QStringLiteral("attachment.pdf"));
    EXPECT_EQ(copy.originalPath, fleeting); // the copy remembers where it came from
    QFile copied(copy.currentPath);
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("attachment bytes"));
    EXPECT_TRUE(QFile::exists(fleeting)); // nothing the user owns is moved

    // Both became loose cards near the drop point.
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM cards WHERE session_id = ? AND group_id IS NULL"), 2);
    EXPECT_EQ(scalar("SELECT MIN(CAST(x AS INTEGER)) AS n FROM cards WHERE session_id = ?"), 300);
    EXPECT_EQ(scalar("SELECT MIN(CAST(y AS INTEGER)) AS n FROM cards WHERE session_id = ?"), 200);
}

// The canvas follows a drop with a snapshot read on a worker; the drop counts as running until it is shown, and a
// space closed before that ends it quietly.
TEST_F(ExternalDropTest, TheCanvasShowsADropFromASnapshotReadOffTheGuiThread)
{
    const QString ordinary = ordinaryPlace.writeFile(QStringLiteral("Notes/plan.txt"), "plan");
    auto coordinator = openForDrops();
    // The read of every card a snapshot makes; placing the cards writes them on the GUI thread still.
    StatementsByThread statements(queue, {QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid")});
    ASSERT_TRUE(coordinator->viewRequests().canvasViewDidDropFiles(urls({ordinary}), QPointF(300, 200)));
    waitForImports(*coordinator);
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
    EXPECT_FALSE(statements.onWorkers().isEmpty());
    ASSERT_EQ(coordinator->publisher().snapshot().cards.size(), 1);

    // The second drop is prepared on a worker held until the space has closed: work still running for the space
    // (a relation pass the first drop set off, a snapshot read) may keep its coordinator a little longer.
    const QString second = ordinaryPlace.writeFile(QStringLiteral("Notes/second.txt"), "second");
    HeldPool preparing(NamedPools::userInitiated());
    ASSERT_TRUE(coordinator->viewRequests().canvasViewDidDropFiles(urls({second}), QPointF(600, 200)));
    const std::weak_ptr<SessionCoordinator> closing = coordinator;
    coordinator.reset();
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    while (!closing.expired() && !deadline.hasExpired())
        processEvents();
    preparing.release();
    EXPECT_TRUE(closing.expired());
    NamedPools::drain();
    processEvents();
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM cards WHERE session_id = ?"), 1); // nothing placed after the close
}

TEST_F(ExternalDropTest, AFileATemporaryFileImageDataAndALinkGiveFourReferences)
{
    const QString ordinary = ordinaryPlace.writeFile(QStringLiteral("Notes/plan.txt"), "plan");
    const QString fleeting = temporaryPlace.writeFile(QStringLiteral("attachment.pdf"), "attachment bytes");
    const auto coordinator = openForDrops();

    // Image data is taken only from a drop without links, so the image comes second.
    QMimeData links;
    links.setData(QStringLiteral("text/uri-list"), (QUrl::fromLocalFile(ordinary).toString() + "\r\n"
                                                    + QUrl::fromLocalFile(fleeting).toString()
                                                    + "\r\nhttps://example.com/page\r\n")
                                                       .toUtf8());
    ASSERT_TRUE(coordinator->viewRequests().canvasViewDidDropExternalPasteboard(links, QPointF(0, 0)));
    waitForImports(*coordinator);
    QMimeData image;
    image.setData(QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n....", 12));
    ASSERT_TRUE(coordinator->viewRequests().canvasViewDidDropExternalPasteboard(image, QPointF(600, 0)));
    waitForImports(*coordinator);

    EXPECT_EQ(coordinator->viewRequests().externalImportError(), std::nullopt);
    const std::vector<DroppedRef> rows = refs();
    ASSERT_EQ(rows.size(), 4u);
    QStringList copiedSuffixes;
    for (const DroppedRef &row : rows) {
        if (row.currentPath == ordinary)
            continue;
        // "<import root>/<UUID>/<name>"
        EXPECT_EQ(QFileInfo(QFileInfo(row.currentPath).path()).path(), importRoot()) << qPrintable(row.currentPath);
        EXPECT_EQ(QFileInfo(row.currentPath).dir().dirName().size(), 36) << qPrintable(row.currentPath);
        copiedSuffixes.append(QFileInfo(row.currentPath).suffix());
    }
    copiedSuffixes.sort();
    EXPECT_EQ(copiedSuffixes, (QStringList{"pdf", "png", "webloc"}));
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM cards WHERE session_id = ?"), 4);
}

TEST_F(ExternalDropTest, AFolderOf25FilesBecomesACollapsedGroup)
{
    for (const int count : {24, 25}) {
        SCOPED_TRACE(count);
        const QString folder = QStringLiteral("Batch%1").arg(count);
        for (int i = 0; i < count; ++i)
            ordinaryPlace.writeFile(QStringLiteral("%1/f%2.txt").arg(folder).arg(i), "x");
        const auto coordinator = openForDrops();
        ASSERT_TRUE(coordinator->viewRequests().canvasViewDidDropFiles(urls({ordinaryPlace.filePath(folder)}),
                                                                       QPointF(0, 0)));
        waitForImports(*coordinator);
        EXPECT_EQ(queue->read([&](Database &db) {
            return db.fetchOne("SELECT collapsed AS n FROM groups WHERE session_id = ? AND name = ?",
                               {sessionId, folder})
                ->int64(u"n");
        }),
                  count >= 25 ? 1 : 0);
    }
}

TEST_F(ExternalDropTest, FoldersOfADropAreGroupedOnSnapshotsReadOffTheGuiThread)
{
    const QString loose = ordinaryPlace.writeFile(QStringLiteral("Notes/plan.txt"), "plan");
    ordinaryPlace.writeFile(QStringLiteral("Trip/a.jpg"), "a");
    ordinaryPlace.writeFile(QStringLiteral("Trip/b.jpg"), "b");
    ordinaryPlace.writeFile(QStringLiteral("Work/c.txt"), "c");
    auto coordinator = openForDrops();
    StatementsByThread statements(queue, {QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid")});
    ASSERT_TRUE(coordinator->viewRequests().canvasViewDidDropFiles(
        urls({loose, ordinaryPlace.filePath("Trip"), ordinaryPlace.filePath("Work")}), QPointF(40, 40)));
    waitForImports(*coordinator);
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();

    // As before: each folder a group of its files, the file loose, and the canvas shows all of it.
    EXPECT_EQ(coordinator->viewRequests().externalImportError(), std::nullopt);
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM groups WHERE session_id = ? AND name IN ('Trip', 'Work')"), 2);
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM cards c JOIN groups g ON g.id = c.group_id WHERE c.session_id = ?"), 3);
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM cards WHERE session_id = ? AND group_id IS NULL"), 1);
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 4);
    EXPECT_EQ(coordinator->publisher().snapshot().groups.size(), 2);
}

TEST_F(ExternalDropTest, DroppedFolderBecomesAGroupOfItsTopLevelFiles)
{
    ordinaryPlace.writeFile(QStringLiteral("Trip/a.jpg"), "a");
    ordinaryPlace.writeFile(QStringLiteral("Trip/b.jpg"), "b");
    ordinaryPlace.writeFile(QStringLiteral("Trip/.hidden"), "h");
    ordinaryPlace.writeFile(QStringLiteral("Trip/Nested/c.jpg"), "c");
    const auto coordinator = openForDrops();

    ASSERT_TRUE(coordinator->viewRequests().canvasViewDidDropFiles(urls({ordinaryPlace.filePath("Trip")}),
                                                                   QPointF(40, 40)));
    waitForImports(*coordinator);

    EXPECT_EQ(coordinator->viewRequests().externalImportError(), std::nullopt);
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM file_refs WHERE session_id = ?"), 2); // hidden and nested left out
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM groups WHERE session_id = ? AND name = 'Trip'"), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM cards c JOIN groups g ON g.id = c.group_id WHERE c.session_id = ?"), 2);
}

TEST_F(ExternalDropTest, FoldersFromTheDockComeInOneAfterAnotherNotOnTopOfEachOther)
{
    // Folders dropped together on the tool dock all came in at one canvas point, each group hiding the one before.
    ordinaryPlace.writeFile(QStringLiteral("First/a.txt"), "a");
    ordinaryPlace.writeFile(QStringLiteral("Second/b.txt"), "b");
    temporaryPlace.writeFile(QStringLiteral("Third/c.txt"), "c"); // copied first, placed the same way
    const auto coordinator = openForDrops();

    ASSERT_TRUE(coordinator->viewRequests().ingestFoldersFromDock(
        urls({ordinaryPlace.filePath("First"), ordinaryPlace.filePath("Second"), temporaryPlace.filePath("Third")}),
        QPointF(200, 120)));
    waitForImports(*coordinator);
    ASSERT_EQ(coordinator->viewRequests().externalImportError(), std::nullopt);

    const auto cornerOf = [&](const char *group) {
        return queue->read([&](Database &db) {
            const std::optional<Row> row = db.fetchOne(
                "SELECT MIN(c.x) AS x, MIN(c.y) AS y FROM cards c JOIN groups g ON g.id = c.group_id "
                "WHERE c.session_id = ? AND g.name = ?",
                {sessionId, QString::fromLatin1(group)});
            return QPointF(row->real(u"x"), row->real(u"y"));
        });
    };
    const QPointF first = cornerOf("First");
    EXPECT_EQ(cornerOf("Second") - first, QPointF(81, 81));
    EXPECT_EQ(cornerOf("Third") - first, QPointF(162, 162));

    // Nothing to take: no local file among the URLs.
    EXPECT_FALSE(coordinator->viewRequests().ingestFoldersFromDock({}, QPointF(0, 0)));
    EXPECT_FALSE(coordinator->viewRequests().ingestFoldersFromDock({QUrl(QStringLiteral("https://example.invalid/x"))},
                                                                  QPointF(0, 0)));
}

TEST_F(ExternalDropTest, RefusedDropsLeaveNothingBehind)
{
    const QString failed = ExternalImportLocalization::text(ExternalImportLocalization::Key::Failed);
    struct Case
    {
        const char *name;
        bool archived;
        bool brokenImportFolder;
        bool fromTemporaryPlace;
        bool accepted;
        std::optional<QString> error;
    };
    const Case cases[] = {
        // The import folder is only asked for when something must be copied.
        {"broken folder, ordinary file", false, true, false, true, std::nullopt},
        {"broken folder, temporary file", false, true, true, false, failed},
        {"archived space", true, false, true, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM cards");
        execute("DELETE FROM file_refs");
        execute("UPDATE sessions SET status = 'active'");
        const QString file = (c.fromTemporaryPlace ? temporaryPlace : ordinaryPlace)
                                 .writeFile(QStringLiteral("dropped-%1.txt").arg(c.name), "x");
        const auto coordinator = c.brokenImportFolder
                                     ? openForDrops([]() -> QString { throw std::runtime_error("folder vanished"); })
                                     : openForDrops();
        if (c.archived)
            coordinator->watching().archiveCurrentSession();

        EXPECT_EQ(coordinator->viewRequests().canvasViewDidDropFiles(urls({file}), QPointF(0, 0)), c.accepted);
        waitForImports(*coordinator);

        EXPECT_EQ(coordinator->viewRequests().externalImportError(), c.error);
        EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM cards WHERE session_id = ?"), c.accepted ? 1 : 0);
        EXPECT_FALSE(QFileInfo::exists(importRoot())); // nothing was copied
    }
}

TEST_F(ExternalDropTest, SpaceArchivedWhileCopyingDiscardsTheCopies)
{
    const QString fleeting = temporaryPlace.writeFile(QStringLiteral("scan.pdf"), "scan");
    const auto coordinator = openForDrops();

    ASSERT_TRUE(coordinator->viewRequests().canvasViewDidDropFiles(urls({fleeting}), QPointF(0, 0)));
    coordinator->watching().archiveCurrentSession(); // before the copied files come back to the GUI thread
    waitForImports(*coordinator);

    EXPECT_EQ(coordinator->viewRequests().externalImportError(),
              ExternalImportLocalization::text(ExternalImportLocalization::Key::Failed));
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM file_refs WHERE session_id = ?"), 0);
    EXPECT_TRUE(QDir(importRoot()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFile::exists(fleeting));
}

TEST_F(ExternalDropTest, AnImportFolderInATemporaryPlaceIsReportedInWordsNotByItsCode)
{
    // A file that must be copied, and an import folder that is itself temporary: the copy is refused, and the text
    // the person reads is the failure's description, never its case name or the folder's path.
    const QString fleeting = temporaryPlace.writeFile(QStringLiteral("from-mail.pdf"), "attachment");
    const QString temporaryImports = temporaryPlace.filePath(QStringLiteral("Zelvo Imports"));
    const auto coordinator = openForDrops([temporaryImports] { return temporaryImports; });

    ASSERT_TRUE(coordinator->viewRequests().canvasViewDidDropFiles(urls({fleeting}), QPointF(0, 0)));
    waitForImports(*coordinator);

    using Text = ExternalImportLocalization::Key;
    EXPECT_EQ(coordinator->viewRequests().externalImportError(),
              ExternalImportLocalization::text(Text::Failed) + u' '
                  + ExternalImportLocalization::text(Text::TemporaryDestination));
    EXPECT_EQ(scalar("SELECT COUNT(*) AS n FROM file_refs WHERE session_id = ?"), 0);
    EXPECT_FALSE(QFileInfo::exists(temporaryImports));
}

TEST_F(ExternalDropTest, UnreadableDropSetsTheImportError)
{
    const auto coordinator = openForDrops();
    QMimeData data;
    data.setUrls({QUrl(QStringLiteral("ftp://example.invalid/file"))});

    EXPECT_FALSE(coordinator->viewRequests().canvasViewDidDropExternalPasteboard(data, QPointF(0, 0)));
    EXPECT_EQ(coordinator->viewRequests().externalImportError(),
              ExternalImportLocalization::text(ExternalImportLocalization::Key::Failed));
    EXPECT_EQ(coordinator->viewRequests().externalImportCount(), 0);
}

} // namespace
} // namespace zelvo::test
