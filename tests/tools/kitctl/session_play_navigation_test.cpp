// `kitctl session play` revealing, previewing and stepping through search hits on real files, with an offscreen
// view and without one.

#include "kit/database/card_record.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/database/session_record.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// Runs navigation scripts against a small stored space and checks the state printed after the
// steps. The fixture writes the groups, files and cards to a new database, and playNavigation()
// then plays a script on it, with a 1200 × 800 view or with none. A step's output is read at the
// step's own index, so adding or removing a step shifts the checks after it. Selection, search and
// zoom carry over from step to step within a script, so many checks depend on the steps before
// them.
std::vector<json> playNavigation(const QString &dbPath, const json &script, bool withView)
{
    QStringList args{QStringLiteral("session"), QStringLiteral("play"), QStringLiteral("--db"), dbPath,
                     QStringLiteral("--space"), QStringLiteral("N")};
    if (withView)
        args << QStringLiteral("--view") << QStringLiteral("1200x800");
    const test::PlayedScript played = test::playScript(args, script);
    // A failed exit is reported here, but the lines are still returned; the tests compare their
    // number with the script's before reading any.
    EXPECT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    return played.lines;
}

// Space "N": a card "deep" far away inside group "inner", itself inside group "outer", both collapsed; two loose
// cards "a" and "b" on files of their own, and "a2", a second card of a's file.
class SessionPlayNavigation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("N"), .name = QStringLiteral("Navigation")});
            // The id serves as the name too, and both groups start collapsed, so that a reveal has
            // something to open.
            const auto group = [&](const char *id, std::optional<QString> parent, double x, double y) {
                test::insertGroup(db, {.id = QString::fromLatin1(id),
                                       .space = QStringLiteral("N"),
                                       .name = QString::fromLatin1(id),
                                       .parent = parent,
                                       .frame = QRectF(x, y, 600, 500),
                                       .collapsed = true});
            };
            group("outer", std::nullopt, 3000, 3000);
            // "outer" is inserted first because "inner" names it as its parent.
            group("inner", QStringLiteral("outer"), 3020, 3060);
            // Makes a real file and its reference, and returns the path. Only RA's path is kept,
            // for the steps that reveal or preview by path.
            const auto file = [&](const char *ref) {
                const QString path = dir.writeFile(QStringLiteral("files/%1.txt").arg(QLatin1String(ref)), "text");
                test::insertRef(db, {.id = QString::fromLatin1(ref), .space = QStringLiteral("N"), .path = path});
                return path;
            };
            const auto card = [&](const char *id, const char *ref, std::optional<QString> groupId, double x, double y) {
                test::insertCard(db, {.id = QString::fromLatin1(id),
                                      .space = QStringLiteral("N"),
                                      .ref = QString::fromLatin1(ref),
                                      .group = groupId,
                                      .x = x,
                                      .y = y});
            };
            pathA = file("RA");
            file("RB");
            file("RD");
            card("a", "RA", std::nullopt, 0, 0);
            // The x of 300 matters: centring "b" in the 1200 wide view is checked below as 600 -
            // 300.
            card("b", "RB", std::nullopt, 300, 0);
            card("a2", "RA", std::nullopt, 600, 0);
            // 3040, 3100 lies inside the frames of both groups, and far from the loose cards near
            // the origin.
            card("deep", "RD", QStringLiteral("inner"), 3040, 3100);
        });
    }

    test::TempDir dir;
    QString dbPath;
    QString pathA;
};

