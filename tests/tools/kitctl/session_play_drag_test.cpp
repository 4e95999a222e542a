// `kitctl session play --view` dragging on real files: cards into a group and out, a group nested in another, lifted
// out of its parent and out of a flow block, a group into a flow block, a Ctrl copy, a selection dragged out as
// files, a foreign drop naming our cards, and an archived space where no drag writes anything.

#include "kit/database/block_config.h"
#include "kit/database/card_record.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/database/session_record.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointF>
#include <QProcess>
#include <QRectF>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using nlohmann::json;

/// Copies of dropped files go into the scratch folder beside the database; "elsewhere" there stands for the
/// temporary places.
std::vector<json> playDrags(const QString &dbPath, const char *space, const json &script)
{
    // Step i of the script is answered by line i, which is how the tests index the result. What a
    // script stored in the database is there for the next call on the same path; the tests build
    // on that to prepare a nested group in one call and move it in another.
    const test::PlayedScript played =
        test::playScript({QStringLiteral("session"), QStringLiteral("play"), QStringLiteral("--db"), dbPath,
                          QStringLiteral("--space"), QString::fromLatin1(space), QStringLiteral("--view"),
                          QStringLiteral("2000x1200"), QStringLiteral("--import-dir"),
                          QFileInfo(dbPath).dir().filePath(QStringLiteral("imports")),
                          QStringLiteral("--temporary-root"),
                          QFileInfo(dbPath).dir().filePath(QStringLiteral("elsewhere"))},
                         script);
    // This does not stop the test, so callers assert the number of lines before they index into
    // them.
    EXPECT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    return played.lines;
}

// Points are canvas coordinates, not view coordinates: (20, 20) hits the card stored at (0, 0)
// even though the viewport begins at (-50, -50).
json dragAt(double x, double y)
{
    return {{"x", x}, {"y", y}};
}

/// The names of the delegate calls a step printed.
std::vector<std::string> callNames(const json &line)
{
    // A step without delegate calls gives an empty list. The order of the calls is kept, so
    // comparing with a full list also proves that nothing else was called.
    std::vector<std::string> names;
    for (const json &call : line.value("delegateCalls", json::array()))
        names.push_back(call["call"]);
    return names;
}

// Returns the first call with this name, or null. The pointer leads into `line`, so it is valid
// only until the vector holding that line is assigned again or destroyed.
const json *findCall(const json &line, const std::string &name)
{
    // Looking up a missing key with [] on a const json is undefined, so the key is checked first.
    if (!line.contains("delegateCalls"))
        return nullptr;
    for (const json &call : line["delegateCalls"]) {
        if (call["call"] == name)
            return &call;
    }
    return nullptr;
}

// Finds a card by its full id, such as "Da", or returns null. Like findCall, it points into the
// JSON it was given.
const json *snapshotCard(const json &snapshot, const std::string &id)
{
    for (const json &card : snapshot["cards"]) {
        if (card["id"] == id)
            return &card;
    }
    return nullptr;
}

