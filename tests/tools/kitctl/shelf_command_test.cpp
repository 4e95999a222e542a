// `kitctl shelf …` on a database file: files and references enqueued, reordered, put back, dequeued and cleared, and
// the refusals reported as errors.

#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// The shelf lives in a database file and each verb is a process of its own, so what one command
// did is visible to the next through that file alone. The helpers build the command line, check
// for success and pick a field out of the reported items.
class ShelfCommand : public ::testing::Test
{
protected:
    // The schema must exist before the store can create the space. The space's id is kept because
    // the tests pass it as the source of shelf items.
    void SetUp() override
    {
        dbPath = dir.filePath(QStringLiteral("db.sqlite"));
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        space = SessionStore(queue).createSession(QStringLiteral("Desk"), {}, start).id;
    }

    /// Runs `kitctl shelf VERB --db FILE ARGS…`.
    test::PlayedScript shelf(const QString &verb, const QStringList &args = {})
    {
        // The script is an empty array: the verb and its arguments make up the whole request.
        return test::playScript(QStringList{QStringLiteral("shelf"), verb, QStringLiteral("--db"), dbPath} + args,
                                json::array());
    }

    /// The single JSON line of a successful run.
    json ok(const test::PlayedScript &run)
    {
        // A function that returns a value cannot use ASSERT_, so a wrong exit code or line count
        // is recorded here and the run goes on. The empty case is tested separately so that
        // lines[0] is not read from an empty vector.
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_EQ(run.lines.size(), 1u);
        return run.lines.empty() ? json() : run.lines[0];
    }

    // Keeps the order of the items, which is what most callers compare. A null or missing value
    // makes get throw, so it fits string fields that are present in each item.
    static std::vector<std::string> field(const json &items, const char *name)
    {
        std::vector<std::string> values;
        for (const json &item : items)
            values.push_back(item[name].get<std::string>());
        return values;
    }

    test::TempDir dir;
    QString dbPath;
    QString space;
    // A fixed time for creating and archiving the space, so the test does not depend on the clock.
    const QDateTime start = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
};