TEST_F(SessionPlayNavigation, RevealsThroughCollapsedGroupsAndStepsThroughHitsInTheView)
{
    // The order of the steps matters: the search starts while "deep" is selected, and "b" is
    // selected only after the previews, so the checks can tell which steps change the selection
    // and which leave it alone.
    const json script = json::array({
        {{"op", "revealCard"}, {"card", "deep"}},
        {{"op", "snapshot"}},
        {{"op", "revealSearchHits"}, {"fileRefs", {"RB", "RA"}}},
        {{"op", "focusMatch"}, {"step", -1}},
        {{"op", "focusNextMatch"}},
        {{"op", "revealPath"}, {"path", pathA.toStdString()}},
        {{"op", "quickLook"}, {"cards", {"a", "b"}}},
        {{"op", "quickLook"}, {"cards", {"a", "b"}}},
        {{"op", "select"}, {"cards", {"b"}}},
        {{"op", "previewIsland"}, {"action", "open"}},
        {{"op", "escape"}},
        {{"op", "clearSearch"}},
        {{"op", "focusNextMatch"}},
    });
    const std::vector<json> lines = playNavigation(dbPath, script, true);
    // Stops the test here if a step printed nothing, as the indexes below would then point at the
    // wrong steps or past the end.
    ASSERT_EQ(lines.size(), script.size());

    EXPECT_EQ(lines[0]["selectedCards"], json::array({"deep"}));
    EXPECT_EQ(lines[0]["pendingFileReveal"], nullptr);
    // The default of true makes a group without the field count as collapsed, so a missing field
    // fails the check too.
    for (const json &group : lines[1]["snapshot"]["groups"])
        EXPECT_FALSE(group.value("collapsed", true)) << group.dump();

    // The hits follow the order of the references given, not the cards' places: RB gives "b", then
    // RA gives both of its cards. Two references thus make three hits, the number that the text
    // names.
    EXPECT_EQ(lines[2]["searchOrderedCardIds"], json::array({"b", "a", "a2"}));
    EXPECT_EQ(lines[2]["text"], "命中 3 张，已在画布高亮");
    EXPECT_EQ(lines[3]["searchNavIndex"], 2); // the first step back goes to the last hit
    EXPECT_EQ(lines[4]["searchNavIndex"], 0); // and wraps forward to the first
    // The focused hit "b" sits in the middle of the 1200 × 800 view; the selection stays.
    EXPECT_EQ(lines[4]["viewport"]["x"], 600 - 300);
    EXPECT_EQ(lines[4]["selectedCards"], json::array({"deep"}));

    // Revealing a path selects both cards of that file and replaces the earlier selection of
    // "deep".
    EXPECT_EQ(lines[5]["selectedCards"], json::array({"a", "a2"}));
    // The preview opens on the first card given, "a", while both cards are among its items.
    EXPECT_EQ(lines[6]["previewURL"], pathA.toStdString());
    EXPECT_EQ(lines[6]["previewItems"].size(), 2);
    // The same quickLook step a second time closes the preview.
    EXPECT_EQ(lines[7]["previewURL"], nullptr);

    EXPECT_EQ(lines[9]["previewIslandVisible"], true);
    // The step names no card: the island takes the reference of "b", selected one step before.
    EXPECT_EQ(lines[9]["previewIslandRef"], "RB");
    EXPECT_EQ(lines[10]["consumed"], true);
    EXPECT_EQ(lines[11]["searchActive"], false);
    EXPECT_EQ(lines[12]["searchNavIndex"], -1); // no hits: nothing to step to
    // The selection made in step 8 outlives the island, the escape and the cleared search.
    EXPECT_EQ(lines[12]["selectedCards"], json::array({"b"}));
}

TEST_F(SessionPlayNavigation, WithoutAViewRevealsWaitAndCentringMeetsACanvasNotReady)
{
    const json script = json::array({
        {{"op", "revealFile"}, {"fileRef", "RD"}},
        {{"op", "cancelPendingFileReveal"}},
        {{"op", "revealGroup"}, {"group", "outer"}},
        {{"op", "revealSearchHits"}, {"fileRefs", {"RA"}}},
        {{"op", "focusMatch"}, {"step", 1}},
        {{"op", "revealSearchHits"}, {"fileRefs", json::array()}},
    });
    const std::vector<json> lines = playNavigation(dbPath, script, false);
    ASSERT_EQ(lines.size(), script.size());
    // With no view to reveal the card in, the request is kept as pending until the next step
    // cancels it.
    EXPECT_EQ(lines[0]["pendingFileReveal"], "RD");
    EXPECT_EQ(lines[1]["pendingFileReveal"], nullptr);
    EXPECT_EQ(lines[2]["revealed"], false); // the space shows that the canvas is not ready
    // Stepping through hits does not need a view: the index moves to the first hit, and only the
    // viewport is absent from the output.
    EXPECT_EQ(lines[4]["searchNavIndex"], 0);
    EXPECT_FALSE(lines[4].contains("viewport"));
    EXPECT_EQ(lines[5]["text"], "命中 0 张");
    // A search that finds nothing still counts as active; in the test with a view, clearSearch is
    // what ends it.
    EXPECT_EQ(lines[5]["searchActive"], true);
}