// Space "D" (active) and "Z" (archived), each with loose cards a and b, plain groups G (card g) and H (card h) side
// by side, and a flow block F on the right; every card on a file of its own.
class SessionPlayDrag : public ::testing::Test
{
protected:
    // Fills a new database for each test. Ids are the space id followed by the short name, so card
    // a is "Da" in one space and "Za" in the other, and both spaces can share one database with
    // the same geometry.
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            for (const auto &[space, status] : {std::pair{"D", SessionRecord::Status::Active},
                                                std::pair{"Z", SessionRecord::Status::Archived}}) {
                const QString spaceId = test::insertSpace(
                    db, {.id = QString::fromLatin1(space), .name = QString::fromLatin1(space), .status = status});
                const auto group = [&](const char *id, QRectF frame, GroupRecord::Kind kind) {
                    // Only the flow block gets a configuration, with a single stage; plain groups
                    // are stored without one.
                    std::optional<BlockConfig> config;
                    if (kind == GroupRecord::Kind::Flow) {
                        config.emplace();
                        config->stages.append(BlockConfig::Stage{QStringLiteral("s1"), QStringLiteral("One"),
                                                                 std::nullopt, std::nullopt});
                    }
                    test::insertGroup(db, {.id = spaceId + QString::fromLatin1(id),
                                           .space = spaceId,
                                           .name = QString::fromLatin1(id),
                                           .kind = kind,
                                           .frame = frame,
                                           .blockConfig = config});
                };
                // H is G shifted right by 600, so a drag of 600 points from a spot in G ends at
                // the matching spot in H. F ends at x = 1900, still inside the 2000 point wide
                // view, which reaches from -50 to 1950.
                group("G", QRectF(0, 400, 500, 400), GroupRecord::Kind::Plain);
                group("H", QRectF(600, 400, 500, 400), GroupRecord::Kind::Plain);
                group("F", QRectF(1300, 400, 600, 400), GroupRecord::Kind::Flow);
                // Writes a real file for the card, such as "D/Da.txt", and remembers its path
                // under the card's id. The ref and the card share that id.
                const auto card = [&](const char *id, QPointF at, std::optional<const char *> groupId) {
                    const QString cardId = spaceId + QString::fromLatin1(id);
                    const QString path = dir.writeFile(QStringLiteral("%1/%2.txt").arg(spaceId, cardId), "text");
                    paths.insert(cardId, path);
                    test::insertRef(db, {.id = cardId, .space = spaceId, .path = path});
                    test::insertCard(db, {.id = cardId,
                                          .space = spaceId,
                                          .ref = cardId,
                                          .group = groupId ? std::optional(spaceId + QString::fromLatin1(*groupId))
                                                           : std::nullopt,
                                          .x = at.x(),
                                          .y = at.y()});
                };
                card("a", QPointF(0, 0), std::nullopt);
                card("b", QPointF(300, 0), std::nullopt);
                // Card g lies (40, 60) from the stored corner of G, and h lies the same way in H,
                // which keeps the two groups alike.
                card("g", QPointF(40, 460), "G");
                card("h", QPointF(640, 460), "H");
            }
        });
    }

    // First step of every script here, so the answers to the gestures begin at lines[1]. At scale
    // 1 a canvas point is as large as a view point.
    json start() const
    {
        return {{"op", "setViewport"}, {"x", -50}, {"y", -50}, {"scale", 1}};
    }

    test::TempDir dir;
    QString dbPath;
    // File path of each seeded card by card id, kept to check the URLs of a drag that leaves the
    // view.
    QHash<QString, QString> paths;
};

// Two scripts run on one database: the second picks the card up from the place and group that the
// first one stored.
TEST_F(SessionPlayDrag, ACardGoesIntoAGroupAndOutAgain)
{
    std::vector<json> lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(20, 20)}},
        {{"op", "drag"}, {"to", dragAt(660, 500)}},
        {{"op", "pointerState"}},
        {{"op", "release"}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(lines.size(), 6u);
    // A press alone only makes the drag pending; the move that follows starts it, and nothing is
    // written before the release.
    EXPECT_EQ(lines[1]["pointer"]["session"], "pendingCards");
    EXPECT_EQ(lines[2]["pointer"]["session"], "draggingCards");
    EXPECT_EQ(lines[3]["highlight"], "DH");
    const json *moved = findCall(lines[4], "applyCardMoves");
    ASSERT_NE(moved, nullptr) << lines[4].dump();
    // Exactly one group change is expected, for the dragged card, and the whole gesture makes one
    // history step.
    EXPECT_EQ(moved->at("args")["groupChanges"], json::array({{{"cardId", "Da"}, {"group", "DH"}}}));
    EXPECT_EQ(lines[4]["historySteps"].size(), 1u);
    EXPECT_EQ(lines[4]["pointer"]["session"], "idle");
    EXPECT_EQ(lines[4]["pointer"]["highlight"], nullptr);
    const json *card = snapshotCard(lines[5]["snapshot"], "Da");
    ASSERT_NE(card, nullptr);
    EXPECT_EQ((*card)["groupId"], "DH");

    // Out again onto empty canvas, from where the card now lies.
    const double x = (*card)["x"].get<double>() + 10;
    // Both coordinates are copied out before `lines` is assigned again, since `card` and `moved`
    // point into the old lines and dangle afterwards.
    const double y = (*card)["y"].get<double>() + 10;
    // The path is relative to the card's stored position, because the store need not leave a card
    // exactly where the pointer let go.
    lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(x, y)}},
        {{"op", "drag"}, {"to", dragAt(x + 500, y - 350)}},
        {{"op", "release"}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(lines.size(), 5u);
    moved = findCall(lines[3], "applyCardMoves");
    ASSERT_NE(moved, nullptr) << lines[3].dump();
    // A null group in the change means that the card leaves its group and joins no other.
    EXPECT_EQ(moved->at("args")["groupChanges"], json::array({{{"cardId", "Da"}, {"group", nullptr}}}));
    // The default makes a missing "groupId" and a null one count alike as a card without a group.
    EXPECT_EQ(snapshotCard(lines[4]["snapshot"], "Da")->value("groupId", json(nullptr)), nullptr);
}

