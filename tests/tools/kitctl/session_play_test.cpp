/*
 * Drives `kitctl session play` with JSON scripts against a temporary database and checks three
 * things: the answers, the files on disk and the stored rows. A test first seeds the database,
 * then plays a script, whose answers come back one line per operation and in order, so that out[i]
 * belongs to script[i]. An operation that is refused answers with an error on its own line and
 * leaves the exit code at 0; only a bad invocation or an unusable script makes the whole run fail.
 * Selection and dock state live within one run, while shelf items, plans and group fields are read
 * back from the database by later runs.
 */
#include "kit/apply/apply_engine.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/database/session_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/planner/plan_builder.h"
#include "kit/store/session_store.h"
#include "tests/support/json_nesting_cases.h"
#include "tests/support/space_builder.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/off_gui_thread.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

using Played = test::PlayedScript;

// Returns the outcome unchecked. Callers assert the exit code and then the number of lines before
// they index them, since a run that stopped early would otherwise be read past its end.
Played play(const QStringList &args, const json &script)
{
    return test::playScript(args, script);
}

// One space "S" with a flow block F holding two cards, a loose card, and two other spaces named alike.
class SessionPlay : public ::testing::Test
{
protected:
    // Cards and references are numbered alike: c1 shows R1, c2 shows R2 and the loose card shows
    // R3, each with its file at files/R1.txt and so on. The tests rely on this pairing when they
    // expect R3.txt to move after acting on the loose card.
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        // A fixed time in UTC, so that nothing in the seeded rows depends on the clock or the time
        // zone of the machine.
        const QDateTime created(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        queue->write([&](Database &db) {
            auto space = [&](const char *id, const char *name, SessionRecord::Status status) {
                test::insertSpace(db, {.id = QString::fromLatin1(id),
                                       .name = QString::fromLatin1(name),
                                       .status = status,
                                       .createdAt = created});
            };
            // S is the space the tests play in. T is the one active space besides it, and A is
            // archived, so the transfer destinations of S come down to T alone.
            space("S", "Open", SessionRecord::Status::Active);
            space("T", "Other", SessionRecord::Status::Active);
            space("A", "Gone", SessionRecord::Status::Archived);
            BlockConfig config;
            // A flow block with a single stage; the cards below are put into the block without
            // naming a stage.
            config.stages.append(BlockConfig::Stage{QStringLiteral("s1"), QStringLiteral("One"), std::nullopt, std::nullopt});
            test::insertGroup(db, {.id = QStringLiteral("F"),
                                   .space = QStringLiteral("S"),
                                   .name = QStringLiteral("Flow"),
                                   .kind = GroupRecord::Kind::Flow,
                                   .frame = QRectF(0, 0, 600, 400),
                                   .blockConfig = config});
            int n = 0;
            for (const char *id : {"c1", "c2", "loose"}) {
                // The counter goes up before it is used, so the first reference is R1 and not R0.
                const QString ref = QStringLiteral("R%1").arg(++n);
                const QString path = dir.writeFile(QStringLiteral("files/%1.txt").arg(ref));
                test::insertRef(db, {.id = ref, .space = QStringLiteral("S"), .path = path});
                const QString card = QString::fromLatin1(id);
                // Only the loose card is left without a group; c1 and c2 belong to F.
                test::insertCard(db, {.id = card,
                                      .space = QStringLiteral("S"),
                                      .ref = ref,
                                      .group = card != QLatin1String("loose") ? std::optional(QStringLiteral("F"))
                                                                              : std::nullopt});
            }
        });
    }

    test::TempDir dir;
    QString dbPath;
};

TEST_F(SessionPlay, AnswersTheSelectionScopeOfAnAIRequest)
{
    // The selection made by the first operation holds for the later ones, except where an
    // operation names cards of its own.
    const json script = json::array({
        {{"op", "select"}, {"cards", {"c1", "loose"}}},
        {{"op", "selectedFileRefIds"}},
        {{"op", "selectedFileRefIds"}, {"cards", {"c2", "nope"}}},
        {{"op", "selectedBlock"}},
        {{"op", "selectedBlock"}, {"cards", {"c2"}}},
        {{"op", "state"}},
    });
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    const auto &out = played.lines;
    // The answer gives the references behind the selected cards, R1 for c1 and R3 for the loose
    // card, not the card ids.
    EXPECT_EQ(out[1]["fileRefIds"], (json{"R1", "R3"}));
    // The unknown card "nope" is left out without an error, so of c2 and nope only R2 remains.
    EXPECT_EQ(out[2]["fileRefIds"], (json{"R2"})) << "cards given stand for the selection";
    // c1 lies in F and the other selected card in no block, so there is no common block to name.
    // Asked about c2 alone, the next line gives F.
    EXPECT_EQ(out[3]["blockId"], nullptr);
    EXPECT_EQ(out[4]["blockId"], "F");
    // The key is checked before its value: looking up an absent key in a const json is not
    // allowed, and a null value has to be told from a field that is not there.
    EXPECT_TRUE(out[5]["state"].contains("nlBlockTargetFlight"));
    EXPECT_EQ(out[5]["state"]["nlBlockTargetFlight"], nullptr);
}

