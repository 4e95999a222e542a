// `kitctl session play --view` on real files: the space shown in an offscreen canvas as the window shows it, driven
// by right-clicks, menu items, keys, hover and alignment, and the same steps refused in an archived space.

#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QDateTime>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>

namespace zelvo {
namespace {

using nlohmann::json;

std::vector<json> playView(const QString &dbPath, const char *space, const json &script)
{
    const test::PlayedScript played =
        test::playScript({QStringLiteral("session"), QStringLiteral("play"), QStringLiteral("--db"), dbPath,
                          QStringLiteral("--space"), QString::fromLatin1(space), QStringLiteral("--view"),
                          QStringLiteral("1200x800")},
                         script);
    EXPECT_EQ(played.exitCode, 0) << played.standardError.toStdString();
    return played.lines;
}

/// The item of a menu tree (submenus included) that shows these keys, and the titles that lead to it.
const json *itemWithKeys(const json &menu, const std::string &keys, json *path = nullptr)
{
    for (const json &item : menu) {
        if (item.value("keys", std::string()) == keys) {
            if (path)
                path->push_back(item["title"]);
            return &item;
        }
        if (item.contains("submenu")) {
            json inner = json::array({item["title"]});
            if (const json *found = itemWithKeys(item["submenu"], keys, &inner)) {
                if (path)
                    path->insert(path->end(), inner.begin(), inner.end());
                return found;
            }
        }
    }
    return nullptr;
}

json at(double x, double y)
{
    return {{"x", x}, {"y", y}};
}

// Space "V" (active) and space "Z" (archived), each with four loose cards on files of their own, in a row.
class SessionPlayView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dbPath = dir.filePath("db.sqlite");
        auto queue = DatabaseQueue::open(dbPath);
        DatabaseManager::migrator().migrate(*queue);
        queue->write([&](Database &db) {
            for (const auto &[id, status] : {std::pair{"V", SessionRecord::Status::Active},
                                             std::pair{"Z", SessionRecord::Status::Archived}}) {
                const QString space = test::insertSpace(
                    db, {.id = QString::fromLatin1(id), .name = QString::fromLatin1(id), .status = status});
                int n = 0;
                for (const char *card : {"a", "b", "c", "d"}) {
                    const QString ref = space + QString::fromLatin1(card);
                    const QString path = dir.writeFile(QStringLiteral("%1/%2.txt").arg(space, ref), "text");
                    test::insertRef(db, {.id = ref, .space = space, .path = path});
                    test::insertCard(db, {.id = space + QString::fromLatin1(card),
                                          .space = space,
                                          .ref = ref,
                                          .x = 300.0 * n,
                                          .y = 40.0 * n});
                    ++n;
                }
            }
        });
    }

    test::TempDir dir;
    QString dbPath;
};

TEST_F(SessionPlayView, GroupsByTheMenuAndHovers)
{
    const json script = json::array({
        {{"op", "setViewport"}, {"x", -50}, {"y", -50}, {"scale", 1}},
        {{"op", "hover"}, {"at", at(80, 70)}},
        {{"op", "key"}, {"key", "a"}, {"modifiers", {"ctrl"}}},
        {{"op", "contextMenu"}, {"at", at(80, 70)}},
    });
    std::vector<json> lines = playView(dbPath, "V", script);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["visible"]["x"], -50);
    EXPECT_EQ(lines[1]["hover"], "Va");
    EXPECT_EQ(lines[1]["port"], "Va");
    EXPECT_EQ(lines[2]["selection"], json({"Va", "Vb", "Vc", "Vd"}));
    // The selection stays as it was: the right-click was on one of its cards.
    EXPECT_EQ(lines[3]["selection"], json({"Va", "Vb", "Vc", "Vd"}));
    json groupPath = json::array();
    const json *group = itemWithKeys(lines[3]["menu"], "Ctrl+Alt+G", &groupPath);
    ASSERT_NE(group, nullptr) << lines[3]["menu"].dump();
    EXPECT_TRUE((*group)["enabled"].get<bool>());

    // Grouping by the menu; then two cards of a second row grouped with g; then aligning.
    const json steps = json::array({
        {{"op", "setViewport"}, {"x", -50}, {"y", -50}, {"scale", 1}},
        {{"op", "key"}, {"key", "a"}, {"modifiers", {"ctrl"}}},
        {{"op", "contextMenu"}, {"at", at(80, 70)}},
        {{"op", "menuTrigger"}, {"path", groupPath}},
        {{"op", "snapshot"}},
    });
    lines = playView(dbPath, "V", steps);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3]["historySteps"].size(), 1u) << lines[3].dump() << lines[2].dump();
    const json &grouped = lines[4]["snapshot"];
    ASSERT_EQ(grouped["groups"].size(), 1u);
    for (const json &card : grouped["cards"])
        EXPECT_EQ(card["groupId"], grouped["groups"][0]["id"]);
}

