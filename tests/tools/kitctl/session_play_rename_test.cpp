// Renaming through `kitctl session play` on a temporary folder: the manual rename's re-check follows a file moved
// meanwhile, and an input closed during it leaves nothing behind; a template rename onto a taken name is accepted as
// one plan; an AI rename without a model says so.

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/row.h"
#include "kit/fileref/file_ref_store.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDir>
#include <QFile>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// Each test gets a fresh database with one space S over the folder "files", where card CA shows
// a.txt and card CB shows b.txt. The player works from the database file, so what a test prepares
// has to be on disk before it calls play, and a second play would start a new session.
class SessionPlayRename : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        const QString folder = dir.makeDir("files");
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("S"), .name = QStringLiteral("Space"), .sourcePaths = {folder}});
        });
        // Real references (with the file's identity), so that a refresh finds a moved file by its inode.
        FileRefStore store(queue, QStringLiteral("S"));
        // Answers every lookup with no volume UUID, so the references do not depend on the disk
        // that holds the temporary folder.
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        // One reference is made per round, which keeps refs in step with the names: refs[0] is
        // a.txt and refs[1] is b.txt.
        for (const QString name : {"a.txt", "b.txt"}) {
            const QString path = dir.writeFile("files/" + name, name.toUtf8());
            const QString ref =
                store.reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesOnly).at(0).id;
            refs.append(ref);
            queue->write([&](Database &db) {
                // The id is C and the capital first letter, so a.txt gives CA.
                test::insertCard(db, {.id = "C" + name.left(1).toUpper(),
                                      .space = QStringLiteral("S"),
                                      .ref = ref});
            });
        }
    }

    // Plays the script on space S and returns the answers, one per operation. The exit code is
    // only expected, because a gtest ASSERT cannot stand in a function that returns a value; the
    // tests therefore assert the number of lines before they index them.
    std::vector<json> play(const json &script)
    {
        const test::PlayedScript played = test::playScript(
            {QStringLiteral("session"), QStringLiteral("play"), QStringLiteral("--db"), dbPath, QStringLiteral("--space"),
             QStringLiteral("S")},
            script);
        EXPECT_EQ(played.exitCode, 0) << played.standardError.toStdString();
        return played.lines;
    }

    test::TempDir dir;
    QString dbPath;
    QStringList refs;
};

TEST_F(SessionPlayRename, AFileMovedMeanwhileIsProposedUnderItsNewPlace)
{
    // Moved before the session starts, so the stored path still says files/a.txt and the re-check
    // has to find the file under another name.
    ASSERT_TRUE(QFile::rename(dir.filePath("files/a.txt"), dir.filePath("files/moved.txt")));
    // The first wait lets the re-check end without asking for time to advance, the second moves on
    // by 160 ms. A renameState after each shows the proposal before and after its final name is
    // worked out.
    const std::vector<json> lines = play(json::array({
        {{"op", "requestManualRename"}, {"card", "CA"}},
        {{"op", "runManualRename"}, {"card", "CA"}, {"name", " 报告/终 "}},
        {{"op", "wait"}},
        {{"op", "renameState"}},
        {{"op", "wait"}, {"advanceMs", 160}},
        {{"op", "renameState"}},
    }));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1]["isRenameRecheckInFlight"], true) << lines[1].dump();
    const json &proposed = lines[3];
    EXPECT_EQ(proposed["renameInput"], nullptr);
    EXPECT_EQ(proposed["renameError"], nullptr);
    // The typed name is trimmed and its slash replaced, so " 报告/终 " becomes 报告_终. The entry has no
    // extension yet; the resolved name below carries .txt.
    EXPECT_EQ(proposed["renameProposal"],
              json({{"entries", json::array({{{"fileRefId", refs[0].toStdString()}, {"newName", "报告_终"}}})}}));
    EXPECT_EQ(proposed["renameResolved"], json::object()) << "resolved only once the debounce elapsed";
    EXPECT_EQ(proposed["fsPlanGateRejection"], "有动作正在进行：先完成或撤销它") << "the proposal holds the space";
    EXPECT_EQ(lines[5]["renameResolved"],
              json({{refs[0].toStdString(),
                     {{"outcome", "willLand"}, {"finalName", "报告_终.txt"}, {"avoidedCollision", false}}}}))
        << lines[5].dump();
    EXPECT_TRUE(QFile::exists(dir.filePath("files/moved.txt"))) << "nothing on disk changes before acceptance";
}