TEST_F(SessionPlay, RunsEachOperationAndGoesOnAfterARefusal)
{
    const QString newFile = dir.filePath("files/new.txt");
    // The order matters in two places. The second newEmptyFile must follow the first, because it
    // is refused only once the file exists, and wait, state and snapshot come after both refusals
    // to show that the script goes on.
    const json script = json::array({
        {{"op", "select"}, {"cards", {"c1", "c2"}}},
        {{"op", "selectedBlock"}},
        {{"op", "select"}, {"cards", {"c1", "loose"}}},
        {{"op", "selectedBlock"}},
        {{"op", "orderChangeAvailability"}},
        {{"op", "transferDestinations"}},
        {{"op", "newEmptyFile"}, {"path", newFile.toStdString()}},
        {{"op", "newEmptyFile"}, {"path", newFile.toStdString()}},
        {{"op", "noSuchOperation"}},
        {{"op", "wait"}},
        {{"op", "state"}},
        {{"op", "snapshot"}},
    });
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    const auto &out = played.lines;

    EXPECT_EQ(out[0]["op"], "select");
    // nlohmann turns a braced list made up of pairs that begin with a string into an object, and
    // any other list into an array. So this is an object whose cardIds is the array c1, c2.
    EXPECT_EQ(out[0]["selection"], (json{{"kind", "multiCard"}, {"cardIds", {"c1", "c2"}}}));
    EXPECT_EQ(out[1]["blockId"], "F");
    // The second select replaced the first, so the selection now reaches outside F and no block is
    // named.
    EXPECT_EQ(out[3]["blockId"], nullptr);
    EXPECT_EQ(out[4]["available"], true);
    // Neither the space being played nor the archived one is offered as a destination.
    EXPECT_EQ(out[5]["destinations"], (json::array({{{"id", "T"}, {"name", "Other"}, {"detail", nullptr}}})));
    EXPECT_TRUE(out[6].contains("inode")) << out[6].dump();
    EXPECT_TRUE(QFileInfo::exists(newFile));
    // An existing file is not overwritten; the system's error name is handed on as the case.
    EXPECT_EQ(out[7]["error"]["case"], "EEXIST");
    EXPECT_EQ(out[8]["error"]["case"], "unknownOperation");
    EXPECT_EQ(out[9]["op"], "wait");
    // The selection from the second select is still there after the two refused operations.
    EXPECT_EQ(out[10]["state"]["selectedCardIds"], (json{"c1", "loose"}));
    EXPECT_EQ(out[10]["state"]["isArchived"], false);
    EXPECT_FALSE(out[10]["state"].contains("snapshot")); // not a plain value
    // The controllers' fields are part of the state as well.
    EXPECT_EQ(out[10]["state"]["pendingGroupDissolve"], nullptr);
    EXPECT_TRUE(out[10]["state"].contains("pendingGroupDissolve"));
    // Three cards, although a new file was written in the same folder: newEmptyFile made the file
    // without a card.
    EXPECT_EQ(out[11]["snapshot"]["cards"].size(), 3u);
    EXPECT_EQ(out[11]["snapshot"]["groups"][0]["kind"], "flow");
}

TEST_F(SessionPlay, ShelfTransfersRunFromAScriptAndUndo)
{
    // The loose card to the shelf, undone (the shelf store writes the rows back) and redone, then dropped back.
    const json script = json::array({
        {{"op", "transferCardsToShelf"}, {"cards", {"loose"}}},
        {{"op", "shelf"}},
        {{"op", "undo"}},
        {{"op", "shelf"}},
        {{"op", "redo"}},
    });
    // The item's id is known once these ran; the second script uses it.
    const Played first = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(first.exitCode, 0) << first.standardError.toStdString();
    ASSERT_EQ(first.lines.size(), 5u) << first.standardError.toStdString();
    EXPECT_EQ(first.lines[0]["recorded"], true) << first.lines[0].dump();
    ASSERT_EQ(first.lines[0]["result"].size(), 1u);
    // The id is taken from the first transfer, yet the second run uses it after an undo and a
    // redo. The put-back works only because the redo brings the item back under the same id.
    const std::string item = first.lines[0]["result"][0]["item"];
    ASSERT_EQ(first.lines[1]["shelf"].size(), 1u);
    EXPECT_EQ(first.lines[1]["shelf"][0]["source"], "S");
    // The undo between the two shelf questions has emptied the shelf again; the redo after it
    // fills it for the second run.
    EXPECT_EQ(first.lines[3]["shelf"].size(), 0u) << first.lines[3].dump();

    // A new run with a new session, so the item has to be found in the database. The put-back
    // comes first, which leaves the transfer after it with an item that is no longer on the shelf.
    const Played second = play({"session", "play", "--db", dbPath, "--space", "S"},
                               json::array({{{"op", "putBackShelfItem"}, {"item", item}},
                                            {{"op", "transferShelfItemsToCanvas"}, {"items", {item}},
                                             {"at", {100, 80}}},
                                            {{"op", "shelf"}}}));
    ASSERT_EQ(second.exitCode, 0) << second.standardError.toStdString();
    ASSERT_EQ(second.lines.size(), 3u) << second.standardError.toStdString();
    EXPECT_EQ(second.lines[0]["recorded"], true) << second.lines[0].dump();
    EXPECT_EQ(second.lines[0]["result"], true);
    // The item is back in the space: dropping it again is stale and records nothing.
    EXPECT_EQ(second.lines[1]["recorded"], false) << second.lines[1].dump();
    EXPECT_EQ(second.lines[1]["result"], false);
    EXPECT_EQ(second.lines[2]["shelf"].size(), 0u);
}