TEST_F(SessionPlayNavigation, ZoomsTheViewAndStoresTheViewportOnceAfterTheQuiet)
{
    // The stored viewport is read on both sides of the wait, so the test sees that zooming alone
    // writes nothing and that the 600 ms step brings the write.
    const json script = json::array({
        {{"op", "canvasView.zoomIn"}},
        {{"op", "canvasView.zoomIn"}},
        {{"op", "storedViewport"}},
        {{"op", "wait"}, {"advanceMs", 600}},
        {{"op", "storedViewport"}},
        {{"op", "canvasView.zoomReset"}},
        {{"op", "canvasView.zoomReset"}},
        {{"op", "canvasView.zoomOut"}},
    });
    const std::vector<json> lines = playNavigation(dbPath, script, true);
    ASSERT_EQ(lines.size(), script.size());
    EXPECT_EQ(lines[0]["canvasScale"], 1.25);
    // Each step multiplies by 1.25: 1.25 × 1.25 = 1.5625. Both values are exact in binary, so they
    // can be compared for equality.
    EXPECT_EQ(lines[1]["canvasScale"], 1.5625);
    EXPECT_EQ(lines[2]["storedViewport"], nullptr) << "nothing is written before the quiet";
    // The scale of the second zoom is what gets stored, not the 1.25 in between.
    EXPECT_EQ(lines[4]["storedViewport"]["scale"], 1.5625);
    EXPECT_EQ(lines[5]["canvasScale"], 1.0);
    // A second reset at 1.0 changes nothing.
    EXPECT_EQ(lines[6]["canvasScale"], 1.0);
    // Zooming out divides by the same factor: 1 / 1.25 = 0.8. The resets before it make 1.0 the
    // starting point.
    EXPECT_EQ(lines[7]["canvasScale"], 0.8);
    EXPECT_EQ(lines[7]["canZoomOut"], true);
}

TEST_F(SessionPlayNavigation, WithoutAViewZoomingMeetsACanvasNotReadyAndTheDocksStillToggle)
{
    const json script = json::array({
        {{"op", "canvasView.zoomIn"}},
        {{"op", "state"}},
        {{"op", "docks"}},
        {{"op", "docks.toggleOutline"}},
        {{"op", "docks.toggleHistory"}},
        {{"op", "docks.toggleInspector"}},
        {{"op", "docks.closeRightDock"}},
        {{"op", "availability"}},
    });
    const std::vector<json> lines = playNavigation(dbPath, script, false);
    ASSERT_EQ(lines.size(), script.size());
    EXPECT_EQ(lines[0]["zoomed"], false);
    EXPECT_EQ(lines[0]["canvasScale"], 1.0);
    // The refused zoom leaves its reason in the space's state, where the next step reads it.
    EXPECT_EQ(lines[1]["state"]["canvasUndoHint"], "画布还没准备好，请稍后再试");
    EXPECT_EQ(lines[2]["effectiveRightDock"], "none");
    EXPECT_EQ(lines[2]["effectiveInspectorOpen"], true);
    EXPECT_EQ(lines[3]["effectiveRightDock"], "outline");
    // The right dock shows one panel at a time: toggling the history replaces the open outline
    // instead of closing the dock.
    EXPECT_EQ(lines[4]["effectiveRightDock"], "history");
    // The inspector was open at the start, so one toggle closes it; it is kept apart from the
    // right dock.
    EXPECT_EQ(lines[5]["inspectorOpen"], false);
    EXPECT_EQ(lines[6]["rightDock"], "none");
    EXPECT_EQ(lines[7]["canBeginRename"], true);
    EXPECT_EQ(lines[7]["canvasActionBusyReason"], nullptr);
}

} // namespace
} // namespace zelvo