TEST_F(SessionPlayRename, AnInputClosedDuringTheRecheckLeavesNoProposalAndNoError)
{
    // The cancel follows the run with no wait between them. The 1000 ms after it are far more than
    // the 160 ms that let a proposal resolve in the other tests, so a late result would show in
    // the last state.
    const std::vector<json> lines = play(json::array({
        {{"op", "requestManualRename"}, {"card", "CB"}},
        {{"op", "runManualRename"}, {"card", "CB"}, {"name", "c"}},
        {{"op", "cancelRenameInput"}},
        {{"op", "wait"}, {"advanceMs", 1000}},
        {{"op", "renameState"}},
    }));
    ASSERT_EQ(lines.size(), 5u);
    const json &state = lines[4];
    EXPECT_EQ(state["renameProposal"], nullptr) << state.dump();
    EXPECT_EQ(state["renameError"], nullptr);
    EXPECT_EQ(state["renameInput"], nullptr);
    EXPECT_EQ(state["renameTask"], false);
    EXPECT_EQ(state["renameGeneration"], 2);
    // Without a proposal nothing holds the space, so the gate gives no reason here.
    EXPECT_EQ(state["fsPlanGateRejection"], nullptr);
}

TEST_F(SessionPlayRename, ATemplateRenameOntoATakenNameIsAcceptedAsOnePlan)
{
    // The name is taken by a file on disk for which the test makes no reference or card.
    dir.writeFile("files/b_1.txt", "taken");
    const std::vector<json> lines = play(json::array({
        {{"op", "renameItems"}, {"cards", json::array({"CB"})}},
        {{"op", "requestTemplateRename"}, {"cards", json::array({"CB"})}},
        {{"op", "runTemplateRename"}, {"template", "{name}_{n}"}, {"cards", json::array({"CB"})}},
        {{"op", "wait"}},
        {{"op", "wait"}, {"advanceMs", 160}},
        {{"op", "renameState"}},
        {{"op", "acceptRenameProposal"}},
        {{"op", "renameState"}},
    }));
    ASSERT_EQ(lines.size(), 8u);
    // The modification time differs from run to run, so it is copied from the answer itself; every
    // other field is compared with a fixed value.
    EXPECT_EQ(lines[0]["items"], json::parse(R"([{"fileRefId":")" + refs[1].toStdString()
                                             + R"(","currentName":"b.txt","baseName":"b","ext":"txt","mtime":)"
                                             + lines[0]["items"][0]["mtime"].dump()
                                             + R"(,"type":"doc","topic":null,"purpose":null,"summary":null}])"));
    const json &proposed = lines[5];
    EXPECT_EQ(proposed["renameInput"], nullptr) << proposed.dump();
    // The template gives b and the number 1, so b_1. The entry keeps this wanted name although it
    // is taken; only renameResolved tells of the free one, "b_1 2.txt".
    EXPECT_EQ(proposed["renameProposalJson"]["entries"],
              json::parse(R"([{"fileRefId":")" + refs[1].toStdString() + R"(","oldName":"b.txt","newName":"b_1.txt"}])"));
    EXPECT_EQ(proposed["renameResolved"],
              json({{refs[1].toStdString(),
                     {{"outcome", "willLand"}, {"finalName", "b_1 2.txt"}, {"avoidedCollision", true}}}}));

    const json &accepted = lines[6];
    EXPECT_EQ(accepted["report"]["done"], 1) << accepted.dump();
    EXPECT_EQ(accepted["report"]["finalStatus"], "applied");
    EXPECT_EQ(lines[7]["renameProposal"], nullptr);
    EXPECT_EQ(lines[7]["renameApplyInFlight"], false);
    // Sorted by name, "b_1 2.txt" comes before "b_1.txt" because a space sorts before a dot. b.txt
    // is gone and the file that held the name is still there.
    EXPECT_EQ(QDir(dir.filePath("files")).entryList(QDir::Files, QDir::Name),
              (QStringList{"a.txt", "b_1 2.txt", "b_1.txt"}));
    auto queue = DatabaseQueue::open(dbPath);
    EXPECT_EQ(queue->read([](Database &db) { return db.fetchScalar("SELECT COUNT(*) FROM plans", {})->toInt64(); }), 1);
}

TEST_F(SessionPlayRename, AnAIRenameWithoutAModelSaysSoAndAProposalChangingNothingRunsNothing)
{
    // The template {name} yields the names the files already have, so the accept that follows has
    // nothing to carry out.
    const std::vector<json> lines = play(json::array({
        {{"op", "runSmartRename"}},
        {{"op", "wait"}},
        {{"op", "renameState"}},
        {{"op", "dismissRenameError"}},
        {{"op", "runTemplateRename"}, {"template", "{name}"}},
        {{"op", "wait"}},
        {{"op", "acceptRenameProposal"}},
        {{"op", "cancelRenameProposal"}},
    }));
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[2]["renameError"], "AI 重命名未配置（请在设置中选择模型）") << lines[2].dump();
    EXPECT_EQ(lines[2]["renameProgress"], false);
    EXPECT_EQ(lines[6]["report"], nullptr) << lines[6].dump();
    EXPECT_EQ(lines[6]["renameProposal"], nullptr);
    // Compared with the line before rather than with a fixed number: a cancel moves the generation
    // on by one even when no proposal is left to drop.
    EXPECT_EQ(lines[7]["renameGeneration"], lines[6]["renameGeneration"].get<int>() + 1);
}

} // namespace
} // namespace zelvo