// The groups arrange themselves around their one card: G is drawn at (28, 417) and is 186 × 201 points, H likewise
// 600 points to the right; (208, 612) is G's body below and right of its card.
TEST_F(SessionPlayDrag, AGroupDroppedOnAnotherIsNested)
{
    // G is drawn from (28, 417) to (214, 618), and its card, 162 × 146 at (40, 460), ends at (202,
    // 606). The press at (208, 612) is therefore past the card but still 6 points inside the
    // group, so it takes the group and not the card.
    const std::vector<json> lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(208, 612)}},
        {{"op", "drag"}, {"to", dragAt(808, 612)}},
        {{"op", "release"}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1]["pointer"]["session"], "pendingGroup");
    EXPECT_EQ(lines[2]["pointer"]["session"], "draggingGroup");
    const json *reparent = findCall(lines[3], "reparentPlainGroup");
    ASSERT_NE(reparent, nullptr) << lines[3].dump();
    EXPECT_EQ(reparent->at("args")["group"], "DG");
    EXPECT_EQ(reparent->at("args")["into"], "DH");
    EXPECT_EQ(lines[3]["historySteps"].size(), 1u);
    for (const json &group : lines[4]["snapshot"]["groups"]) {
        if (group["id"] == "DG")
            EXPECT_EQ(group["parentId"], "DH");
    }
}

// Reads a frame from the answer to a "frames" step, where `kind` is "groups" or "cards". A missing
// id throws instead of giving null. The result is a copy and outlives the lines it came from.
QRectF frameOf(const json &frames, const char *kind, const std::string &id)
{
    const json &frame = frames.at(kind).at(id);
    return QRectF(frame.at("x").get<double>(), frame.at("y").get<double>(), frame.at("w").get<double>(),
                  frame.at("h").get<double>());
}

// Finds a group as the snapshot lists it, or returns null. The "frame" in it is the stored one,
// which for a group inside another can differ from the drawn one that frameOf reads.
const json *snapshotGroup(const json &snapshot, const std::string &id)
{
    for (const json &group : snapshot["groups"]) {
        if (group["id"] == id)
            return &group;
    }
    return nullptr;
}

// Dragged onto the group's card, the card is drawn over it while it moves, lands in the group and gets room there.
TEST_F(SessionPlayDrag, ACardDroppedOnAGroupsCardIsDrawnOnTopAndGetsRoom)
{
    // The card is held 20 points in from its corner, so a release at (700, 500) would put it at
    // (680, 480). That overlaps card h, which covers (640, 460) to (802, 606), so the drop has to
    // make room.
    const std::vector<json> lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(20, 20)}},
        {{"op", "drag"}, {"to", dragAt(700, 500)}},
        {{"op", "pointerState"}},
        {{"op", "release"}},
        {{"op", "wait"}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3]["drawnOnTop"], json::array({"Da"}));
    // After the release no card may stay in the list of those drawn on top.
    EXPECT_EQ(lines[4]["pointer"]["drawnOnTop"], json::array());
    EXPECT_EQ(snapshotCard(lines[6]["snapshot"], "Da")->value("groupId", json(nullptr)), "DH");
    // Where the store put them (the view may still be springing the card to its place).
    const auto stored = [&](const char *id) {
        const json &card = *snapshotCard(lines[6]["snapshot"], id);
        // Only the position is read from the snapshot; the card size of 162 × 146 is written here
        // and has to follow the real card size if that changes.
        return QRectF(card["x"].get<double>(), card["y"].get<double>(), 162, 146);
    };
    const json &group = snapshotGroup(lines[6]["snapshot"], "DH")->at("frame");
    const QRectF dropped = stored("Da");
    // Both conditions count: the dropped card must be clear of h and must also lie wholly inside
    // the group's stored frame, so the group has to hold both cards.
    EXPECT_FALSE(dropped.intersects(stored("Dh"))) << lines[4].dump();
    EXPECT_TRUE(QRectF(group["x"].get<double>(), group["y"].get<double>(), group["w"].get<double>(),
                       group["h"].get<double>())
                    .contains(dropped));
}

