// `kitctl agent capture|prepare|link|tasks` on a database file, real files and a stub tool: a draft captured from
// cards, materials written for it, links built, a task page read, and the refusals reported with their case.

#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_stat.h"
#include "kit/fileref/bookmark_ref.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zelvo {
namespace {

using nlohmann::json;

// What one kitctl process left behind. A stream that held no valid JSON shows as a discarded
// value, not as an exception.
struct HandoffRun
{
    int exitCode = -1;
    json out;
    json error;
};

// Builds a fresh database for each test: cards 0 and 1 stand for real files in the group "Trip",
// card 2 for a missing file in no group. The tests reach this data only by passing dbPath and ids
// to a kitctl process.
class AgentHandoffCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbPath = dir.filePath(QStringLiteral("db.sqlite"));
        // A local handle, dropped when SetUp returns and so before a test starts kitctl on the
        // same file.
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            space = test::insertSpace(db, {.name = QStringLiteral("Desk")});
            group = test::insertGroup(db, {.space = space, .name = QStringLiteral("Trip")});
            for (const char *name : {"a.txt", "b.txt"}) {
                const QString path = dir.writeFile(QStringLiteral("files/") + QLatin1String(name), name);
                FileRefRecord ref = test::refRecord({.space = space, .path = path});
                // The inode and the bookmark are read from the file on disk, so the file has to be
                // written before its record is filled in.
                ref.inode = FileStat::at(path).inode;
                ref.bookmarkData = BookmarkRef::create(path).data();
                ref.insert(db);
                refs.append(ref.id);
                // Refs and cards grow together here, so index 0 is a.txt and index 1 is b.txt in
                // both lists. The missing file below adds a card but no entry to refs.
                cards.append(test::insertCard(db, {.space = space, .ref = ref.id, .group = group}));
            }
            FileRefRecord gone = test::refRecord({.space = space, .path = QStringLiteral("/gone/c.txt")});
            gone.status = FileRefRecord::Status::Missing;
            gone.insert(db);
            cards.append(test::insertCard(db, {.space = space, .ref = gone.id}));
        });
    }

    static HandoffRun run(const QStringList &args, const QByteArray &input = {})
    {
        QProcess process;
        process.start(test::kitctlPath(), QStringList{QStringLiteral("agent")} + args);
        EXPECT_TRUE(process.waitForStarted());
        process.write(input);
        // Gives the child the end of its input; a command that reads standard input to the end
        // would otherwise wait until the timeout.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60'000));
        HandoffRun result;
        result.exitCode = process.exitCode();
        // The last argument turns off exceptions: empty or broken output becomes a discarded
        // value, which then fails the comparisons of the test.
        result.out = json::parse(process.readAllStandardOutput().toStdString(), nullptr, false);
        // Log lines may come first; the report is the last line.
        const QList<QByteArray> errorLines = process.readAllStandardError().trimmed().split('\n');
        // Splitting an empty array still yields one empty element, so last() is valid even when
        // nothing was written to standard error.
        result.error = json::parse(errorLines.last().toStdString(), nullptr, false);
        return result;
    }

    HandoffRun capture(const QStringList &selection)
    {
        return run(QStringList{QStringLiteral("capture"), QStringLiteral("--db"), dbPath, QStringLiteral("--space"),
                               space, QStringLiteral("--client"), QStringLiteral("codex")}
                   + selection);
    }

    test::TempDir dir;
    QString dbPath;
    QString space;
    QString group;
    QStringList refs;
    QStringList cards;
};

TEST_F(AgentHandoffCommand, CapturesPreparesAndLinks)
{
    // The cards are named in reverse order, b.txt before a.txt, so that the checks below can tell
    // the order of the selection from the order of insertion.
    const HandoffRun captured = capture({QStringLiteral("--cards"), cards.at(1) + u',' + cards.at(0)});
    ASSERT_EQ(captured.exitCode, 0) << captured.error.dump();
    EXPECT_EQ(captured.out["spaceName"], "Desk");
    // Fatal, because indexing a const JSON array past its end is undefined.
    ASSERT_EQ(captured.out["files"].size(), 2u);
    EXPECT_EQ(captured.out["files"][0]["reference"]["id"], refs.at(1).toStdString());
    EXPECT_EQ(captured.out["groups"][0]["name"], "Trip");

    const QString root = dir.filePath(QStringLiteral("Materials"));
    const HandoffRun prepared =
        run({QStringLiteral("prepare"), QStringLiteral("--target"), QStringLiteral("new"), QStringLiteral("--root"),
             root, QStringLiteral("--prompt"), QStringLiteral("材料清单：%@")},
            QByteArray::fromStdString(captured.out.dump()));
    ASSERT_EQ(prepared.exitCode, 0) << prepared.error.dump();
    const QString manifest = QString::fromStdString(prepared.out["manifest"].get<std::string>());
    EXPECT_TRUE(QFile::exists(manifest));
    // The parent of the reported directory is the root itself, so the materials folder lies
    // directly in it.
    EXPECT_EQ(QFileInfo(QString::fromStdString(prepared.out["directory"].get<std::string>())).path(), root);
    EXPECT_EQ(prepared.out["files"][0], dir.filePath(QStringLiteral("files/b.txt")).toStdString());
    const std::string link = prepared.out["link"].get<std::string>();
    // rfind with position 0 can match only at the start, so this is a prefix test. %E6%9D%90 is
    // the UTF-8 form of 材, the first character of the prompt.
    EXPECT_EQ(link.rfind("codex://new?prompt=%E6%9D%90", 0), 0u) << link;

    // A prompt that makes the link too long: refused, and no folder is left for it.
    const HandoffRun tooLong =
        run({QStringLiteral("prepare"), QStringLiteral("--target"), QStringLiteral("new"), QStringLiteral("--root"),
             root, QStringLiteral("--prompt"), QString(9000, u'p')},
            QByteArray::fromStdString(captured.out.dump()));
    EXPECT_EQ(tooLong.exitCode, 1);
    EXPECT_EQ(tooLong.error, (json{{"error", {{"case", "linkTooLong"}}}}));
    // The one folder is from the successful prepare above; a second would have been left by the
    // refused one.
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    const HandoffRun linked = run({QStringLiteral("link"), QStringLiteral("--client"), QStringLiteral("cowork"),
                                   QStringLiteral("--target"), QStringLiteral("new"), QStringLiteral("--prompt"),
                                   QStringLiteral("p"), QStringLiteral("--manifest"), QStringLiteral("/m/a b.json"),
                                   QStringLiteral("--directory"), QStringLiteral("/m"), QStringLiteral("--file"),
                                   QStringLiteral("/f/1+1.txt")});
    ASSERT_EQ(linked.exitCode, 0) << linked.error.dump();
    // The manifest comes first, then the file, both under the key "file". The space becomes %20
    // and the plus %2B, since a bare plus is read as a space by form decoding. The directory does
    // not appear in this link.
    EXPECT_EQ(linked.out["link"], "claude://cowork/new?file=%2Fm%2Fa%20b.json&file=%2Ff%2F1%2B1.txt");
}

