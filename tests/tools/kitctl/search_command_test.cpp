// `kitctl search` run as a process: the sections of the other spaces with their hits, and the engine's counters.

#include "tests/tools/kitctl/kitctl_path.h"

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

// Result of one finished run. The status starts at -1, so a value that was never filled in cannot
// pass for the exit code 0 of a successful run.
struct SearchRun
{
    int status = -1;
    json out;
    QString error;
};

// Waits up to 60 seconds for the process to end, then collects everything it printed. Check the
// status before reading `out`, which holds JSON only if the run printed some.
SearchRun runSearch(const QStringList &args)
{
    QProcess process;
    process.start(test::kitctlPath(), QStringList{QStringLiteral("search")} + args);
    EXPECT_TRUE(process.waitForFinished(60000));
    // The `false` turns off parse exceptions: output that is not JSON gives a discarded value, so
    // a run that is meant to fail can still be judged by its status.
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(SearchCommand, PrintsTheOtherSpacesSectionsHitsAndCounters)
{
    const test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    {
        // The inner block drops this reference to the queue before kitctl opens the same database
        // file.
        const std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::open(path);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([](Database &db) {
            for (const char *space : {"A", "B", "OPEN"}) {
                test::insertSpace(db, {.id = QString::fromLatin1(space), .name = QString::fromLatin1(space)});
            }
            db.execute("INSERT INTO session_list_order (session_id, position) VALUES ('A', 0), ('B', 1), ('OPEN', 2)");
            // Adds one file owned by the first space listed, which must exist, and one card per
            // space, with ids such as "F1-A" and "F1-B".
            const auto file = [&](const char *id, const char *filePath, QStringList spaces) {
                const QString ref = QString::fromLatin1(id);
                test::insertRef(db, {.id = ref,
                                     .space = spaces.front(),
                                     .path = QString::fromUtf8(filePath),
                                     .type = FileType::Image});
                for (const QString &space : spaces)
                    test::insertCard(db, {.id = QStringLiteral("%1-%2").arg(ref, space), .space = space, .ref = ref});
            };
            // The query CAFE matches F1 only through its folder, across case and accent, while F2
            // matches by name. F3 matches by name too, but also has a card in the excluded space
            // OPEN, so the expected count is 2, not 3.
            file("F1", "/p/Café Photos/beach.png", {"A", "B"});
            file("F2", "/p/misc/cafe.png", {"B"});
            file("F3", "/p/misc/cafe open.png", {"B", "OPEN"});
        });
    }

    const SearchRun run = runSearch({"--db", path, "--exclude", "OPEN", "CAFE"});
    ASSERT_EQ(run.status, 0) << run.error.toStdString();
    EXPECT_EQ(run.out["count"], 2);
    EXPECT_EQ(run.out["counters"], json::parse(R"({"indexBuildCount": 1, "evaluationCount": 1})"));
    ASSERT_EQ(run.out["sections"].size(), 2u);
    EXPECT_EQ(run.out["sections"][0]["space"],
              json::parse(R"({"id": "A", "name": "A", "color": null, "isArchived": false})"));
    EXPECT_EQ(run.out["sections"][0]["hits"][0],
              json::parse(R"({"id": "F1", "name": "beach.png", "directory": "Café Photos", "fileType": "image",
                              "isDirectory": false, "otherSpaces": ["B"],
                              "match": {"field": "directory", "text": "Café Photos"}})"));
    EXPECT_EQ(run.out["sections"][1]["hits"][0]["id"], "F2");

    // A blank query succeeds with no hits and without building the index, unlike a missing query,
    // which must fail.
    const SearchRun blank = runSearch({"--db", path, " "});
    ASSERT_EQ(blank.status, 0) << blank.error.toStdString();
    EXPECT_EQ(blank.out["count"], 0);
    EXPECT_EQ(blank.out["counters"]["indexBuildCount"], 0);

    EXPECT_NE(runSearch({"--db", path}).status, 0) << "a query is required";
}

} // namespace
} // namespace zelvo