TEST_F(SessionPlayView, GroupsWithTheKeyAndAlignsThroughTheView)
{
    const json script = json::array({
        {{"op", "align"}, {"action", "alignTop"}, {"cards", {"Va", "Vb", "Vc"}}},
        {{"op", "snapshot"}},
        {{"op", "setViewport"}, {"x", -50}, {"y", -50}, {"scale", 1}},
        {{"op", "select"}, {"cards", {"Vc", "Vd"}}},
        {{"op", "key"}, {"key", "g"}},
        {{"op", "snapshot"}},
    });
    const std::vector<json> lines = playView(dbPath, "V", script);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0]["historySteps"].size(), 1u) << lines[0].dump();
    for (const json &card : lines[1]["snapshot"]["cards"]) {
        if (card["id"] != "Vd") {
            EXPECT_EQ(card["y"], 0) << card.dump();
        }
    }
    EXPECT_EQ(lines[4]["historySteps"].size(), 1u) << lines[4].dump();
    const json &after = lines[5]["snapshot"];
    ASSERT_EQ(after["groups"].size(), 1u);
    int members = 0;
    for (const json &card : after["cards"])
        members += card["groupId"] == after["groups"][0]["id"] ? 1 : 0;
    EXPECT_EQ(members, 2);
}

TEST_F(SessionPlayView, AnArchivedSpaceOffersNoEditsAndRecordsNothing)
{
    const json script = json::array({
        {{"op", "setViewport"}, {"x", -50}, {"y", -50}, {"scale", 1}},
        {{"op", "key"}, {"key", "a"}, {"modifiers", {"ctrl"}}},
        {{"op", "contextMenu"}, {"at", at(80, 70)}},
        {{"op", "key"}, {"key", "g"}},
        {{"op", "align"}, {"action", "alignLeft"}, {"cards", {"Za", "Zb"}}},
        {{"op", "menuTrigger"}, {"path", {"no such item"}}},
    });
    const std::vector<json> lines = playView(dbPath, "Z", script);
    ASSERT_EQ(lines.size(), 6u);
    // The editing verbs stay in the menu, disabled, each saying why; trashing is off too.
    std::map<std::string, int> reasons;
    for (const json &item : lines[2]["menu"]) {
        if (item.contains("title") && !item["enabled"].get<bool>() && item.contains("tooltip"))
            ++reasons[item["tooltip"]];
    }
    int mostShared = 0;
    int explained = 0;
    for (const auto &[reason, count] : reasons) {
        mostShared = std::max(mostShared, count);
        explained += count;
    }
    // Grouping verbs share the archived space's reason; placing loose cards says there is no group to take them.
    EXPECT_GE(mostShared, 2) << lines[2]["menu"].dump();
    EXPECT_GE(explained, 3) << lines[2]["menu"].dump();
    const json *trash = itemWithKeys(lines[2]["menu"], "Ctrl+Del");
    ASSERT_NE(trash, nullptr);
    EXPECT_FALSE((*trash)["enabled"].get<bool>());
    EXPECT_TRUE(lines[3]["historySteps"].empty());
    EXPECT_TRUE(lines[4]["historySteps"].empty());
    EXPECT_EQ(lines[5]["error"]["case"], "noItem");
}

TEST_F(SessionPlayView, ActionMenuBuildsATargetsMenuWithoutARightClick)
{
    const json script = json::array({
        {{"op", "actionMenu"}, {"target", {{"cards", {"Va", "Vb"}}}}},
        {{"op", "menuTrigger"}, {"path", json::array()}},
        {{"op", "actionMenu"}, {"target", {{"card", "Va"}}}, {"context", "destination"}},
        {{"op", "actionMenu"}, {"target", "canvas"}, {"context", "island"}},
        {{"op", "actionMenu"}, {"target", {{"group", "nothing"}}}},
    });
    const std::vector<json> lines = playView(dbPath, "V", script);
    ASSERT_EQ(lines.size(), 5u);
    json groupPath = json::array();
    const json *group = itemWithKeys(lines[0]["menu"], "Ctrl+Alt+G", &groupPath);
    ASSERT_NE(group, nullptr) << lines[0].dump();
    EXPECT_TRUE((*group)["enabled"].get<bool>());
    // Building a menu selects nothing and asks nothing of the space.
    EXPECT_TRUE(lines[0]["selection"].empty());
    EXPECT_TRUE(lines[0]["delegateCalls"].empty()) << lines[0].dump();
    EXPECT_EQ(lines[1]["error"]["case"], "invalidArgument");
    // Only a group has a destination chip; a group that does not exist has no menu.
    EXPECT_EQ(lines[2]["menu"], nullptr);
    EXPECT_EQ(lines[3]["error"]["case"], "invalidArgument");
    EXPECT_EQ(lines[4]["menu"], nullptr);

    // The item chosen from it groups the two cards, and the step prints the request it made.
    const std::vector<json> grouped = playView(dbPath, "V", json::array({
        {{"op", "actionMenu"}, {"target", {{"cards", {"Va", "Vb"}}}}},
        {{"op", "menuTrigger"}, {"path", groupPath}},
    }));
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[1]["historySteps"].size(), 1u) << grouped[1].dump();
    ASSERT_FALSE(grouped[1]["delegateCalls"].empty());
    EXPECT_EQ(grouped[1]["delegateCalls"][0]["call"], "groupCards");
    EXPECT_EQ(grouped[1]["delegateCalls"][0]["args"]["cards"], json({"Va", "Vb"}));
}