// G is first nested in H (as above); a nested group is then pressed where the view draws it, which the "frames" step
// reports, since a group in another is placed by its parent's layout rather than its stored frame.
TEST_F(SessionPlayDrag, ANestedGroupIsLiftedOutOfItsParent)
{
    // Only prepares the nesting in the database; its answers are not needed.
    playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(208, 612)}},
        {{"op", "drag"}, {"to", dragAt(808, 612)}},
        {{"op", "release"}},
    }));
    std::vector<json> lines = playDrags(dbPath, "D", json::array({start(), {{"op", "frames"}}}));
    ASSERT_EQ(lines.size(), 2u);
    // G's body below and right of its card, clear of H's card.
    const QRectF group = frameOf(lines[1], "groups", "DG");
    // The same spot as (208, 612) in the loose G, 6 points in from the corner, but worked out from
    // the drawn frame because the parent now decides where G lies.
    const QPointF body = group.bottomRight() - QPointF(6, 6);
    // Preconditions of the press below: the point lies within the parent, yet on neither card, as
    // a press on a card would drag the card instead of the group.
    ASSERT_TRUE(frameOf(lines[1], "groups", "DH").contains(body));
    ASSERT_FALSE(frameOf(lines[1], "cards", "Dg").contains(body));
    ASSERT_FALSE(frameOf(lines[1], "cards", "Dh").contains(body));

    lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(body.x(), body.y())}},
        {{"op", "drag"}, {"to", dragAt(1100, 150)}},
        {{"op", "pointerState"}},
        {{"op", "release"}},
        {{"op", "frames"}, {"groups", {"DG"}}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1]["pointer"]["session"], "pendingGroup");
    EXPECT_EQ(lines[3]["session"], "draggingGroup");
    // The pointer is over empty canvas above the row of groups, so no drop target is lit, and the
    // release then means lifting out.
    EXPECT_EQ(lines[3]["highlight"], nullptr);
    const json *lift = findCall(lines[4], "liftSubgroup");
    ASSERT_NE(lift, nullptr) << lines[4].dump();
    // The full list is compared, so a second call beside the lift, such as a separate card move,
    // would fail here.
    EXPECT_EQ(callNames(lines[4]), std::vector<std::string>({"liftSubgroup"}));
    EXPECT_EQ(lift->at("args")["group"], "DG");
    // Carried with the pointer: the same size, moved by the pointer's way.
    const QPointF carried = QPointF(1100, 150) - body;
    // The frame is a list of x, y, width and height. If the press were at (800, 600), the way to
    // (1100, 150) would be (300, -450), added to the corner while the size stays. The outer
    // parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(lift->at("args")["frame"],
              (json{group.x() + carried.x(), group.y() + carried.y(), group.width(), group.height()}));
    // The group's own card travels in the same call, so group and card move together in one
    // history step.
    ASSERT_EQ(lift->at("args")["moves"].size(), 1u);
    EXPECT_EQ(lift->at("args")["moves"][0]["cardId"], "Dg");
    EXPECT_EQ(lines[4]["historySteps"].size(), 1u);
    // The view draws the lifted group where it was let go, no longer where the parent's layout had
    // placed it.
    EXPECT_EQ(frameOf(lines[5], "groups", "DG").topLeft(), group.topLeft() + carried);
    const json *lifted = snapshotGroup(lines[6]["snapshot"], "DG");
    ASSERT_NE(lifted, nullptr);
    EXPECT_EQ((*lifted)["parentId"], nullptr);
    // Only the link between the groups is cut; card g still belongs to G.
    EXPECT_EQ(snapshotCard(lines[6]["snapshot"], "Dg")->value("groupId", json(nullptr)), "DG");
}

