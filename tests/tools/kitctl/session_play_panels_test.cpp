// `kitctl session play --view` on real files with the stack browse panel and the calendar day drawer: cards dragged
// out of a stack land on the canvas as one step, a drop back onto their stack is refused, and a drawer row dropped
// on a day lane moves its card to that day while the "earlier" lane refuses it.

#include "kit/database/block_config.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

// Drives two panels of the canvas view, the stack browser and the calendar's day drawer, and
// checks where the dragged cards end up. The fixture stores a stack and a week calendar; play()
// runs a script on them in a 1200 × 800 view, and cardOf() finds a card in the printed snapshot.
// Accepted and refused drops are told apart by the history: an accepted one adds a single step, a
// refused one adds none. A second play() on the same database starts a new run, which has to set
// its viewport again.
json panelsAt(double x, double y)
{
    return {{"x", x}, {"y", y}};
}

/// Space "P": a collapsed group "S" holding Pa, Pb and Pc, and a week calendar block "C" (2 to 8 March 2026)
/// focused on the 3rd, holding Ca and Cb on that day.
class SessionPlayPanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            test::insertSpace(db, {.id = QStringLiteral("P"), .name = QStringLiteral("P")});
            test::insertGroup(db, {.id = QStringLiteral("S"),
                                   .space = QStringLiteral("P"),
                                   .name = QStringLiteral("Stack"),
                                   .frame = QRectF(40, 40, 300, 200),
                                   .collapsed = true});
            test::insertGroup(db, {.id = QStringLiteral("C"),
                                   .space = QStringLiteral("P"),
                                   .name = QStringLiteral("Week"),
                                   .frame = QRectF(40, 320, 760, 420)});
            // The cards of both groups, with their slot as text; an empty slot means that none is
            // stored.
            for (const auto &[id, group, slot] : {std::tuple{"Pa", "S", ""}, std::tuple{"Pb", "S", ""},
                                                  std::tuple{"Pc", "S", ""}, std::tuple{"Ca", "C", "2026-03-03"},
                                                  std::tuple{"Cb", "C", "2026-03-03"}}) {
                const QString card = QString::fromLatin1(id);
                const QString path = dir.writeFile(QStringLiteral("P/%1.txt").arg(card), "text");
                test::insertRef(db, {.id = "r" + card, .space = QStringLiteral("P"), .path = path});
                test::insertCard(db, {.id = card,
                                      .space = QStringLiteral("P"),
                                      .ref = "r" + card,
                                      .group = QString::fromLatin1(group),
                                      .x = 60,
                                      .y = group == std::string("S") ? 80.0 : 360.0,
                                      .slot = *slot ? std::optional(QString::fromLatin1(slot)) : std::nullopt});
            }
        });
        BlockConfig config;
        // The week starts on Monday, 2 March 2026. The day is dereferenced without a check because
        // the literal is a valid date.
        config.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Week,
                                                     *CalendarDay::fromRawValue(u"2026-03-02"));
        // The focused day is the one whose cards the drawer lists, so it must match the slot given
        // to "Ca" and "Cb".
        config.calendar->focusedSlot = QStringLiteral("2026-03-03");
        SessionStore(queue).setGroupKind(QStringLiteral("C"), GroupRecord::Kind::Calendar, config,
                                         QStringLiteral("P"));
        // Changing the kind files the members anew; they go on the 3rd afterwards.
        queue->write([](Database &db) { db.execute("UPDATE cards SET slot = '2026-03-03' WHERE group_id = 'C'"); });
    }

    std::vector<json> play(const json &script)
    {
        // The view is always given, as both panels belong to it, and its size stays the same so
        // that positions from one run hold in the next.
        const test::PlayedScript played =
            test::playScript({QStringLiteral("session"), QStringLiteral("play"), QStringLiteral("--db"), dbPath,
                              QStringLiteral("--space"), QStringLiteral("P"), QStringLiteral("--view"),
                              QStringLiteral("1200x800")},
                             script);
        EXPECT_EQ(played.exitCode, 0) << played.standardError.toStdString();
        return played.lines;
    }

    // Returns a pointer into the snapshot, valid only as long as the snapshot is, or null when it
    // has no card of that id.
    static const json *cardOf(const json &snapshot, const char *id)
    {
        for (const json &card : snapshot["cards"]) {
            if (card["id"] == id)
                return &card;
        }
        return nullptr;
    }

    test::TempDir dir;
    QString dbPath;
};

