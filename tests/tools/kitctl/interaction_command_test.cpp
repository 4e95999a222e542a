// `kitctl interaction` run as a process: the alignment geometry, the keys of the canvas actions, the rules of
// dragging, and the refusals of malformed arguments.

#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

// Holds one finished run: the exit status, standard output as a single JSON document, and the last
// line of standard error.
struct InteractionRun
{
    int status = -1;
    json out;
    json error;
};

// The subcommand goes on the command line and its arguments go through standard input as one JSON
// document, so tests can nest cards and groups freely.
InteractionRun interaction(const QString &subcommand, const json &arguments)
{
    QProcess process;
    process.start(test::kitctlPath(), {QStringLiteral("interaction"), subcommand});
    process.write(QByteArray::fromStdString(arguments.dump()));
    // Closing the channel tells the process that its input has ended; a reader that waits for the
    // end of input would otherwise block until the timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    const QList<QByteArray> errLines = process.readAllStandardError().trimmed().split('\n');
    // Output that is not JSON becomes a discarded value instead of an exception, so a failing run
    // still reaches the status check.
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            json::parse(errLines.last().toStdString(), nullptr, false)};
}

// A card or group frame: the top left corner and the size, with y growing downwards.
json card(const char *id, double x, double y, double w, double h)
{
    return {{"id", id}, {"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

TEST(InteractionCommand, DistributingSpreadsTheInnerCardsWithEqualGaps)
{
    // The outer cards stay; 100 → 400 holds a card of 50 with gaps of 125 each.
    const InteractionRun run = interaction(
        QStringLiteral("align"),
        {{"action", "distributeHorizontally"},
         {"cards", {card("a", 0, 10, 100, 40), card("b", 150, 20, 50, 40), card("c", 400, 30, 100, 40)}}});
    ASSERT_EQ(run.status, 0) << run.error.dump();
    // Only the inner card is reported, and its y stays 20 because the distribution is horizontal.
    EXPECT_EQ(run.out["moves"], json::parse(R"([{"id": "b", "x": 225.0, "y": 20.0}])"));
}

TEST(InteractionCommand, AligningMovesOnlyTheCardsOffTheLine)
{
    const InteractionRun run = interaction(
        QStringLiteral("align"),
        {{"action", "alignBottom"},
         {"cards", {card("a", 0, 0, 100, 50), card("b", 200, 30, 100, 80), card("c", 400, 60, 100, 20)}}});
    ASSERT_EQ(run.status, 0) << run.error.dump();
    // The bottoms lie at 50, 110 and 80, and the lowest one sets the line. Card a moves to 110 -
    // 50 = 60 and c to 110 - 20 = 90, while b is already on the line and is left out.
    EXPECT_EQ(run.out["moves"], json::parse(R"([{"id": "a", "x": 0.0, "y": 60.0}, {"id": "c", "x": 400.0, "y": 90.0}])"));

    // Two cards cannot be distributed: nothing moves.
    const InteractionRun two = interaction(
        QStringLiteral("align"),
        {{"action", "distributeVertically"}, {"cards", {card("a", 0, 0, 10, 10), card("b", 0, 300, 10, 10)}}});
    ASSERT_EQ(two.status, 0);
    EXPECT_TRUE(two.out["moves"].empty());
}

TEST(InteractionCommand, ListsTheKeysEachCanvasActionShows)
{
    // Rows come back in the order of the requested actions, which is what the indexed checks rely
    // on.
    const InteractionRun run =
        interaction(QStringLiteral("shortcut"), {{"actions", {"open", "group", "dissolveGroup", "trash", "renameCard"}}});
    ASSERT_EQ(run.status, 0) << run.error.dump();
    const json &rows = run.out["shortcuts"];
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0]["keys"], "Ctrl+O");
    EXPECT_EQ(rows[1]["keys"], "Ctrl+Alt+G");
    EXPECT_EQ(rows[2]["keys"], "Ctrl+Alt+Shift+G");
    EXPECT_EQ(rows[3]["keys"], "Ctrl+Del");
    // The row carries the key twice: "keys" is the text to show, "key" a name for the key alone,
    // without modifiers.
    EXPECT_EQ(rows[3]["key"], "delete");
    // A known action without a shortcut gives null. An unknown action name is refused instead, as
    // the last test shows.
    EXPECT_TRUE(rows[4]["keys"].is_null());

    // Leaving "actions" out lists more than the five asked for above.
    const InteractionRun all = interaction(QStringLiteral("shortcut"), json::object());
    ASSERT_EQ(all.status, 0);
    EXPECT_GT(all.out["shortcuts"].size(), 5u);
}

// A frame without an id. JSON comparison treats 312 and 312.0 as equal, so it also serves as an
// expected value.
json rect(double x, double y, double w, double h)
{
    return {{"x", x}, {"y", y}, {"w", w}, {"h", h}};
}

TEST(InteractionCommand, SnapGathersTheVisibleCandidatesThenSnaps)
{
    // Of the cards, "me" is itself being dragged, "far" lies outside the visible area and "hidden"
    // is flagged, leaving c and the group g. The hidden card sits only 1 away from the moving
    // frame, so it would win the snap if it were let in.
    const json arguments = {
        {"moving", rect(100, 100, 50, 40)},
        {"visible", rect(0, 0, 1000, 800)},
        {"zoom", 1},
        {"devicePixelRatio", 1},
        {"dragged", {"me"}},
        {"cards",
         {card("me", 100, 100, 50, 40), card("c", 153, 400, 20, 20), card("far", 5000, 100, 50, 40),
          {{"id", "hidden"}, {"x", 101}, {"y", 101}, {"w", 50}, {"h", 40}, {"hidden", true}}}},
        {"groups", {card("g", 300, 0, 100, 138)}},
    };
    const InteractionRun run = interaction(QStringLiteral("snap"), arguments);
    ASSERT_EQ(run.status, 0) << run.error.dump();
    EXPECT_EQ(run.out["candidates"].size(), 2u);
    // The moving frame's right edge at 150 goes to c's left edge at 153, so dx is 3. Its bottom at
    // 140 goes to g's bottom at 138, so dy is -2. The two axes snap to different neighbours.
    EXPECT_EQ(run.out["offset"], json::parse(R"({"dx": 3.0, "dy": -2.0})"));
    // Guides span the snapped frame and the neighbour together. The frame now starts at (103, 98),
    // so the vertical guide runs from 98 to c's bottom at 420 and the horizontal one from 103 to
    // g's right edge at 400.
    EXPECT_EQ(run.out["guides"],
              json::parse(R"([{"axis": "vertical", "coordinate": 153.0, "start": 98.0, "end": 420.0},
                              {"axis": "horizontal", "coordinate": 138.0, "start": 103.0, "end": 400.0}])"));

    // Shift held: nothing snaps and no guide shows. Without a window the reach is 4 points.
    json suspended = arguments;
    suspended["modifiers"] = {"shift"};
    const InteractionRun off = interaction(QStringLiteral("snap"), suspended);
    ASSERT_EQ(off.status, 0) << off.error.dump();
    EXPECT_TRUE(off.out["suspended"].get<bool>());
    EXPECT_TRUE(off.out["guides"].empty());
    json windowless = arguments;
    windowless.erase("devicePixelRatio");
    const InteractionRun small = interaction(QStringLiteral("snap"), windowless);
    ASSERT_EQ(small.status, 0);
    EXPECT_EQ(small.out["threshold"], 4.0);
    // Both distances, 3 and 2, are within the reach of 4, so the result matches the first run.
    EXPECT_EQ(small.out["offset"], json::parse(R"({"dx": 3.0, "dy": -2.0})"));
}

TEST(InteractionCommand, GravityFollowsADragOutOfItsHomeAndBack)
{
    // The centers are successive positions of one drag, handled in a single run. Their order
    // matters: (250, 100) appears twice with different results, because the second time the card
    // has already escaped.
    const json arguments = {
        {"zoom", 1},
        {"groups", {card("home", 0, 0, 200, 200), card("other", 400, 0, 200, 200)}},
        {"element", card("c", 80, 80, 40, 40)},
        {"home", "home"},
        {"draggedCards", {"c"}},
        // 50 outside: home; 70 outside: escaped; back to 50: still out; 30: home again; into the other group.
        {"centers", {{250, 100}, {270, 100}, {250, 100}, {230, 100}, {420, 100}}},
    };
    const InteractionRun run = interaction(QStringLiteral("gravity"), arguments);
    ASSERT_EQ(run.status, 0) << run.error.dump();
    const json &steps = run.out["steps"];
    // ASSERT, because the loop below reads exactly five steps.
    ASSERT_EQ(steps.size(), 5u);
    const json targets = {"home", nullptr, nullptr, "home", "other"};
    // "Escaped" speaks of the home group only: it falls back to false on return at 30 outside, and
    // is true again in the last step although another group has caught the card.
    const json escaped = {false, true, true, false, true};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(steps[i]["target"], targets[i]) << i;
        EXPECT_EQ(steps[i]["escaped"], escaped[i]) << i;
        EXPECT_TRUE(steps[i]["engaged"].get<bool>()) << i;
    }
    // Home 50 outside: pulled back by 0.45 × 50, and the home bulges towards the card.
    EXPECT_DOUBLE_EQ(steps[0]["pull"]["dx"].get<double>(), -22.5);
    EXPECT_EQ(steps[0]["bump"]["group"], "home");
    // The card left across the right edge, x = 200, so that side is the one that bulges.
    EXPECT_EQ(steps[0]["bump"]["side"], "maxX");
    EXPECT_EQ(steps[4]["highlight"]["group"], "other");

    // Over a block gravity is off.
    const json block = {{"zoom", 1},
                        {"groups", {{{"id", "flow"}, {"x", 0}, {"y", 0}, {"w", 300}, {"h", 300}, {"kind", "flow"}}}},
                        {"element", card("c", 80, 80, 40, 40)}};
    const InteractionRun off = interaction(QStringLiteral("gravity"), block);
    ASSERT_EQ(off.status, 0) << off.error.dump();
    EXPECT_FALSE(off.out["steps"][0]["engaged"].get<bool>());
    // The highlight names the block under "block", where an ordinary group is named under "group".
    EXPECT_EQ(off.out["steps"][0]["highlight"]["block"], "flow");
    EXPECT_TRUE(off.out["steps"][0]["bump"].is_null());
}