TEST_F(SessionPlay, AppliedPlansAreTakenBackFromAScript)
{
    // The loose card's file moved by an applied plan; the player undoes it through the coordinator.
    const QString original = dir.filePath("files/R3.txt");
    const QString moved = dir.filePath("files/moved/R3.txt");
    {
        // The plan holds a single move, from files/R3.txt to files/moved/R3.txt. The test does not
        // make the folder "moved"; carrying out the plan has to provide it.
        PlanBuilder::DraftItem item;
        item.fileRefId = QStringLiteral("R3");
        item.op = PlanItemRecord::Op::Move;
        item.fromPath = original;
        item.toPath = moved;
        PlanBuilder::Draft draft;
        draft.items.push_back(item);
        // The engine works on the same database file that the player opens later, which is how the
        // player comes to know of the plan.
        ApplyEngine engine(DatabaseQueue::open(dbPath), std::make_shared<SafeFileOperations>());
        const QDateTime at(QDate(2024, 5, 1), QTime(11, 0), Qt::UTC);
        // A draft is first frozen into a stored plan and then executed by the id of that plan.
        // Unless the status is Applied there is nothing to take back, so the test stops here on
        // any other.
        ASSERT_EQ(test::offGuiThread([&] {
                      const PlanRecord plan = engine.freeze(draft, QStringLiteral("S"), PlanRecord::Kind::Apply, at);
                      return engine.execute(plan.id, std::nullopt, 0, at);
                  }).finalStatus,
                  PlanRecord::Status::Applied);
    }
    ASSERT_TRUE(QFileInfo::exists(moved));

    // The first undo moves the file back, the second finds no applied plan left, and the retry
    // meets a plan without failed items.
    const json script = json::array({{{"op", "undoApply"}}, {{"op", "undoApply"}}, {{"op", "retry"}}});
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    // The later checks for null need the key to be there, because an absent key must not be looked
    // up in a const json.
    for (const json &line : played.lines)
        ASSERT_TRUE(line.contains("report")) << line.dump();
    EXPECT_EQ(played.lines[0]["report"]["done"], 1) << played.lines[0].dump();
    EXPECT_EQ(played.lines[0]["report"]["failed"], 0);
    // This is the status of the undo itself, which is carried out and reported like a plan of its
    // own.
    EXPECT_EQ(played.lines[0]["report"]["finalStatus"], "applied");
    EXPECT_TRUE(QFileInfo::exists(original));
    EXPECT_FALSE(QFileInfo::exists(moved));
    EXPECT_EQ(played.lines[1]["report"], nullptr); // nothing left to undo
    EXPECT_EQ(played.lines[2]["report"], nullptr); // the plan itself ran fully: the engine refuses a retry
}

TEST_F(SessionPlay, UndoFromAScriptTakesBackTheNewestActionAFileOperationIncluded)
{
    // A new file in the space's folder, then the loose card's file to the Trash of a home of the test's own: the
    // first undo brings the trashed file back and leaves the new one, the second takes the new file away.
    test::TemporaryHome home;
    QDir().mkpath(home.dataHome());
    // createNewFile is given a kind and a point but no folder, so the space needs a base folder,
    // here the one that already holds the seeded files.
    DatabaseQueue::open(dbPath)->write([&](Database &db) {
        db.execute(QStringLiteral("UPDATE sessions SET base_dir = ? WHERE id = 'S'"), {dir.filePath("files")});
    });
    const QString trashed = dir.filePath("files/R3.txt");
    const json script = json::array({
        {{"op", "createNewFile"}, {"kind", "markdown"}, {"at", {100, 80}}},
        {{"op", "trashFiles"}, {"cards", {"loose"}}},
        {{"op", "undo"}},
        {{"op", "undo"}},
        {{"op", "redo"}},
    });
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    // The script does not choose the name of the new file, so its path is taken from the answer.
    const QString created = QString::fromStdString(played.lines[0]["result"].get<std::string>());
    EXPECT_EQ(played.lines[1]["report"]["done"], 1) << played.lines[1].dump();
    EXPECT_EQ(played.lines[2]["accepted"], true) << played.lines[2].dump();
    EXPECT_EQ(played.lines[2]["report"]["done"], 1) << "the trash was undone: " << played.lines[2].dump();
    // The cursor tells how many steps of the history are in force. Two actions were recorded, so
    // the first undo leaves 1, the second 0, and the redo brings it back to 1.
    EXPECT_EQ(played.lines[2]["cursor"], 1);
    EXPECT_EQ(played.lines[3]["accepted"], true) << played.lines[3].dump();
    EXPECT_EQ(played.lines[3]["cursor"], 0);
    EXPECT_EQ(played.lines[4]["cursor"], 1) << "the new file's step is redone: " << played.lines[4].dump();
    // Only the first of the two steps was redone, so the trashed file stays where the first undo
    // put it.
    EXPECT_TRUE(QFileInfo::exists(trashed));
    // The second undo took this file away, so its being there shows that the redo made it again at
    // the same path.
    EXPECT_TRUE(QFileInfo::exists(created));
}