TEST_F(SessionPlayPanels, CardsDraggedOutOfAStackLandInOneStepAndNotOnTheirOwnStack)
{
    // The first drop, at 120, 120, falls within the stack's frame (40 to 340 across, 40 to 240
    // down). The second, at 1000, 120, lies to the right of both groups. The panel is opened and
    // the two cards are selected again before the second drag, so it does not depend on what the
    // refused drop left behind.
    const std::vector<json> lines = play(json::array({
        {{"op", "setViewport"}, {"x", -20}, {"y", -20}, {"scale", 1}},
        {{"op", "stackBrowse"}, {"open", "S"}},
        {{"op", "stackBrowseClick"}, {"item", "Pa"}},
        {{"op", "stackBrowseClick"}, {"item", "Pb"}, {"modifiers", {"ctrl"}}},
        // Back onto the stack itself: refused, nothing recorded.
        {{"op", "stackBrowseDrag"}, {"item", "Pa"}},
        {{"op", "drop"}, {"at", panelsAt(120, 120)}, {"fromDrag", true}, {"source", "self"}},
        {{"op", "endDrag"}},
        // Onto empty canvas: both selected cards leave the stack in one step.
        {{"op", "stackBrowse"}, {"open", "S"}},
        {{"op", "stackBrowseClick"}, {"item", "Pa"}},
        {{"op", "stackBrowseClick"}, {"item", "Pb"}, {"modifiers", {"ctrl"}}},
        {{"op", "stackBrowseDrag"}, {"item", "Pa"}},
        {{"op", "drop"}, {"at", panelsAt(1000, 120)}, {"fromDrag", true}, {"source", "self"}},
        {{"op", "endDrag"}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(lines.size(), 14u);
    const json &opened = lines[1]["stackBrowse"];
    EXPECT_EQ(opened["path"], json({"S"})) << lines[1].dump();
    EXPECT_EQ(opened["items"].size(), 3u);
    // The click with Ctrl adds "Pb" to the selection; a plain click had chosen "Pa" alone.
    EXPECT_EQ(lines[3]["stackBrowse"]["selection"], json({"Pa", "Pb"})) << lines[3].dump();
    ASSERT_FALSE(lines[4]["drags"].empty()) << lines[4].dump();
    // The drag names only "Pa" but carries both cards, because the item grabbed is part of the
    // selection.
    EXPECT_EQ(lines[4]["drags"][0]["items"].size(), 2u);

    EXPECT_FALSE(lines[5]["taken"].get<bool>()) << lines[5].dump();
    EXPECT_TRUE(lines[5]["historySteps"].empty());

    EXPECT_TRUE(lines[11]["taken"].get<bool>()) << lines[11].dump();
    // Two cards moved, one history step: a single undo would bring both back.
    EXPECT_EQ(lines[11]["historySteps"].size(), 1u) << lines[11].dump();
    const json &snapshot = lines[13]["snapshot"];
    for (const char *id : {"Pa", "Pb"}) {
        const json *card = cardOf(snapshot, id);
        ASSERT_NE(card, nullptr) << id;
        // A loose card may be printed without a group or with a null one; either counts.
        EXPECT_TRUE(!card->contains("groupId") || (*card)["groupId"].is_null()) << card->dump();
    }
    // "Pc" was not selected and stays in the stack.
    EXPECT_EQ((*cardOf(snapshot, "Pc"))["groupId"], "S");
}

TEST_F(SessionPlayPanels, ADrawerRowDroppedOnADayLaneMovesItsCardThereButEarlierRefusesIt)
{
    // This run only looks: it reads the drawer's rows and the lanes' frames, so the drop points of
    // the next run come from the real layout instead of fixed numbers.
    const std::vector<json> looked = play(json::array({
        {{"op", "setViewport"}, {"x", -20}, {"y", -20}, {"scale", 1}},
        {{"op", "drawer"}},
        {{"op", "blockLanes"}, {"block", "C"}},
    }));
    ASSERT_EQ(looked.size(), 3u);
    EXPECT_EQ(looked[1]["block"], "C") << looked[1].dump();
    EXPECT_EQ(looked[1]["itemIds"], json({"Ca", "Cb"}));
    const json &lanes = looked[2]["lanes"];
    // Ten lanes: the seven days of the week and three others, "earlier" among them.
    ASSERT_EQ(lanes.size(), 10u) << looked[2].dump();
    // The middle of a lane's frame, well away from its neighbours: a lane at x 100 that is 80 wide
    // gives 140. The frames hold for the second run only because it sets the same viewport.
    const auto centre = [&](int lane) {
        const json &frame = lanes[lane];
        return panelsAt(frame["x"].get<double>() + frame["w"].get<double>() / 2,
                        frame["y"].get<double>() + frame["h"].get<double>() / 2);
    };

    // Lane 5 is Thursday 5 March; lane 1 is "earlier".
    const std::vector<json> lines = play(json::array({
        {{"op", "setViewport"}, {"x", -20}, {"y", -20}, {"scale", 1}},
        {{"op", "drawerDrag"}, {"item", "Ca"}, {"at", centre(5)}},
        {{"op", "drawerDrop"}, {"item", "Ca"}, {"at", centre(5)}},
        {{"op", "drawerDrop"}, {"item", "Cb"}, {"at", centre(1)}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(lines.size(), 5u);
    // While the row is dragged, the block marks the lane under it; the entry is keyed by the
    // block's id.
    EXPECT_EQ(lines[1]["highlightedLanes"]["C"], 5) << lines[1].dump();
    EXPECT_EQ(lines[2]["historySteps"].size(), 1u) << lines[2].dump();
    // The "earlier" lane stands for no single day that a card could be given, so the drop records
    // nothing.
    EXPECT_TRUE(lines[3]["historySteps"].empty()) << lines[3].dump();
    const json &snapshot = lines[4]["snapshot"];
    // The new slot is the date of the lane itself, while "Cb" keeps the 3rd after its refused
    // drop.
    EXPECT_EQ((*cardOf(snapshot, "Ca"))["slot"], "2026-03-05") << snapshot.dump();
    EXPECT_EQ((*cardOf(snapshot, "Cb"))["slot"], "2026-03-03");
}

} // namespace
} // namespace zelvo