// The nested G carried from H straight into the flow block, where it shows as a block item (not at its stored
// frame), and lifted out of the block onto the empty canvas.
TEST_F(SessionPlayDrag, ANestedGroupGoesIntoTheFlowBlockAndIsLiftedOutAgain)
{
    // Nests G in H first, so that the next drag starts from a group that already has a parent.
    playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(208, 612)}},
        {{"op", "drag"}, {"to", dragAt(808, 612)}},
        {{"op", "release"}},
    }));
    std::vector<json> lines = playDrags(dbPath, "D", json::array({start(), {{"op", "frames"}, {"groups", {"DG"}}}}));
    ASSERT_EQ(lines.size(), 2u);
    const QPointF body = frameOf(lines[1], "groups", "DG").bottomRight() - QPointF(6, 6);
    // The release point (1480, 612) lies well inside F, whose stored frame covers x 1300 to 1900
    // and y 400 to 800.
    lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(body.x(), body.y())}},
        {{"op", "drag"}, {"to", dragAt(1480, 612)}},
        {{"op", "pointerState"}},
        {{"op", "release"}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3]["highlight"], "DF");
    // A flow block takes the group through dropGroup with a "block" argument, whereas a plain
    // group takes it through reparentPlainGroup with "into".
    const json *into = findCall(lines[4], "dropGroup");
    ASSERT_NE(into, nullptr) << lines[4].dump();
    EXPECT_EQ(into->at("args")["group"], "DG");
    EXPECT_EQ(into->at("args")["block"], "DF");
    EXPECT_EQ(lines[4]["historySteps"].size(), 1u);
    EXPECT_EQ((*snapshotGroup(lines[5]["snapshot"], "DG"))["parentId"], "DF");

    // In the block G is drawn as a block item, not at its stored frame; pressed there it comes out.
    lines = playDrags(dbPath, "D", json::array({start(), {{"op", "frames"}, {"groups", {"DG", "DF"}}, {"cards", {"Dg"}}},
                                                {{"op", "snapshot"}}}));
    ASSERT_EQ(lines.size(), 3u);
    const QRectF item = frameOf(lines[1], "groups", "DG");
    const json &stored = (*snapshotGroup(lines[2]["snapshot"], "DG"))["frame"];
    // A size different from the stored one shows that the block lays the item out itself, so the
    // press below must use the drawn frame.
    EXPECT_NE(item.size(), QSizeF(stored["w"].get<double>(), stored["h"].get<double>()));
    EXPECT_TRUE(frameOf(lines[1], "groups", "DF").contains(item));
    // The card is hidden while its group is a block item, so a press at the item's centre takes
    // the group rather than the card.
    EXPECT_EQ(lines[1]["cards"]["Dg"]["hidden"], true);
    lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(item.center().x(), item.center().y())}},
        {{"op", "drag"}, {"to", dragAt(1000, 100)}},
        {{"op", "pointerState"}},
        {{"op", "release"}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1]["pointer"]["session"], "pendingGroup");
    EXPECT_EQ(lines[3]["session"], "draggingGroup");
    EXPECT_EQ(lines[3]["highlight"], nullptr);
    EXPECT_EQ(callNames(lines[4]), std::vector<std::string>({"liftSubgroup"}));
    EXPECT_EQ(findCall(lines[4], "liftSubgroup")->at("args")["group"], "DG");
    // The step's text is compared word for word. It shows the names G and F, not the ids DG and
    // DF.
    EXPECT_EQ(lines[4]["historySteps"], (json{"把「G」移出框架「F」"}));
    EXPECT_EQ((*snapshotGroup(lines[5]["snapshot"], "DG"))["parentId"], nullptr);
    // Card g kept its group through both moves, into the block and out of it.
    EXPECT_EQ(snapshotCard(lines[5]["snapshot"], "Dg")->value("groupId", json(nullptr)), "DG");
}