TEST_F(SessionPlay, TheAuditDockReviewsAndAppliesAGroupPlan)
{
    // Only the path is formed here. The folder does not exist until the plan is applied, and
    // applying it has to create it.
    const QString folder = dir.filePath("out");
    {
        auto queue = DatabaseQueue::open(dbPath);
        queue->write([&](Database &db) {
            // G is given a destination, chosen by the user, and the loose card is then put into
            // it. F has no destination, so G is the only group with files to move.
            test::insertGroup(db, {.id = QStringLiteral("G"),
                                   .space = QStringLiteral("S"),
                                   .name = QStringLiteral("Docs"),
                                   .frame = QRectF(0, 0, 400, 400),
                                   .suggestedDest = folder,
                                   .destSource = Source::User});
            db.execute("UPDATE cards SET group_id = 'G' WHERE id = 'loose'");
        });
    }
    // The dock has to be opened before the preflight is built, and the preflight built before it
    // is applied. The audit between the steps shows the page that each one leads to.
    const json script = json::array({
        {{"op", "openAuditSession"}},
        {{"op", "buildPreflight"}},
        {{"op", "audit"}},
        {{"op", "applyPreflight"}, {"groups", {"G"}}},
        {{"op", "audit"}},
        {{"op", "closeAuditDock"}},
        {{"op", "audit"}},
    });
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    const auto &out = played.lines;
    EXPECT_EQ(out[0]["opened"], true) << out[0].dump();
    // The answer comes once the draft is ready, so the next operation can read it without a wait.
    EXPECT_EQ(out[1]["loading"], false) << out[1].dump();
    EXPECT_EQ(out[2]["audit"]["auditPage"], "preflight") << out[2].dump();
    // One item, the file of the loose card; the two cards in F add nothing.
    EXPECT_EQ(out[2]["audit"]["preflightDraft"]["items"].size(), 1u);
    EXPECT_EQ(out[3]["report"]["done"], 1) << out[3].dump();
    EXPECT_EQ(out[4]["audit"]["auditPage"], "result");
    EXPECT_EQ(out[4]["audit"]["applyResultSummary"], (json{{"done", 1}, {"failed", 0}, {"notExecuted", 0}}));
    EXPECT_TRUE(QFileInfo::exists(folder + "/R3.txt"));
    // Closing the dock ends the session and also returns the page from the result to the plan, so
    // the next opening starts afresh.
    EXPECT_EQ(out[6]["audit"]["auditSessionActive"], false);
    EXPECT_EQ(out[6]["audit"]["auditPage"], "plan");
}

// The review of a group plan tells of the duplicates among the files it moves, not of copies it leaves alone.
TEST_F(SessionPlay, TheGroupPlansReviewCountsOnlyDuplicatesItMoves)
{
    // Same layout as in the test before, with a destination that does not exist yet and G holding
    // only the loose card.
    const QString folder = dir.filePath("out");
    {
        auto queue = DatabaseQueue::open(dbPath);
        queue->write([&](Database &db) {
            test::insertGroup(db, {.id = QStringLiteral("G"),
                                   .space = QStringLiteral("S"),
                                   .name = QStringLiteral("Docs"),
                                   .frame = QRectF(0, 0, 400, 400),
                                   .suggestedDest = folder,
                                   .destSource = Source::User});
            db.execute("UPDATE cards SET group_id = 'G' WHERE id = 'loose'");
            // The two cards of the flow block show copies of one file; the moved file is of its own bytes.
            dir.writeFile("files/R1.txt", "copy\n");
            // R1 and R2 get the same bytes, which makes them duplicates of each other, and both
            // stay in F, outside the plan.
            dir.writeFile("files/R2.txt", "copy\n");
            dir.writeFile("files/R3.txt", "own\n");
            // The stored sizes have to match the new contents: "copy" with its line break is 5
            // bytes, "own" with its line break is 4. All rows are set to 5 first and R3 is then
            // corrected, so the order of the two updates matters.
            db.execute("UPDATE file_refs SET size_bytes = 5, mtime = 1");
            db.execute("UPDATE file_refs SET size_bytes = 4 WHERE id = 'R3'");
        });
    }
    // The scan comes first. Without known duplicates the review would count none in any case, and
    // the zero below would prove nothing.
    const json script = json::array({
        {{"op", "scanRelations"}},
        {{"op", "openAuditSession"}},
        {{"op", "buildPreflight"}},
        {{"op", "audit"}},
    });
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    const auto &out = played.lines;
    // Shows that the scan did find the pair R1 and R2.
    EXPECT_EQ(out[0]["relationGroups"], 1) << out[0].dump();
    const json &audit = out[3]["audit"];
    ASSERT_EQ(audit["preflightDraft"]["items"].size(), 1u) << audit.dump();
    // The pair is known, but the plan moves only R3, so no duplicate group is in its scope.
    EXPECT_EQ(audit["preflightRelationNotices"]["duplicateGroupsInScope"], 0) << audit.dump();
    // The one folder to be created is the destination of G itself.
    EXPECT_EQ(audit["preflightDraft"]["willCreateDirectoryCount"], 1);
}