TEST_F(AgentHandoffCommand, RefusalsNameTheirCase)
{
    // Card 2 is the one whose record has the status Missing; the error repeats the path stored in
    // that record.
    const HandoffRun missing = capture({QStringLiteral("--cards"), cards.at(2)});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.error, (json{{"error", {{"case", "unavailableFile"}, {"path", "/gone/c.txt"}}}}));
    const HandoffRun unknown = capture({QStringLiteral("--group"), QStringLiteral("nope")});
    EXPECT_EQ(unknown.error, (json{{"error", {{"case", "invalidSelection"}}}}));
    // The path lies in the test's folder, but no record in the space has it and no file was
    // written there.
    const HandoffRun stray = capture({QStringLiteral("--urls"), dir.filePath(QStringLiteral("elsewhere.txt"))});
    EXPECT_EQ(stray.error, (json{{"error", {{"case", "invalidSelection"}}}}));
    // Two kinds of selection at once give exit code 2, unlike the missing file above, which gives
    // 1.
    const HandoffRun both = capture({QStringLiteral("--group"), group, QStringLiteral("--cards"), cards.at(0)});
    EXPECT_EQ(both.exitCode, 2);

    // The target is a well-formed UUID, and cowork accepts "new" in the test above, so the refusal
    // is about this client taking a task id.
    const HandoffRun cowork = run({QStringLiteral("link"), QStringLiteral("--client"), QStringLiteral("cowork"),
                                   QStringLiteral("--target"), QStringLiteral("ABCDEF01-2345-4678-9ABC-DEF012345678"),
                                   QStringLiteral("--prompt"), QStringLiteral("p"), QStringLiteral("--manifest"),
                                   QStringLiteral("/m"), QStringLiteral("--directory"), QStringLiteral("/d")});
    EXPECT_EQ(cowork.error, (json{{"error", {{"case", "invalidTarget"}}}}));
}

TEST_F(AgentHandoffCommand, ReadsATaskPageFromTheApplicationsTool)
{
    // The stub answers the first line with result 1, reads two more lines, and sends its page only
    // if the third line carries the cursor "p2"; otherwise it exits with 1. The doubled
    // backslashes leave the \n for the shell's printf to expand.
    const QString tool = dir.writeFile(
        QStringLiteral("Codex/Contents/Resources/codex"),
        "#!/bin/sh\nread -r line\nprintf '{\"id\":1,\"result\":{}}\\n'\nread -r line\nread -r line\n"
        "case \"$line\" in *'\"cursor\":\"p2\"'*) ;; *) exit 1 ;; esac\n"
        "printf '{\"id\":2,\"result\":{\"data\":[{\"id\":\"AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE\",\"cwd\":\"/w\","
        "\"path\":\"/p\",\"name\":\"<i>t</i>\"}],\"nextCursor\":\"p3\"}}\\n'\n");
    ::chmod(QFile::encodeName(tool).constData(), 0755);
    const HandoffRun page = run({QStringLiteral("tasks"), QStringLiteral("--app"), dir.filePath(QStringLiteral("Codex")),
                                 QStringLiteral("--cursor"), QStringLiteral("p2")});
    ASSERT_EQ(page.exitCode, 0) << page.error.dump();
    // The id comes back in lower case, "cwd" is renamed to "directory", "path" is dropped, and the
    // markup in the name is kept as plain text.
    EXPECT_EQ(page.out, (json{{"tasks", {{{"id", "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee"}, {"name", "<i>t</i>"},
                                          {"directory", "/w"}}}},
                              {"nextCursor", "p3"}}));

    // Without a cursor the stub exits before sending the page, after having answered the first
    // request, and kitctl reports this as an unavailable list.
    const HandoffRun first = run({QStringLiteral("tasks"), QStringLiteral("--app"), dir.filePath(QStringLiteral("Codex"))});
    EXPECT_EQ(first.error, (json{{"error", {{"case", "taskListUnavailable"}}}}));
}

} // namespace
} // namespace zelvo