TEST(InteractionCommand, DockKeepsClearOfTheMembers)
{
    const InteractionRun run = interaction(
        QStringLiteral("dock"),
        {{"element", rect(40, 80, 40, 40)},
         {"target", rect(100, 0, 300, 300)},
         {"obstacles", {rect(110, 60, 40, 40), rect(110, 110, 40, 40)}}});
    ASSERT_EQ(run.status, 0) << run.error.dump();
    // The element's right edge moves from 80 to 90, which leaves 10 to the target's edge at 100
    // and 20 to the members starting at 110. Both members overlap the element's height range of 80
    // to 120, so neither can be ignored.
    EXPECT_DOUBLE_EQ(run.out["dx"].get<double>(), 10);
    EXPECT_DOUBLE_EQ(run.out["frame"]["x"].get<double>(), 50);
    const InteractionRun home = interaction(
        QStringLiteral("dock"), {{"element", rect(190, 50, 40, 40)}, {"target", rect(0, 0, 200, 200)}, {"home", true}});
    ASSERT_EQ(home.status, 0) << home.error.dump();
    // With "home" set the element is drawn inside: its right edge goes from 230 to 188, which is
    // 12 within the edge at 200.
    EXPECT_DOUBLE_EQ(home.out["dx"].get<double>(), -42);
}