// A script drafts the group plan and runs it at once, without the dock.
TEST_F(SessionPlay, TheGroupPlanIsDraftedAndAppliedWithoutAReview)
{
    const QString folder = dir.filePath("out");
    {
        auto queue = DatabaseQueue::open(dbPath);
        queue->write([&](Database &db) {
            test::insertGroup(db, {.id = QStringLiteral("G"),
                                   .space = QStringLiteral("S"),
                                   .name = QStringLiteral("Docs"),
                                   .frame = QRectF(0, 0, 400, 400),
                                   .suggestedDest = folder,
                                   .destSource = Source::User});
            db.execute("UPDATE cards SET group_id = 'G' WHERE id = 'loose'");
        });
    }
    // buildDraft only lists what would move; apply then carries it out for the named group, with
    // no openAuditSession before it.
    const json script = json::array({
        {{"op", "buildDraft"}},
        {{"op", "apply"}, {"groups", {"G"}}},
        {{"op", "audit"}},
    });
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    const auto &out = played.lines;
    ASSERT_EQ(out[0]["items"].size(), 1u) << out[0].dump();
    // The target is the destination of the group followed by the unchanged file name.
    EXPECT_EQ(out[0]["items"][0]["toPath"], (folder + "/R3.txt").toStdString());
    EXPECT_EQ(out[1]["report"]["done"], 1) << out[1].dump();
    EXPECT_TRUE(QFileInfo::exists(folder + "/R3.txt"));
    // Applying in this way leaves the dock closed, so no review appears as a side effect.
    EXPECT_EQ(out[2]["audit"]["auditSessionActive"], false);
}

TEST_F(SessionPlay, AnExportRunsFromAScriptWithTheSuggestedSubfolders)
{
    const QString out = dir.filePath("out");
    // Unlike the destination of a group plan, the export root is created before the run.
    QDir().mkpath(out);
    const json script = json::array({
        {{"op", "suggestedSubdirNames"}, {"root", out.toStdString()}},
        {{"op", "exportSelection"}, {"root", out.toStdString()}},
        {{"op", "state"}},
    });
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    // The answer is an object that maps a block's id to the folder name suggested for it, here F
    // to Flow. The loose card has no block and so no entry.
    EXPECT_EQ(played.lines[0]["subdirNames"], (json{{"F", "Flow"}}));
    // Nothing was selected in this run, and all three cards are exported.
    EXPECT_EQ(played.lines[1]["report"]["done"], 3) << played.lines[1].dump();
    EXPECT_EQ(played.lines[1]["report"]["finalStatus"], "applied");
    // The export was given no folder names and still used the suggested one: cards of F land in
    // Flow, the loose card directly in the root.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("out/Flow/R1.txt")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("out/R3.txt")));
    // The report stays in the session state after the operation has answered, and no failure is
    // noted beside it.
    EXPECT_EQ(played.lines[2]["state"]["recentExportReport"]["done"], 3);
    EXPECT_EQ(played.lines[2]["state"]["transferFailure"], nullptr);
}

TEST_F(SessionPlay, ASelectionMoveIsSetUpAndPreviewedFromAScript)
{
    // The destination /x/out need not exist, because the script stops at the preview and goes back
    // to the setup; no file is moved.
    const json script = json::array({
        {{"op", "select"}, {"cards", {"c1", "loose"}}},
        {{"op", "beginSelectionMove"}},
        {{"op", "updateSelectionMove"}, {"commonDirectory", "/x/out"}, {"keepGroupFolders", false}},
        {{"op", "previewSelectionMove"}},
        {{"op", "returnToSelectionMoveSetup"}},
        {{"op", "selectionMove"}},
    });
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    const json &begun = played.lines[1]["selectionMove"];
    EXPECT_EQ(begun["mode"], "common") << begun.dump();
    // The files of both cards lie in the same folder, so they share one destination entry with a
    // count of 2. The directory is null because none has been chosen yet.
    EXPECT_EQ(begun["destinations"], (json::array({{{"target", "files"}, {"name", nullptr}, {"directory", nullptr},
                                                     {"fileCount", 2}, {"canRemember", false}}})));
    // c1 goes straight to /x/out, with no folder named after its block, since keepGroupFolders was
    // turned off.
    EXPECT_EQ(played.lines[3]["pendingSelectionMove"]["directoriesByCardId"],
              (json{{"c1", "/x/out"}, {"loose", "/x/out"}}));
    // Going back from the preview keeps what was entered: both the directory and the switch are
    // still as set.
    const json &back = played.lines[5]["selectionMove"];
    EXPECT_EQ(back["commonDirectory"], "/x/out");
    EXPECT_EQ(back["keepGroupFolders"], false);
}

