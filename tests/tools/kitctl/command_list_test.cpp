/*
 * Runs kitctl as a process against a temporary database holding one active and one archived space.
 * The fixture migrates and fills the database before each test, and the tests then reach it
 * through the command line alone. They check the command listing and its availability in both
 * spaces, the error objects for a bad space argument, and a played script that carries on after
 * steps with wrong arguments.
 */
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace zelvo {
namespace {

using nlohmann::json;

// Keeps the two streams apart: results are read from stdout, while the refusals tested here put
// their error object on stderr.
struct Ran
{
    int exitCode = -1;
    QByteArray output;
    QByteArray error;
};

// Runs kitctl to its end and returns whatever it printed. Failing to start or exceeding 60 seconds
// fails the test but still returns a result.
Ran runKitctl(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(test::kitctlPath(), args);
    EXPECT_TRUE(process.waitForStarted());
    process.write(input);
    // Signals the end of input, so a command that reads its script from stdin knows it is
    // complete.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60'000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// An active space "S" and an archived one "A".
class CommandList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        auto queue = DatabaseQueue::open(dbPath);
        // Must come before the insert, which needs the tables the migrations create.
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            for (const auto &[id, status] : {std::pair{"S", SessionRecord::Status::Active},
                                             std::pair{"A", SessionRecord::Status::Archived}}) {
                SessionRecord record;
                record.id = QString::fromLatin1(id);
                record.name = QString::fromLatin1(id);
                record.status = status;
                // A fixed UTC time keeps the records independent of the clock and time zone.
                record.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
                record.insert(db);
            }
        });
    }

    // Lists the commands for one space, keyed by id so that tests can look them up regardless of
    // output order. If an id appeared twice, the later entry would replace the earlier one.
    std::map<std::string, json> list(const char *space)
    {
        const Ran ran = runKitctl({"commands", "list", "--db", dbPath, "--space", space});
        EXPECT_EQ(ran.exitCode, 0) << ran.error.toStdString();
        const json listed = json::parse(ran.output.toStdString());
        EXPECT_EQ(listed["space"], space);
        std::map<std::string, json> byId;
        for (const json &command : listed["commands"])
            byId[command["id"].get<std::string>()] = command;
        return byId;
    }

    test::TempDir dir;
    QString dbPath;
};

TEST_F(CommandList, PrintsEachCommandWithItsSchemaAndWhetherItMayRunNow)
{
    const auto fresh = list("S");
    // Stops the test here if the command is absent, before `at` would throw.
    ASSERT_TRUE(fresh.count("moveCards"));
    const json &moveCards = fresh.at("moveCards");
    EXPECT_EQ(moveCards["area"], "cards");
    EXPECT_EQ(moveCards["step"]["recorded"], true);
    EXPECT_EQ(moveCards["arguments"][0], (json{{"name", "cards"}, {"type", "ids"}, {"required", true}}));
    EXPECT_TRUE(moveCards["example"].contains("cards"));
    // In the active space every listed command must be available, with a null reason rather than
    // an empty text.
    for (const auto &[id, command] : fresh) {
        EXPECT_EQ(command["available"], true) << id;
        EXPECT_EQ(command["reason"], nullptr) << id;
    }

    const auto archived = list("A");
    // Archiving hides nothing: the same number of commands is listed, and the blocked ones are
    // marked unavailable.
    EXPECT_EQ(archived.size(), fresh.size());
    for (const char *id : {"moveCards", "createBlock", "setAssociationLabel", "watch", "merge", "requestMoveToDirectory",
                           "requestMoveGroupMembers"}) {
        EXPECT_EQ(archived.at(id)["available"], false) << id;
        EXPECT_TRUE(archived.at(id)["reason"].is_string()) << id;
    }
    // Two different commands give the same reason, so the refusal comes from the space's state and
    // not from the command.
    EXPECT_EQ(archived.at("moveCards")["reason"], archived.at("watch")["reason"]);
    // The edit gate's refusal for an archived space, in the language kitctl runs in.
    const std::set<std::string> archivedRefusal{"已归档空间是只读的，不能改动",
                                                "This space is archived and read-only; nothing can be changed"};
    // Both languages are accepted because `runKitctl` does not pin one, so the text depends on the
    // machine.
    EXPECT_TRUE(archivedRefusal.count(archived.at("moveCards")["reason"].get<std::string>()))
        << archived.at("moveCards")["reason"];
    // Archiving does not block everything: these three, `reactivate` among them, stay available.
    for (const char *id : {"selectionKind", "reactivate", "history"})
        EXPECT_EQ(archived.at(id)["available"], true) << id;
}

TEST_F(CommandList, RefusesAnUnknownOrMissingSpace)
{
    const Ran unknown = runKitctl({"commands", "list", "--db", dbPath, "--space", "nope"});
    EXPECT_NE(unknown.exitCode, 0);
    // Only the last stderr line is parsed, so other output may come before it. Trimming first
    // drops the final newline, which would otherwise leave an empty last piece.
    EXPECT_EQ(json::parse(unknown.error.trimmed().split('\n').last().toStdString())["error"]["kind"],
              "sessionNotFound");
    // Leaving out `--space` is a usage error, a different kind from naming a space that does not
    // exist.
    const Ran missing = runKitctl({"commands", "list", "--db", dbPath});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(json::parse(missing.error.trimmed().split('\n').last().toStdString())["error"]["kind"], "usage");
}

TEST_F(CommandList, APlayedCommandWhoseArgumentsDoNotFitIsReportedAndTheScriptGoesOn)
{
    // The first step omits `group`, the second gives it as null but adds the unknown `into`, and
    // the third is valid.
    const json script = json::array({
        {{"op", "moveCards"}, {"cards", {"c1"}}},
        {{"op", "moveCards"}, {"cards", {"c1"}}, {"group", nullptr}, {"into", "g"}},
        {{"op", "selectionKind"}},
    });
    const Ran ran = runKitctl({"session", "play", "--db", dbPath, "--space", "S"},
                              QByteArray::fromStdString(script.dump()));
    // The run exits with 0 although two steps fail; a step's failure shows only in its own output
    // line.
    ASSERT_EQ(ran.exitCode, 0) << ran.error.toStdString();
    const QList<QByteArray> lines = ran.output.trimmed().split('\n');
    // One line for each step, in script order, so the index tells which step a line answers.
    ASSERT_EQ(lines.size(), 3);
    const json missing = json::parse(lines[0].toStdString());
    EXPECT_EQ(missing["error"]["case"], "invalidArgument");
    EXPECT_EQ(missing["error"]["argument"], "group");
    const json unknown = json::parse(lines[1].toStdString());
    // The complaint is about `into`, not `group`: an explicit null counts as given, unlike the
    // omission in the first step.
    EXPECT_EQ(unknown["error"]["argument"], "into");
    // The last step still gets its normal answer, which shows that the two failures did not end
    // the script.
    EXPECT_EQ(json::parse(lines[2].toStdString())["selection"]["kind"], "none");
}

} // namespace
} // namespace zelvo
