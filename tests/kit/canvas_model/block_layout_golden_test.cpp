#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/support/source_folder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace zelvo {
namespace {

using nlohmann::json;

// The block part of `kitctl layout` for larger examples: golden/blocks/NAME.input.json is laid out and compared with
// NAME.expected.json, which holds the "blocks" section and the frame of every card and group. Set ZELVO_UPDATE_GOLDEN
// to rewrite the expected files after a deliberate change, then review the diff.
const QString blockGoldenDir = test::sourceFilePath(QStringLiteral("tests/kit/canvas_model/golden/blocks"));

json readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return json::parse(file.readAll().toStdString());
}

json blockPart(const json &layout)
{
    json frames = json::object();
    for (const char *kind : {"cards", "groups"}) {
        frames[kind] = json::object();
        for (auto it = layout.at(kind).begin(); it != layout.at(kind).end(); ++it)
            frames[kind][it.key()] = it.value().at("frame");
    }
    return {{"blocks", layout.at("blocks")}, {"frames", frames}};
}

class BlockLayoutGolden : public testing::Test
{
protected:
    void SetUp() override { m_previous = KitLocalization::replaceBundleForTesting(KitLocalization::degradedFallback()); }
    void TearDown() override { KitLocalization::replaceBundleForTesting(m_previous); }

    std::shared_ptr<const KitTextBundle> m_previous;
};

TEST_F(BlockLayoutGolden, MatchesTheExpectedFiles)
{
    const bool update = qEnvironmentVariableIsSet("ZELVO_UPDATE_GOLDEN");
    const QStringList inputs =
        QDir(blockGoldenDir).entryList({QStringLiteral("*.input.json")}, QDir::Files, QDir::Name);
    ASSERT_EQ(inputs.size(), 3);
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const QString expectedPath =
            QDir(blockGoldenDir).filePath(QString(input).replace(QStringLiteral(".input.json"), QStringLiteral(".expected.json")));
        const json actual = blockPart(layoutSnapshotJson(readJson(QDir(blockGoldenDir).filePath(input))));
        if (update) {
            QFile out(expectedPath);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray::fromStdString(actual.dump(2) + "\n"));
            continue;
        }
        EXPECT_EQ(actual, readJson(expectedPath)) << actual.dump(2);
    }
}

// Spot checks of the worked examples inside the golden inputs, so that the expected files are not taken on trust.
TEST_F(BlockLayoutGolden, GoldenInputsShowTheWorkedExamples)
{
    const json flow = layoutSnapshotJson(readJson(QDir(blockGoldenDir).filePath("flow_lanes.input.json")));
    // Twelve cards in the first stage; the empty flow block "E" is one lane wide.
    EXPECT_EQ(flow["blocks"]["E"]["frame"], json::parse(R"({"x":2000,"y":0,"w":210,"h":275})"));
    EXPECT_EQ(flow["blocks"]["F"]["lanes"][0]["count"], 2); // the stale stage and the unsorted card
    EXPECT_EQ(flow["blocks"]["F"]["lanes"][1]["count"], 12);
    EXPECT_EQ(flow["cards"]["f00"]["frame"], json::parse(R"({"x":310,"y":121,"w":162,"h":146})"));
    EXPECT_EQ(flow["groups"]["N"]["frame"], json::parse(R"({"x":682,"y":121,"w":162,"h":146})"));

    const json month = layoutSnapshotJson(readJson(QDir(blockGoldenDir).filePath("calendar_month.input.json")));
    EXPECT_EQ(month["blocks"]["C"]["lanes"][18]["count"], 5);
    EXPECT_EQ(month["blocks"]["C"]["lanes"][18]["frame"], json::parse(R"({"x":482,"y":308,"w":136,"h":148})"));
    EXPECT_FALSE(month["blocks"].contains("Z")); // a calendar block without configuration is not laid out
    EXPECT_EQ(month["groups"]["ZR"]["frame"], json::parse(R"({"x":4000,"y":100,"w":300,"h":200})"));

    const json week = layoutSnapshotJson(readJson(QDir(blockGoldenDir).filePath("calendar_week_tray.input.json")));
    EXPECT_EQ(week["blocks"]["W"]["frame"], json::parse(R"({"x":-200,"y":300,"w":1176,"h":888})"));
    EXPECT_EQ(week["blocks"]["W"]["lanes"][5]["frame"]["h"], 485);
}

} // namespace
} // namespace zelvo