TEST_F(SessionPlay, TheInspectorsRelatedFilesProposalsAndDates)
{
    {
        auto queue = DatabaseQueue::open(dbPath);
        queue->write([&](Database &db) {
            const QDateTime at(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
            // A proposed version group P over R1 and R2, which the script then confirms. It is
            // written straight into the tables, so the test needs no scan to find it.
            db.execute("INSERT INTO relation_groups (id, kind, status, natural_key, explain, created_at, updated_at) "
                       "VALUES ('P', 'version_cluster', 'proposed', 'k', 'versions', ?, ?)",
                       {at, at});
            for (const char *ref : {"R1", "R2"})
                db.execute("INSERT INTO relation_members (group_id, ref_id) VALUES ('P', ?)", {QString::fromLatin1(ref)});
            // A link from R1 to R3, kept apart from the proposal so that the two kinds of relation
            // can be told apart in the answer.
            test::insertAssociation(db, {.id = QStringLiteral("L"),
                                         .space = QStringLiteral("S"),
                                         .from = QStringLiteral("R1"),
                                         .to = QStringLiteral("R3"),
                                         .label = QStringLiteral("draft of"),
                                         .createdAt = at});
            // A reference whose file is not there, for the case in which file details cannot be
            // read.
            test::insertRef(db, {.id = QStringLiteral("R9"),
                                 .space = QStringLiteral("S"),
                                 .path = QStringLiteral("/gone/x.txt"),
                                 .status = FileRefRecord::Status::Missing});
            test::insertCard(db, {.id = QStringLiteral("c9"), .space = QStringLiteral("S"), .ref = QStringLiteral("R9")});
        });
    }
    // The same question about R1 is asked before and after the decision, so the two answers show
    // the proposal changing its place. The second confirm meets a group that is already decided.
    const json script = json::array({
        {{"op", "relatedFiles"}, {"ref", "R1"}},
        {{"op", "resolveRelatedFileProposal"}, {"group", "P"}, {"decision", "confirm"}},
        {{"op", "resolveRelatedFileProposal"}, {"group", "P"}, {"decision", "confirm"}},
        {{"op", "relatedFiles"}, {"ref", "R1"}},
        {{"op", "fileInfo"}, {"ref", "R1"}},
        {{"op", "fileInfo"}, {"ref", "R9"}},
        {{"op", "fileInfo"}, {"ref", "nope"}},
        {{"op", "resolveRelatedFileProposal"}, {"group", "P"}, {"decision", "maybe"}},
    });
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    const auto &out = played.lines;

    const json &before = out[0]["relatedFiles"];
    ASSERT_EQ(before["associations"].size(), 1u) << out[0].dump();
    // Asked from R1, the other end of the link is R3.
    EXPECT_EQ(before["associations"][0]["other"]["refId"], "R3");
    EXPECT_EQ(before["associations"][0]["label"], "draft of");
    EXPECT_EQ(before["associations"][0]["direction"], "undirected");
    ASSERT_EQ(before["suggestions"].size(), 1u);
    EXPECT_EQ(before["suggestions"][0]["id"], "P");
    EXPECT_EQ(out[1]["recorded"], true);
    // Only the type is checked: a repeated confirm has to answer normally, whichever value it
    // gives.
    EXPECT_TRUE(out[2]["recorded"].is_boolean());
    const json &after = out[3]["relatedFiles"];
    // Once confirmed, P is no longer listed as a suggestion and appears among the relationships
    // instead.
    EXPECT_TRUE(after["suggestions"].empty());
    ASSERT_EQ(after["relationships"].size(), 1u);
    EXPECT_EQ(after["relationships"][0]["status"], "confirmed");
    EXPECT_TRUE(after["relationships"][0].contains("confirmedAt"));

    EXPECT_TRUE(out[4]["fileInfo"]["modified"].is_string()) << out[4].dump();
    // Birth times are file-system dependent: a date or null, never missing.
    EXPECT_TRUE(out[4]["fileInfo"].contains("created"));
    // A known reference whose file cannot be read is still an answer, with just this flag. An
    // unknown reference, as on the next line, is an error.
    EXPECT_EQ(out[5]["fileInfo"], (json{{"unreadable", true}}));
    EXPECT_EQ(out[6]["error"]["case"], "notFound");
    // A decision other than a known word is refused as a bad argument, and the run still ends with
    // exit code 0.
    EXPECT_EQ(out[7]["error"]["case"], "invalidArgument");
}

// New files merged from a watched folder and new blocks made at a point land on free room, never over the ten
// cards that crowd the place where they would start.
TEST(SessionPlayPlacement, MergedFilesAndNewBlocksKeepClearOfACrowdedCanvas)
{
    // Stands apart from the fixture above because it needs a space with a watched folder and a
    // canvas filled in a known pattern.
    test::TempDir dir;
    const QString dbPath = dir.filePath("db.sqlite");
    const QString source = dir.makeDir("source");
    dir.writeFile("source/new-1.txt", "one");
    dir.writeFile("source/new-2.txt", "two");
    QList<QRectF> crowd;
    {
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("P"), .name = QStringLiteral("Crowded"), .sourcePaths = {source}});
            for (int i = 0; i < 10; ++i) {
                const QString id = QStringLiteral("c%1").arg(i);
                // Five columns 182 apart and two rows 166 apart. With cards of 162 by 146 this
                // leaves gaps of 20, so the crowd covers x from 76 to 966 and y from 80 to 392
                // with no room for another card inside.
                const QPointF at(76 + 182 * (i % 5), 80 + 166 * (i / 5));
                // These files lie outside the watched folder, so only the two in "source" are new
                // to the space.
                test::insertRef(db, {.id = id, .space = QStringLiteral("P"),
                                     .path = dir.writeFile(QStringLiteral("elsewhere/%1.txt").arg(id), "x")});
                test::insertCard(db, {.id = id, .space = QStringLiteral("P"), .ref = id, .x = at.x(), .y = at.y()});
                crowd.append(QRectF(at, QSizeF(162, 146)));
            }
        });
    }
    // The merge has to wait until both files are pending, or it could take in only one. Both
    // blocks are asked for at (400, 200), which lies on card c1: it covers x from 258 to 420 and y
    // from 80 to 226.
    const Played played = play({"session", "play", "--db", dbPath, "--space", "P"}, json::array({
        {{"op", "watch"}},
        {{"op", "wait"}, {"pendingCount", 2}},
        {{"op", "merge"}},
        {{"op", "createBlock"}, {"kind", "flow"}, {"at", {400, 200}}},
        {{"op", "createBlock"}, {"kind", "calendar"}, {"at", {400, 200}}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), 6u);
    const json &snapshot = played.lines[5]["snapshot"];
    QList<QRectF> added;
    for (const json &card : snapshot["cards"]) {
        const std::string id = card["id"];
        if (id.size() > 2) // not one of c0 … c9
            added.append(QRectF(card["x"].get<double>(), card["y"].get<double>(), 162, 146));
    }
    for (const json &group : snapshot["groups"]) {
        const json &frame = group["frame"];
        // The space started without groups, so every group in the snapshot is one of the new
        // blocks.
        added.append(QRectF(frame["x"].get<double>(), frame["y"].get<double>(), frame["w"].get<double>(),
                            frame["h"].get<double>()));
    }
    // Guards the loop below, which would pass without checking anything if nothing had been added.
    EXPECT_EQ(added.size(), 4) << "two cards and two blocks";
    for (const QRectF &frame : std::as_const(added)) {
        // QRectF counts only a shared area as an intersection, so frames that merely touch along
        // an edge pass.
        for (const QRectF &other : std::as_const(crowd))
            EXPECT_FALSE(frame.intersects(other)) << frame.x() << "," << frame.y();
    }
}

TEST_F(SessionPlay, ArchivedSpaceRefusesEdits)
{
    // An archived space can still be opened and asked. It is the edit that is unavailable, so the
    // run ends with exit code 0 and the answer gives the reason.
    const Played played = play({"session", "play", "--db", dbPath, "--space", "A"},
                                json::array({{{"op", "orderChangeAvailability"}}}));
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), 1u);
    EXPECT_EQ(played.lines[0]["available"], false);
    EXPECT_TRUE(played.lines[0]["reason"].is_string());
}

