// `kitctl space from-folder` into a database that does not exist yet: the database it leaves equals the one written
// into an existing database the durable way, and a process ended at any point before the end leaves no database at
// the path (or, once moved there, a whole one).

#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_child.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <utility>

namespace zelvo {
namespace {

using nlohmann::json;

/// A folder of files of several kinds (an image among them), with entries that get no card beside them.
QString folderOfSeveralKinds(const test::TempDir &home)
{
    const QString folder = home.makeDir(QStringLiteral("trip"));
    for (const char *name : {"notes.txt", "plan.pdf", "b-draft.docx", "a-draft.docx", "song.mp3", ".hidden"})
        home.writeFile(QStringLiteral("trip/") + QLatin1String(name), name);
    home.makeDir(QStringLiteral("trip/inner"));
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    EXPECT_TRUE(image.save(folder + QStringLiteral("/view.png")));
    return folder;
}

/// The command line that makes a space of `folder` in `database`.
QStringList fromFolder(const QString &database, const QString &folder)
{
    return {QStringLiteral("space"), QStringLiteral("from-folder"), QStringLiteral("--db"), database, folder};
}

/// The file's pragmas, schema and every row, as text. Identifiers are made anew by every creation and the times are
/// those of the run: each identifier is written as its order of first appearance, each time as "<time>".
QStringList databaseContents(const QString &path)
{
    static const QRegularExpression identifier(
        QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QStringList lines;
    QHash<QString, int> identifiers;
    const auto queue = DatabaseQueue::open(path, DatabaseQueue::Options{.createIfMissing = false});
    queue->read([&](Database &db) {
        for (const char *pragma : {"journal_mode", "page_size", "user_version", "application_id", "auto_vacuum",
                                   "encoding", "freelist_count", "quick_check"}) {
            lines << QLatin1String(pragma) + QStringLiteral(" = ")
                    + db.fetchScalar(QStringLiteral("PRAGMA ") + QLatin1String(pragma))->toText();
        }
        QList<std::pair<QString, QString>> tables; // each table's name and the query of its rows
        for (const Row &row : db.fetchAll(QStringLiteral("SELECT type, name, tbl_name, ifnull(sql, '') AS sql FROM sqlite_master "
                                                         "ORDER BY type, name"))) {
            lines << row.text(u"type") + u' ' + row.text(u"name") + u' ' + row.text(u"tbl_name") + u' '
                    + row.text(u"sql");
            // Rows in the order they were written; a table without row ids (none that a new space fills) in its key's.
            if (row.text(u"type") == QLatin1String("table") && !row.text(u"name").startsWith(QLatin1String("sqlite_")))
                tables.append({row.text(u"name"),
                               QStringLiteral("SELECT * FROM \"%1\"").arg(row.text(u"name"))
                                   + (row.text(u"sql").contains(QLatin1String("WITHOUT ROWID"), Qt::CaseInsensitive)
                               ? QString()
                                          : QStringLiteral(" ORDER BY rowid"))});
        }
        for (const auto &[table, query] : tables) {
            for (const Row &row : db.fetchAll(query)) {
                QStringList cells;
                for (int column = 0; column < row.columnCount(); ++column) {
                    const QString name = row.columnName(column);
                    const SqlValue &value = row[column];
                    QString cell = value.debugText();
                    if (!value.isNull() && (name.endsWith(QLatin1String("_at")) || name == QLatin1String("ts")))
                        cell = QStringLiteral("<time>");
                    else if (value.textIfText() && identifier.match(*value.textIfText()).hasMatch())
                        cell = QStringLiteral("id#%1").arg(
                            *identifiers.insert(*value.textIfText(),
                                                identifiers.value(*value.textIfText(), int(identifiers.size()))));
                    cells << name + u'=' + cell;
                }
                lines << table + u':' + cells.join(u' ');
            }
        }
    });
    return lines;
}

// The database made aside and moved into place holds what the durable path writes into a database that is there
// already: an empty file (created with the current schema in place), or one `db init` made.
TEST(SpaceFromFolderFile, ANewDatabaseEqualsTheOneWrittenIntoAnExistingFile)
{
    test::TempDir home;
    const QString folder = folderOfSeveralKinds(home);
    const QString fresh = home.filePath(QStringLiteral("fresh.sqlite"));
    test::KitctlChild made(home, fromFolder(fresh, folder));
    ASSERT_EQ(made.finish(), 0) << made.transcript();
    EXPECT_EQ(made.report()["cardCount"], 6) << made.transcript();
    const QStringList expected = databaseContents(fresh);
    ASSERT_TRUE(expected.contains(QStringLiteral("journal_mode = wal")));
    ASSERT_TRUE(expected.contains(QStringLiteral("quick_check = ok")));
    ASSERT_EQ(expected.filter(QRegularExpression(QStringLiteral("^cards:"))).size(), 6) << expected.join(u'\n').toStdString();
    ASSERT_EQ(expected.filter(QRegularExpression(QStringLiteral("^file_refs:"))).size(), 6);

    const struct
    {
        const char *name;
        QStringList prepare;
    } cases[] = {{"an empty file", {}}, {"made by db init", {QStringLiteral("db"), QStringLiteral("init")}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString existing = home.filePath(QLatin1String(c.name) + QStringLiteral(".sqlite"));
        if (c.prepare.isEmpty()) {
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        } else {
            QProcess init;
            init.start(test::kitctlPath(), c.prepare + QStringList{existing});
            ASSERT_TRUE(init.waitForFinished(test::kKitctlChildMillis));
            ASSERT_EQ(init.exitCode(), 0) << init.readAllStandardError().toStdString();
        }
        test::KitctlChild filled(home, fromFolder(existing, folder));
        ASSERT_EQ(filled.finish(), 0) << filled.transcript();
        const QStringList contents = databaseContents(existing);
        EXPECT_EQ(contents, expected) << contents.join(u'\n').toStdString() << "\n---\n"
                                      << expected.join(u'\n').toStdString();
    }
}

// A process ended before its database reached its path leaves nothing there that opens as a database (no file, no
// journal or log beside it), and the same command then makes the space; one ended once it was moved leaves it whole.
TEST(SpaceFromFolderFile, AProcessEndedAtAnyStepLeavesNoHalfDatabaseAtThePath)
{
    const struct
    {
        const char *phase;
        bool databaseAtPath;
    } cases[] = {{"schema written", false}, {"space made", false}, {"log switched", false}, {"synced", false},
                 {"moved", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phase);
        test::TempDir home;
        const QString folder = folderOfSeveralKinds(home);
        const QString database = home.filePath(QStringLiteral("spaces/db.sqlite"));
        home.makeDir(QStringLiteral("spaces"));
        {
            test::KitctlChild child(home, fromFolder(database, folder), QLatin1String(c.phase));
            ASSERT_TRUE(child.waitUntilHeld(QLatin1String(c.phase))) << child.transcript();
            child.kill();
        }
        const QStringList visible = QDir(home.filePath(QStringLiteral("spaces"))).entryList(QDir::Files);
        if (!c.databaseAtPath) {
            EXPECT_TRUE(visible.isEmpty()) << visible.join(u' ').toStdString();
            test::KitctlChild again(home, fromFolder(database, folder));
            ASSERT_EQ(again.finish(), 0) << again.transcript();
        } else {
            EXPECT_EQ(visible, QStringList{QStringLiteral("db.sqlite")});
        }
        const QStringList contents = databaseContents(database);
        EXPECT_TRUE(contents.contains(QStringLiteral("quick_check = ok"))) << contents.join(u'\n').toStdString();
        EXPECT_TRUE(contents.contains(QStringLiteral("journal_mode = wal")));
        const auto queue = DatabaseQueue::open(database);
        EXPECT_EQ(queue->read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM cards"))->toInt64(); }),
                  6);
    }
}

// A file put at the path while the space was being made is left as it is, the command fails saying so, and the
// database it was building is removed.
TEST(SpaceFromFolderFile, AFileThatAppearsAtThePathMeanwhileIsLeftAsItIs)
{
    test::TempDir home;
    const QString folder = folderOfSeveralKinds(home);
    const QString spaces = home.makeDir(QStringLiteral("spaces"));
    const QString database = spaces + QStringLiteral("/db.sqlite");
    test::KitctlChild child(home, fromFolder(database, folder), QStringLiteral("synced"));
    ASSERT_TRUE(child.waitUntilHeld(QStringLiteral("synced"))) << child.transcript();
    home.writeFile(QStringLiteral("spaces/db.sqlite"), "someone else's");
    child.release();
    EXPECT_EQ(child.finish(), 1) << child.transcript();
    EXPECT_EQ(child.errorReport()["error"]["kind"], "databaseExists") << child.transcript();
    QFile file(database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "someone else's");
    EXPECT_EQ(QDir(spaces).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("db.sqlite")});
}

} // namespace
} // namespace zelvo