TEST_F(SessionPlayDrag, AGroupDroppedOnTheFlowBlockGoesIntoIt)
{
    // Here G starts loose on the canvas, without a parent, and must reach the block by the same
    // dropGroup call as the nested G does.
    const std::vector<json> lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(208, 612)}},
        {{"op", "drag"}, {"to", dragAt(1480, 612)}},
        {{"op", "pointerState"}},
        {{"op", "release"}},
    }));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3]["highlight"], "DF");
    const json *into = findCall(lines[4], "dropGroup");
    ASSERT_NE(into, nullptr) << lines[4].dump();
    EXPECT_EQ(into->at("args")["group"], "DG");
    EXPECT_EQ(into->at("args")["block"], "DF");
}

TEST_F(SessionPlayDrag, AHandleResizesTheSelectedGroup)
{
    // The first press and release only select G. The second press is on its drawn corner, 28 + 186
    // = 214 and 417 + 201 = 618, where the selected group is resized instead of dragged.
    const std::vector<json> lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(208, 612)}},
        {{"op", "release"}},
        {{"op", "press"}, {"at", dragAt(214, 618)}},
        {{"op", "drag"}, {"to", dragAt(274, 718)}},
        {{"op", "release"}},
    }));
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2]["selectedGroupId"], "DG");
    EXPECT_EQ(lines[3]["pointer"]["session"], "resizingGroup");
    const json *resize = findCall(lines[5], "resizeGroup");
    ASSERT_NE(resize, nullptr) << lines[5].dump();
    // Entries 2 and 3 are width and height. The pointer moves by (60, 100), so 186 + 60 = 246 and
    // 201 + 100 = 301.
    EXPECT_EQ(resize->at("args")["frame"][2], 246);
    EXPECT_EQ(resize->at("args")["frame"][3], 301);
    EXPECT_EQ(lines[5]["historySteps"].size(), 1u);
}

TEST_F(SessionPlayDrag, CtrlCopiesAndASelectionGoesOutAsFiles)
{
    // Ctrl goes down after the drag has begun and before the release, so the drag turns into a
    // copy on the way. It is cleared again before the second drag, which must not be a copy. That
    // drag ends at x = -300, beyond the view's left edge at -50, and so leaves the view.
    const std::vector<json> lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(320, 20)}},
        {{"op", "drag"}, {"to", dragAt(700, 500)}},
        {{"op", "flags"}, {"modifiers", {"ctrl"}}},
        {{"op", "release"}},
        {{"op", "flags"}, {"modifiers", json::array()}},
        {{"op", "select"}, {"cards", {"Da", "Db"}}},
        {{"op", "press"}, {"at", dragAt(20, 20)}},
        {{"op", "drag"}, {"to", dragAt(-300, 20)}},
        {{"op", "endDrag"}},
    }));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[3]["pointer"]["referenceCopy"], true);
    const json *copy = findCall(lines[4], "copyCardsToGroups");
    ASSERT_NE(copy, nullptr) << lines[4].dump();
    // Maps each copied card to the group that receives the copy; the double braces build an object
    // and not a list.
    EXPECT_EQ(copy->at("args")["toGroups"], (json{{"Db", "DH"}}));
    EXPECT_EQ(lines[4]["historySteps"].size(), 1u);

    // The drag of files starts on the step that leaves the view, without waiting for a release.
    ASSERT_TRUE(lines[8].contains("drags")) << lines[8].dump();
    // The press was on card a alone, yet both selected cards go out, in the order in which they
    // were selected.
    const json &items = lines[8]["drags"][0]["items"];
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["cardId"], "Da");
    EXPECT_EQ(items[0]["url"], QUrl::fromLocalFile(paths["Da"]).toString().toStdString());
    EXPECT_TRUE(items[0]["image"].is_object());
    EXPECT_EQ(lines[8]["pointer"]["draggingOut"], (json{"Da", "Db"}));
    // Ending the drag only clears the dragged out state; the space gets no history step for files
    // that went elsewhere.
    EXPECT_EQ(callNames(lines[9]), std::vector<std::string>({"didChangeDraggingOut"}));
    EXPECT_TRUE(lines[9]["historySteps"].empty());
    EXPECT_EQ(lines[9]["pointer"]["draggingOut"], json::array());
}