// The steps build on each other: the ids and references taken from the first command feed the
// later ones, and each expectation assumes the shelf as the step before left it.
TEST_F(ShelfCommand, RunsTheQueueAndPutBackOnADatabaseFile)
{
    const QString a = dir.writeFile(QStringLiteral("files/a.txt"), "a");
    const QString b = dir.writeFile(QStringLiteral("files/b.txt"), "b");
    const QString c = dir.writeFile(QStringLiteral("files/c.txt"), "c");

    // The path of a is given twice but gives one item, so four arguments yield three entries in
    // the order of first mention.
    const json files = ok(shelf(QStringLiteral("enqueue"), {a, b, c, a}));
    ASSERT_EQ(files["enqueued"].size(), 3u);
    EXPECT_EQ(field(files["enqueued"], "path"), (std::vector<std::string>{a.toStdString(), b.toStdString(),
                                                                          c.toStdString()}));
    const std::vector<std::string> items = field(files["enqueued"], "id");
    const std::vector<std::string> refs = field(files["enqueued"], "fileRefId");

    // References with a source and a group go on top.
    const json tagged = ok(shelf(QStringLiteral("enqueue"),
                                 {QStringLiteral("--refs"), QStringLiteral("--source"), space, QStringLiteral("--group"),
                                  QStringLiteral("Trip"), QString::fromStdString(refs[2]),
                                  QString::fromStdString(refs[1])}));
    // These references are already on the shelf, and the ids that come back are the ones they had:
    // enqueueing again moves c and b and makes no new items. They are listed in the order given, c
    // before b.
    EXPECT_EQ(field(tagged["enqueued"], "id"), (std::vector<std::string>{items[2], items[1]}));
    EXPECT_EQ(tagged["enqueued"][0]["groupName"], "Trip");
    EXPECT_EQ(tagged["enqueued"][0]["sourceSessionId"], space.toStdString());

    const json reordered = ok(shelf(QStringLiteral("reorder"), {QString::fromStdString(items[0]),
                                                                  QString::fromStdString(items[1]),
                                                                  QString::fromStdString(items[2])}));
    // Brings back the order a, b, c after the step above had put c and b on top.
    EXPECT_EQ(field(reordered["entries"], "id"), items);

    // The answers follow the order of the arguments. Item c was given a source space above and has
    // a destination, while a was enqueued as a plain file without a source and gets null.
    const json destinations = ok(shelf(QStringLiteral("destination"), {QString::fromStdString(items[2]),
                                                                         QString::fromStdString(items[0])}));
    EXPECT_EQ(destinations["destinations"][0]["destination"]["sessionId"], space.toStdString());
    EXPECT_EQ(destinations["destinations"][0]["destination"]["isArchived"], false);
    EXPECT_TRUE(destinations["destinations"][1]["destination"].is_null());

    // The space passed to --expect is the one just reported as the destination of c.
    const json back = ok(shelf(QStringLiteral("put-back"),
                               {QStringLiteral("--expect"), space, QString::fromStdString(items[2])}));
    ASSERT_EQ(back["createdCards"].size(), 1u);
    EXPECT_EQ(back["createdCards"][0]["x"], 76.0);
    EXPECT_EQ(back["createdCards"][0]["y"], 80.0);
    // Putting c back took it off the shelf, leaving a and b.
    EXPECT_EQ(field(ok(shelf(QStringLiteral("list")))["entries"], "id"),
              (std::vector<std::string>{items[0], items[1]}));

    const json dequeued = ok(shelf(QStringLiteral("dequeue"), {QString::fromStdString(items[0])}));
    EXPECT_EQ(field(dequeued["entries"], "id"), std::vector<std::string>{items[1]});
    // Item b stood second behind a; with a gone it is numbered 0, so the remaining entries are
    // renumbered from the start.
    EXPECT_EQ(dequeued["entries"][0]["sortOrder"], 0);

    // An archived space takes nothing back; the item stays.
    SessionStore(DatabaseQueue::open(dbPath)).archive(space, start);
    // Item b still has the space as its source from the enqueue with --source, so archiving that
    // space is what turns this put-back into an error.
    const test::PlayedScript refused = shelf(QStringLiteral("put-back"), {QString::fromStdString(items[1])});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.standardError.contains(QStringLiteral("sessionArchived"))) << refused.standardError.toStdString();
    EXPECT_EQ(ok(shelf(QStringLiteral("list")))["entries"].size(), 1u);

    EXPECT_TRUE(ok(shelf(QStringLiteral("clear")))["entries"].empty());
}

// A refusal must show in the exit code and leave standard output without a report line, so that a
// caller reading the lines cannot take it for a result.
TEST_F(ShelfCommand, RefusesMalformedRequests)
{
    // In order: an unknown item, an unknown reference, --source beside a plain path without
    // --refs, nothing to enqueue, an unknown item to put back, and a verb that does not exist.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QStringLiteral("reorder"), {QStringLiteral("NOT-AN-ITEM")}},
        {QStringLiteral("enqueue"), {QStringLiteral("--refs"), QStringLiteral("NO-SUCH-REF")}},
        {QStringLiteral("enqueue"), {QStringLiteral("--source"), QStringLiteral("S"), QStringLiteral("/x")}},
        {QStringLiteral("enqueue"), {}},
        {QStringLiteral("put-back"), {QStringLiteral("NOT-AN-ITEM")}},
        {QStringLiteral("unknown"), {}},
    };
    for (const auto &[verb, args] : cases) {
        SCOPED_TRACE((verb + QLatin1Char(' ') + args.join(QLatin1Char(' '))).toStdString());
        const test::PlayedScript run = shelf(verb, args);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(run.lines.empty());
    }
}

} // namespace
} // namespace zelvo