TEST(InteractionCommand, TransferModes)
{
    // The mode is JSON rather than text so that a row can expect null when no transfer is
    // possible.
    struct Case
    {
        json actions;
        json modifiers;
        json mode;
        const char *operation;
    };
    // Move wins when both are offered, and Ctrl asks for a copy. If the source allows only a move,
    // Ctrl does not fall back to it: the mode is null and the operation "none". A source that
    // offers only a copy gets one without Ctrl.
    const Case cases[] = {
        {{"copy", "move"}, json::array(), "move", "move"},
        {{"copy", "move"}, {"ctrl"}, "copy", "copy"},
        {{"move"}, {"ctrl"}, nullptr, "none"},
        {{"copy"}, json::array(), "copy", "copy"},
    };
    for (const Case &c : cases) {
        const InteractionRun run =
            interaction(QStringLiteral("transfer-mode"), {{"actions", c.actions}, {"modifiers", c.modifiers}});
        ASSERT_EQ(run.status, 0) << run.error.dump();
        EXPECT_EQ(run.out["mode"], c.mode) << c.actions.dump() << c.modifiers.dump();
        EXPECT_EQ(run.out["operation"], c.operation) << c.actions.dump() << c.modifiers.dump();
    }
}

TEST(InteractionCommand, StackLayoutAndDropDecisions)
{
    // Seven items in a 560-wide grid: five columns, two rows; the second row's first tile under (112, 112).
    InteractionRun run = interaction(
        QStringLiteral("stack-layout"),
        {{"count", 7}, {"width", 560}, {"visible", rect(0, 0, 500, 250)}, {"point", {{"x", 112}, {"y", 112}}},
         {"anchor", rect(100, 100, 200, 150)}, {"bounds", rect(0, 0, 1000, 800)}, {"topInset", 0}, {"leftInset", 0}});
    ASSERT_EQ(run.status, 0) << run.error.dump();
    EXPECT_EQ(run.out["columns"], 5);
    // Two rows take 220, less than the visible height of 250, so the visible range covers the
    // seven items, with its end exclusive.
    EXPECT_EQ(run.out["gridHeight"], 220);
    EXPECT_EQ(run.out["preferredHeight"], 300);
    EXPECT_EQ(run.out["visibleRange"], json({{"start", 0}, {"end", 7}}));
    // Tiles count from zero: five in the first row, then one more column along in the second,
    // gives 6.
    EXPECT_EQ(run.out["index"], 6);
    // The panel opens to the right of the anchor, whose right edge is 300, with a gap of 12, and
    // keeps the anchor's top. It ends at x = 872 and y = 400, inside the bounds.
    EXPECT_EQ(run.out["frame"], rect(312, 100, 560, 300));
    // The anchor, bounds and visible area are left out here; a count, a width and a point are
    // enough for the hit test.
    run = interaction(QStringLiteral("stack-layout"), {{"count", 7}, {"width", 560}, {"point", {{"x", 108}, {"y", 50}}}});
    EXPECT_EQ(run.out["index"], nullptr) << "the gap between tiles";

    // The group "day" has no kind of its own, only a calendar as its parent, so its rejection
    // below has to come from looking at the parent.
    const json groups = {{{"id", "source"}}, {{"id", "other"}}, {{"id", "cal"}, {"kind", "calendar"}},
                         {{"id", "day"}, {"parentId", "cal"}}};
    struct Case
    {
        json hit;
        bool copy;
        const char *kind;
        json target;
    };
    // A null hit means that the drop landed on no group, which is allowed and has no target.
    // Dropping back on the source changes nothing and is reported as "sameGroup". The id "gone" is
    // not in the list of groups and is rejected like a calendar's child.
    for (const Case &c : {Case{nullptr, false, "move", nullptr}, Case{nullptr, true, "copy", nullptr},
                          Case{"other", true, "copy", "other"}, Case{"source", false, "sameGroup", nullptr},
                          Case{"day", false, "rejected", nullptr}, Case{"gone", false, "rejected", nullptr}}) {
        run = interaction(QStringLiteral("stack-drop"),
                          {{"source", "source"}, {"hit", c.hit}, {"copy", c.copy}, {"groups", groups}});
        ASSERT_EQ(run.status, 0) << run.error.dump();
        EXPECT_EQ(run.out["kind"], c.kind) << c.hit.dump();
        EXPECT_EQ(run.out["target"], c.target) << c.hit.dump();
    }
}