TEST_F(SessionPlayDrag, AForeignDragNamingOurCardsIsTakenAsItsFiles)
{
    // "elsewhere" is the folder that playDrags passes as the temporary root, so this file counts
    // as temporary and is copied on import instead of being used in place.
    const QString dropped = dir.writeFile(QStringLiteral("elsewhere/new.txt"), "new");
    // The drop carries a file URL and also the id of the existing card a, with "other" as its
    // source. Only the URL may have an effect.
    const std::vector<json> lines = playDrags(dbPath, "D", json::array({
        start(),
        {{"op", "drop"},
         {"at", dragAt(1000, 100)},
         {"mime", {{"urls", {dropped.toStdString()}}, {"data", {{"application/x-zelvo-canvas-card-id", "Da"}}}}},
         {"source", "other"}},
        {{"op", "wait"}},
        {{"op", "snapshot"}},
    }));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1]["action"], "copy");
    // The drop goes to the space as a plain drop of files; nothing reads the card id the other client put in.
    EXPECT_EQ(callNames(lines[1]), std::vector<std::string>({"didChangeExternalAppDragTargeting",
                                                             "didDropExternalPasteboard",
                                                             "didEndExternalAppDragSession"}));
    // The arguments of this call are a list, and its second entry is the drop point in canvas
    // coordinates.
    EXPECT_EQ(findCall(lines[1], "didDropExternalPasteboard")->at("args")[1], (json{{"x", 1000.0}, {"y", 100.0}}));
    // The file lies in a temporary place: its copy in the scratch import folder becomes a fifth card.
    EXPECT_EQ(lines[3]["snapshot"]["cards"].size(), 5u);
    // Counts folders directly under "imports", one for the one import. Without NoDotAndDotDot the
    // entries "." and ".." would be counted too and give 3.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("imports"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(SessionPlayDrag, AnArchivedSpaceStartsNoDragAndWritesNothing)
{
    const QString dropped = dir.writeFile(QStringLiteral("elsewhere/new.txt"), "new");
    // Space Z has the same layout as D, so these are the gestures that move a card and nest a
    // group there; only the archived status differs.
    const std::vector<json> lines = playDrags(dbPath, "Z", json::array({
        start(),
        {{"op", "press"}, {"at", dragAt(20, 20)}},
        {{"op", "drag"}, {"to", dragAt(660, 500)}},
        {{"op", "release"}},
        {{"op", "press"}, {"at", dragAt(208, 612)}},
        {{"op", "drag"}, {"to", dragAt(808, 612)}},
        {{"op", "release"}},
        {{"op", "drop"}, {"at", dragAt(1000, 100)}, {"mime", {{"urls", {dropped.toStdString()}}}}},
    }));
    ASSERT_EQ(lines.size(), 8u);
    // The line read is the one after the move: the session is still pending, where the active
    // space would already report a drag.
    EXPECT_EQ(lines[2]["pointer"]["session"], "pendingCards");
    EXPECT_EQ(lines[5]["pointer"]["session"], "pendingGroup");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i]["historySteps"].empty()) << lines[i].dump();
        EXPECT_FALSE(lines[i].contains("drags"));
        // Calls that report selection or drop targeting are allowed, as they change no stored
        // data. Any other name fails, among them applyCardMoves, reparentPlainGroup and
        // didDropExternalPasteboard.
        for (const std::string &name : callNames(lines[i]))
            EXPECT_TRUE(name == "didChangeSelection" || name == "didSelectGroup"
                        || name == "didChangeExternalAppDragTargeting" || name == "didEndExternalAppDragSession")
                << name;
    }
    // The drop of files from outside is refused as well: the source is told that no action took
    // place.
    EXPECT_EQ(lines[7]["action"], "none");
    EXPECT_EQ(lines[7]["taken"], false);
}

} // namespace
} // namespace zelvo