TEST_F(SessionPlay, BadInvocationsFailClearly)
{
    struct Case
    {
        const char *name;
        QStringList args;
        std::string script;
        const char *kind;
    };
    // The first three scripts are valid empty lists, so the failure comes from the arguments. The
    // last one has good arguments and well-formed JSON, but an object where a list is needed.
    const QList<Case> cases = {
        {"unknown space", {"session", "play", "--db", dbPath, "--space", "nope"}, "[]", "sessionNotFound"},
        {"missing space", {"session", "play", "--db", dbPath}, "[]", "usage"},
        {"no database", {"session", "play", "--db", dir.filePath("none.sqlite"), "--space", "S"}, "[]", "missingDatabase"},
        {"script not a list", {"session", "play", "--db", dbPath, "--space", "S"}, "{\"op\":\"state\"}", "usage"},
    };
    for (const Case &c : cases) {
        // Started by hand because these runs are meant to fail and the script has to be passed on
        // as raw text.
        QProcess process;
        process.start(test::kitctlPath(), c.args);
        ASSERT_TRUE(process.waitForStarted());
        process.write(QByteArray::fromStdString(c.script));
        // Marks the end of the input; a player that reads its script to the end would otherwise
        // wait until the time limit.
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60'000));
        EXPECT_NE(process.exitCode(), 0) << c.name;
        // The error is the last line on standard error, so other messages may come before it.
        // Trimming removes the final line break, without which the split would end in an empty
        // piece.
        const json error = json::parse(process.readAllStandardError().trimmed().split('\n').last().toStdString());
        EXPECT_EQ(error["error"]["kind"], c.kind) << c.name;
    }
}