// Malformed JSON arguments end with status 1 and the kind "invalidArguments", whichever subcommand
// receives them.
TEST(InteractionCommand, RefusesMalformedArguments)
{
    struct Case
    {
        const char *subcommand;
        json arguments;
    };
    // The rows cover names in the wrong case, absent fields, numbers out of range such as a width
    // of -1 or a zoom of 0, a number given as the text "0", unknown kinds or modifiers, and an
    // array where an object is expected.
    const Case cases[] = {
        {"align", {{"action", "AlignLeft"}, {"cards", json::array()}}},
        {"align", {{"action", "alignLeft"}}},
        {"align", {{"action", "alignLeft"}, {"cards", {{{"id", "a"}, {"x", 0}, {"y", 0}, {"w", -1}, {"h", 1}}}}}},
        {"align", {{"action", "alignLeft"}, {"cards", {{{"id", "a"}, {"x", "0"}, {"y", 0}, {"w", 1}, {"h", 1}}}}}},
        {"shortcut", {{"actions", {"noSuchAction"}}}},
        {"shortcut", json::array()},
        {"snap", {{"moving", {{"x", 0}}}, {"visible", {{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}}, {"zoom", 1}}},
        {"snap", {{"moving", {{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}}, {"visible", {{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}},
                  {"zoom", 0}}},
        {"gravity", {{"zoom", 1}, {"groups", {{{"id", "g"}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}, {"kind", "box"}}}},
                     {"element", {{"id", "c"}, {"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}}}},
        {"gravity", {{"zoom", 1}, {"element", {{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}}}},
        {"dock", {{"target", {{"x", 0}, {"y", 0}, {"w", 1}, {"h", 1}}}}},
        {"transfer-mode", {{"actions", {"steal"}}}},
        {"transfer-mode", {{"actions", {"copy"}}, {"modifiers", {"hyper"}}}},
        {"transfer-mode", json::object()},
        {"stack-layout", {{"width", 500}}},
        {"stack-layout", {{"count", -1}, {"width", 500}}},
        {"stack-drop", {{"groups", json::array()}}},
        {"stack-drop", {{"source", "s"}, {"groups", {{{"id", "g"}, {"kind", "box"}}}}}},
    };
    for (const Case &c : cases) {
        const InteractionRun run = interaction(QString::fromLatin1(c.subcommand), c.arguments);
        // EXPECT keeps the loop going, and the streamed arguments tell which row failed.
        EXPECT_EQ(run.status, 1) << c.arguments.dump();
        EXPECT_EQ(run.error["error"]["kind"], "invalidArguments") << c.arguments.dump();
    }
}

} // namespace
} // namespace zelvo
