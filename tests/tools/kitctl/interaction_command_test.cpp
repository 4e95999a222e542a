// `kitctl interaction` run as a process: the alignment geometry and the keys of the canvas actions, and the refusals
// of malformed arguments.

#include "tests/tools/kitctl/kitctl_path.h"

#include <QProcess>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;

struct InteractionRun
{
    int status = -1;
    json out;
    json error;
};

InteractionRun interaction(const QString &subcommand, const json &arguments)
{
    QProcess process;
    process.start(test::kitctlPath(), {QStringLiteral("interaction"), subcommand});
    process.write(QByteArray::fromStdString(arguments.dump()));
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    const QList<QByteArray> errLines = process.readAllStandardError().trimmed().split('\n');
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false),
            json::parse(errLines.last().toStdString(), nullptr, false)};
}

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
    EXPECT_EQ(run.out["moves"], json::parse(R"([{"id": "b", "x": 225.0, "y": 20.0}])"));
}

TEST(InteractionCommand, AligningMovesOnlyTheCardsOffTheLine)
{
    const InteractionRun run = interaction(
        QStringLiteral("align"),
        {{"action", "alignBottom"},
         {"cards", {card("a", 0, 0, 100, 50), card("b", 200, 30, 100, 80), card("c", 400, 60, 100, 20)}}});
    ASSERT_EQ(run.status, 0) << run.error.dump();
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
    const InteractionRun run =
        interaction(QStringLiteral("shortcut"), {{"actions", {"open", "group", "dissolveGroup", "trash", "renameCard"}}});
    ASSERT_EQ(run.status, 0) << run.error.dump();
    const json &rows = run.out["shortcuts"];
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0]["keys"], "Ctrl+O");
    EXPECT_EQ(rows[1]["keys"], "Ctrl+Alt+G");
    EXPECT_EQ(rows[2]["keys"], "Ctrl+Alt+Shift+G");
    EXPECT_EQ(rows[3]["keys"], "Ctrl+Del");
    EXPECT_EQ(rows[3]["key"], "delete");
    EXPECT_TRUE(rows[4]["keys"].is_null());

    const InteractionRun all = interaction(QStringLiteral("shortcut"), json::object());
    ASSERT_EQ(all.status, 0);
    EXPECT_GT(all.out["shortcuts"].size(), 5u);
}

TEST(InteractionCommand, RefusesMalformedArguments)
{
    struct Case
    {
        const char *subcommand;
        json arguments;
    };
    const Case cases[] = {
        {"align", {{"action", "AlignLeft"}, {"cards", json::array()}}},
        {"align", {{"action", "alignLeft"}}},
        {"align", {{"action", "alignLeft"}, {"cards", {{{"id", "a"}, {"x", 0}, {"y", 0}, {"w", -1}, {"h", 1}}}}}},
        {"align", {{"action", "alignLeft"}, {"cards", {{{"id", "a"}, {"x", "0"}, {"y", 0}, {"w", 1}, {"h", 1}}}}}},
        {"shortcut", {{"actions", {"noSuchAction"}}}},
        {"shortcut", json::array()},
    };
    for (const Case &c : cases) {
        const InteractionRun run = interaction(QString::fromLatin1(c.subcommand), c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments.dump();
        EXPECT_EQ(run.error["error"]["kind"], "invalidArguments") << c.arguments.dump();
    }
}

} // namespace
} // namespace zelvo