TEST_F(SessionPlayView, TheScenesVerbsRunThroughTheViewLikeItsMenu)
{
    const json script = json::array({
        {{"op", "select"}, {"cards", {"Vc", "Vd"}}},
        {{"op", "canvasActionScene"}},
        {{"op", "performCanvasAction"}, {"kind", "moveToGroup"}},
        {{"op", "performCanvasAction"}, {"kind", "group"}},
        {{"op", "snapshot"}},
        {{"op", "menuContext"}},
    });
    const std::vector<json> lines = playView(dbPath, "V", script);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1]["target"], json({{"kind", "multiCard"}, {"cards", {"Vc", "Vd"}}})) << lines[1].dump();
    // Moving into a group is not offered while no group holds a card: nothing happens.
    EXPECT_EQ(lines[2]["target"]["kind"], "multiCard") << lines[2].dump();
    const json &after = lines[4]["snapshot"];
    ASSERT_EQ(after["groups"].size(), 1u) << after.dump();
    int members = 0;
    for (const json &card : after["cards"])
        members += card["groupId"] == after["groups"][0]["id"] ? 1 : 0;
    EXPECT_EQ(members, 2);
    // The new group holds cards, so loose cards have somewhere to go now.
    EXPECT_TRUE(lines[5]["hasRelocationCandidates"].get<bool>()) << lines[5].dump();
    // A space without a folder of its own cannot take a new file, and the view's menu says why.
    EXPECT_EQ(lines[5]["newFileBlockedReason"], "这个空间还没有默认文件夹");
}

TEST_F(SessionPlayView, DuplicatesFoundByTheRelationPassAreDrawnForTheSelectedCopyAndLinksForShowAll)
{
    // The four files of the space hold the same bytes; the user also linked the first and the third.
    {
        auto queue = DatabaseQueue::open(dbPath);
        queue->write([&](Database &db) {
            test::insertAssociation(db, {.id = QStringLiteral("L"), .space = QStringLiteral("V"),
                                         .from = QStringLiteral("Va"), .to = QStringLiteral("Vc")});
            // As a walk of the folder records them: the pass compares files of one size.
            db.execute(QStringLiteral("UPDATE file_refs SET size_bytes = 4, mtime = 1"));
        });
    }
    const json script = json::array({
        {{"op", "scanRelations"}},
        {{"op", "edges"}},
        {{"op", "select"}, {"cards", {"Vb"}}},
        {{"op", "edges"}},
        {{"op", "select"}, {"cards", json::array()}},
        {{"op", "toggleShowAllAssociations"}},
        {{"op", "edges"}},
    });
    const std::vector<json> lines = playView(dbPath, "V", script);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0]["relationGroups"], 1) << lines[0].dump();
    EXPECT_EQ(lines[1]["clusters"], json::object()) << "nothing in focus draws no duplicate edge";
    EXPECT_EQ(lines[1]["links"], json::array());

    // The selected copy draws its group: one edge from the first copy to each other one.
    const json &clusters = lines[3]["clusters"];
    ASSERT_EQ(clusters.size(), 1u) << lines[3].dump();
    const json &edges = clusters.begin().value();
    ASSERT_EQ(edges.size(), 3u) << edges.dump();
    for (const json &edge : edges)
        EXPECT_NE(edge.get<std::string>().find(":Va:V"), std::string::npos) << edge;
    EXPECT_EQ(lines[3]["links"], json::array()) << "the link touches no selected card";

    EXPECT_TRUE(lines[6]["showAll"].get<bool>());
    EXPECT_EQ(lines[6]["links"], json({"L"})) << lines[6].dump();
}

TEST_F(SessionPlayView, SetViewportTakesOnlyAScaleInTheZoomRange)
{
    const struct
    {
        double scale;
        bool taken;
    } cases[] = {{0.25, true}, {4, true}, {0, false}, {-1, false}, {0.2, false}, {4.5, false}, {1e308, false}};
    json script = json::array();
    for (const auto &c : cases) {
        script.push_back({{"op", "setViewport"}, {"x", 0}, {"y", 0}, {"scale", c.scale}});
        script.push_back({{"op", "setViewport"}, {"x", -50}, {"y", -50}});
    }
    const std::vector<json> lines = playView(dbPath, "V", script);
    ASSERT_EQ(lines.size(), script.size());
    double shown = 1;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const json &line = lines[2 * i];
        SCOPED_TRACE(line.dump());
        if (cases[i].taken) {
            EXPECT_EQ(line.value("scale", json()), cases[i].scale);
            shown = cases[i].scale;
        } else {
            EXPECT_EQ(line.value("error", json::object()).value("case", std::string()), "invalidArgument");
        }
        // The step after it keeps the scale the last accepted viewport set.
        EXPECT_EQ(lines[2 * i + 1].value("scale", json()), shown);
    }
}

} // namespace
} // namespace zelvo