// Scripts come from outside: nesting beyond 64 levels is refused before anything is parsed or played, whether it is
// an array or an object, and however deep it goes; 64 levels play.
TEST_F(SessionPlay, ScriptsNestedBeyondSixtyFourLevelsAreRefused)
{
    // The script's own list and operation object are two levels; the argument brings the rest.
    const auto script = [](int depth, bool objects) {
        // For a depth of 64 the argument brings 62 levels, which together with the list and the
        // object make 64. The script is put together as text, so no json value of that depth has
        // to be built here.
        return "[{\"op\":\"setGroupNote\",\"group\":\"F\",\"note\":" + test::nestedValue(depth - 2, objects) + "}]";
    };
    for (const test::NestingCase &c : test::nestingCases) {
        QProcess process;
        process.start(test::kitctlPath(), {"session", "play", "--db", dbPath, "--space", "S"});
        ASSERT_TRUE(process.waitForStarted());
        process.write(QByteArray::fromStdString(script(c.depth, c.objects)));
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(60'000)) << c.name;
        const QByteArray standardError = process.readAllStandardError();
        // Checked before the exit code, because a crash on deep input must not pass for an orderly
        // refusal.
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name << standardError.toStdString();
        if (!c.refused) {
            EXPECT_EQ(process.exitCode(), 0) << c.name << standardError.toStdString();
            // One operation gives one line. What the line says is left open, since the note is a
            // nested value and not a text.
            EXPECT_EQ(process.readAllStandardOutput().trimmed().split('\n').size(), 1) << c.name;
            continue;
        }
        EXPECT_NE(process.exitCode(), 0) << c.name;
        // No output at all shows that the script was refused as a whole and not partway through.
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << c.name;
        const json error = json::parse(standardError.trimmed().split('\n').last().toStdString());
        EXPECT_EQ(error["error"]["kind"], "usage") << c.name;
        // The kind "usage" also covers a script that is not a list, so the message is needed to
        // know that the depth was the reason.
        EXPECT_NE(error["error"]["message"].get<std::string>().find("nested deeper than 64 levels"), std::string::npos)
            << c.name << error.dump();
    }
}

// A group's note, summary and colour from a script: stored ones land in the database, an unknown
// group answers that nothing was stored, and an archived space refuses the setters with the edit gate's reason.
TEST_F(SessionPlay, AGroupsNoteSummaryAndColourAreWrittenFromAScript)
{
    // The null summary is a real write that clears the field, not an argument left out. The last
    // operation names a group that does not exist.
    const json script = json::array({
        {{"op", "setGroupNote"}, {"group", "F"}, {"note", "Drafts first"}},
        {{"op", "setGroupSummary"}, {"group", "F"}, {"summary", nullptr}},
        {{"op", "setGroupColor"}, {"group", "F"}, {"color", "#8AA05A"}},
        {{"op", "setGroupNote"}, {"group", "nope"}, {"note", "x"}},
    });
    const Played played = play({"session", "play", "--db", dbPath, "--space", "S"}, script);
    ASSERT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    ASSERT_EQ(played.lines.size(), script.size()) << played.standardError.toStdString();
    const auto &out = played.lines;
    EXPECT_EQ(out[0]["stored"], true) << out[0].dump();
    EXPECT_EQ(out[1]["stored"], true) << out[1].dump();
    EXPECT_EQ(out[2]["stored"], true) << out[2].dump();
    // An unknown group is not an error: the operation runs and reports that nothing was stored.
    EXPECT_EQ(out[3]["stored"], false) << out[3].dump();
    // Read through a newly opened queue after the player has ended, so the values come from the
    // database and not from a session's memory.
    const std::optional<GroupRecord> stored =
        DatabaseQueue::open(dbPath)->read([](Database &db) { return GroupRecord::fetchOne(db, "F"); });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->note, QString("Drafts first"));
    EXPECT_EQ(stored->summary, std::nullopt);
    // Clearing the summary also records the user as its source, so an empty summary chosen by hand
    // can be told from one never set.
    EXPECT_EQ(stored->summarySource, Source::User);
    EXPECT_EQ(stored->color, QString("#8AA05A"));

    // Archived between the runs, so the second session finds the space already closed to edits.
    SessionStore(DatabaseQueue::open(dbPath)).archive("S", QDateTime::currentDateTimeUtc());
    const json refused = json::array({
        {{"op", "setGroupColor"}, {"group", "F"}, {"color", nullptr}},
        {{"op", "setGroupNote"}, {"group", "F"}, {"note", "x"}},
        {{"op", "removeGroup"}, {"group", "F"}}, // a step on the canvas history: refused by the edit gate too
        {{"op", "orderChangeAvailability"}},
    });
    const Played archived = play({"session", "play", "--db", dbPath, "--space", "S"}, refused);
    ASSERT_EQ(archived.exitCode, 0) << archived.standardError.toStdString();
    ASSERT_EQ(archived.lines.size(), refused.size()) << archived.standardError.toStdString();
    // The reason is taken from the player's own answer, so the check below does not depend on its
    // wording.
    const json &gate = archived.lines[3];
    ASSERT_EQ(gate["available"], false) << gate.dump();
    ASSERT_TRUE(gate["reason"].is_string()) << gate.dump();
    // The first three lines are the edits; the fourth is the question that supplied the reason.
    for (size_t i = 0; i < 3; ++i) {
        const json &line = archived.lines[i];
        EXPECT_EQ(line["op"], refused[i]["op"]) << line.dump();
        EXPECT_FALSE(line.contains("stored") || line.contains("recorded")) << "must not run: " << line.dump();
        EXPECT_EQ(line["error"]["case"], "unavailable") << line.dump();
        EXPECT_EQ(line["error"]["message"], gate["reason"]) << line.dump();
    }
    // The refused operations would have cleared the colour, replaced the note and removed the
    // group, so the old values show that none of them reached the database.
    const std::optional<GroupRecord> kept =
        DatabaseQueue::open(dbPath)->read([](Database &db) { return GroupRecord::fetchOne(db, "F"); });
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->color, QString("#8AA05A"));
    EXPECT_EQ(kept->note, QString("Drafts first"));
}

} // namespace
} // namespace zelvo
