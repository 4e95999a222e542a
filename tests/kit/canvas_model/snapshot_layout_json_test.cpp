/*
 * Runs canvas snapshots written as JSON through layoutSnapshotJson and checks the JSON that comes
 * out. Golden file pairs pin the whole plain layout, while the worked examples spell out single
 * values from one of those inputs. The other tests cover empty input, input of the wrong shape,
 * and geometry that is degenerate or close to the limits of double. expectFinite is the shared
 * check: it walks an output tree and reports numbers that were lost to infinity or NaN.
 */
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/database/json_decoding_error.h"
#include "tests/support/source_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>

#include <cmath>

namespace zelvo {
namespace {

using nlohmann::json;

const QString goldenDir = test::sourceFilePath(QStringLiteral("tests/kit/canvas_model/golden"));

// A file that cannot be opened gives a JSON null, so a missing expected file shows up as a
// mismatch with the actual layout. Malformed text throws from parse instead.
json readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return json::parse(file.readAll().toStdString());
}

// The part of the output the plain layout owns; block layouts add their own keys beside it.
json plainPart(json layout)
{
    // The parameter is a copy, so the caller's layout keeps its blocks; erasing a key that is
    // absent does nothing.
    layout.erase("blocks");
    return layout;
}

// Recurses through objects and arrays, building a path for the failure message. Array elements all
// appear as "#", so a path reads like /blocks/F/lanes/#/id and does not tell the index.
void expectFinite(const json &value, const std::string &where)
{
    // An infinite or NaN double stays a float in memory and turns into null only when it is
    // printed, so both forms are checked. Integers cannot be either.
    if (value.is_number_float())
        EXPECT_TRUE(std::isfinite(value.get<double>())) << where;
    if (value.is_structured()) {
        // The key is asked for only on objects, since key() throws on an array iterator.
        for (auto it = value.begin(); it != value.end(); ++it)
            expectFinite(*it, where + "/" + (value.is_object() ? it.key() : std::string("#")));
    }
    // A lane without an id (the unsorted lane) prints its id as null; every other null stands for a lost number.
    const bool laneWithoutId = where.size() >= 3 && where.compare(where.size() - 3, 3, "/id") == 0
        && where.find("/lanes/") != std::string::npos;
    if (value.is_null() && !laneWithoutId)
        ADD_FAILURE() << "null at " << where;
}

TEST(SnapshotLayoutJsonTest, MatchesTheGoldenFiles)
{
    // ZELVO_UPDATE_GOLDEN=1 rewrites the expected files after a deliberate change; review the diff.
    const bool update = qEnvironmentVariableIsSet("ZELVO_UPDATE_GOLDEN");
    const QStringList inputs = QDir(goldenDir).entryList({QStringLiteral("*.input.json")}, QDir::Files, QDir::Name);
    // Without this an empty or misplaced folder would skip the loop and the test would pass having
    // compared nothing.
    ASSERT_FALSE(inputs.isEmpty());
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        // QString::replace edits in place, so it works on a copy and leaves the input name usable
        // for reading the input below.
        const QString expectedPath = QDir(goldenDir).filePath(QString(input).replace(".input.json", ".expected.json"));
        const json actual = plainPart(layoutSnapshotJson(readJson(QDir(goldenDir).filePath(input))));
        if (update) {
            QFile out(expectedPath);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray::fromStdString(actual.dump(2) + "\n"));
            // A rewriting run neither compares nor looks for lost numbers; a second run without
            // the variable does both.
            continue;
        }
        EXPECT_EQ(actual, readJson(expectedPath)) << actual.dump(2);
        expectFinite(actual, "");
    }
}

TEST(SnapshotLayoutJsonTest, LaysOutTheWorkedExamples)
{
    // The layout is const, and operator[] on a const json requires the key to exist. An id looked
    // up below must therefore stay in the input file and in the output.
    const json layout = layoutSnapshotJson(readJson(QDir(goldenDir).filePath("islands_and_thumbnails.input.json")));
    // Island order: K (0), G (5), T (6) and the loose card c (3) between; each island ranks as its z-order.
    EXPECT_EQ(layout["cards"]["c"]["z"], 34);
    EXPECT_EQ(layout["groups"]["G"]["z"], 52);
    // A third has no exact binary form, so this compares within a few units of rounding instead of
    // exactly.
    EXPECT_DOUBLE_EQ(layout["cards"]["b"]["z"].get<double>(), 53 + 1.0 / 3);
    EXPECT_EQ(layout["cards"]["a"]["frame"], json::parse(R"({"x":112,"y":143,"w":162,"h":192})"));
    EXPECT_EQ(layout["cards"]["c"]["frame"], json::parse(R"({"x":-300,"y":40,"w":480,"h":270})"));
    // The collapsed group is one card large and hides its child group and all cards.
    EXPECT_EQ(layout["groups"]["K"]["frame"], json::parse(R"({"x":0,"y":600,"w":162,"h":146})"));
    EXPECT_EQ(layout["groups"]["KC"]["hidden"], true);
    EXPECT_EQ(layout["cards"]["k1"]["hidden"], true);
    EXPECT_EQ(layout["cards"]["k2"]["hidden"], true);
    // T shows thumbnails: stack first, then cards in file-browser name order.
    EXPECT_EQ(layout["thumbnails"]["T"]["order"], json::parse(R"(["S","t4","t3","t2","t1"])"));
    EXPECT_EQ(layout["groups"]["T"]["thumbnailHost"], true);
    EXPECT_EQ(layout["groups"]["S"]["stacked"], true);
    EXPECT_EQ(layout["cards"]["s1"]["hidden"], true);
    EXPECT_EQ(layout["cards"]["t4"]["frame"], json::parse(R"({"x":780,"y":143,"w":80,"h":80})"));
    // This equals the z-order of T, the highest among the four islands.
    EXPECT_EQ(layout["zLayout"]["persistentTopZOrder"], 6);
}

TEST(SnapshotLayoutJsonTest, AnEmptySnapshotLaysOutToNothing)
{
    const json layout = layoutSnapshotJson(json::object());
    EXPECT_TRUE(layout["cards"].empty());
    EXPECT_TRUE(layout["groups"].empty());
    EXPECT_EQ(layout["zLayout"]["transientOverlayZPosition"], 1);
}

TEST(SnapshotLayoutJsonTest, RefusesInputOfTheWrongShape)
{
    // The texts are all valid JSON, as a parse error would be another exception type and fail the
    // expectation. They cover a wrong top-level type, a missing id, unknown enum names, a
    // fractional zOrder and a width given as text. Groups keyed by id are refused too, although
    // refs may take that form.
    for (const char *text : {R"([])", R"({"cards":[{"x":1}]})", R"({"cards":[{"id":"a","displayMode":"huge"}]})",
                             R"({"groups":[{"id":"g","kind":"stack"}]})", R"({"cards":5})", R"({"groups":{"g":{"id":"g"}}})",
                             R"({"cards":[{"id":"a","zOrder":1.5}]})", R"({"refs":[{"id":"r","status":"gone"}]})",
                             R"({"groups":[{"id":"g","w":"wide"}]})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(layoutSnapshotJson(json::parse(text)), JsonDecodingError);
    }
}

TEST(SnapshotLayoutJsonTest, DecodesReferencesGivenByIdToo)
{
    // The entry carries no id of its own; the key r1 supplies it.
    const CanvasSnapshot snapshot =
        canvasSnapshotFromJson(json::parse(R"({"refs":{"r1":{"aspectRatio":2,"mtime":5,"fileType":"doc"}}})"));
    ASSERT_TRUE(snapshot.refsById.contains("r1"));
    EXPECT_EQ(snapshot.refsById.value("r1").aspectRatio, 2.0);
    EXPECT_EQ(snapshot.refsById.value("r1").mtime, 5);
    EXPECT_EQ(snapshot.refsById.value("r1").fileType, FileType::Doc);
}

TEST(SnapshotLayoutJsonTest, BadGeometryNeverGivesNaN)
{
    // Zero, negative and missing aspect ratios, empty groups, a parent loop and deep nesting.
    json input = json::parse(R"({
      "cards": [{"id":"z","fileRefId":"r0","groupId":"e"}, {"id":"n","fileRefId":"rn","groupId":"deep49"},
                {"id":"m","fileRefId":"missing"}],
      "groups": [{"id":"e","displayStyle":"thumbnails"}, {"id":"loopA","parentId":"loopB"},
                 {"id":"loopB","parentId":"loopA","displayStyle":"thumbnails"}],
      "refs": [{"id":"r0","aspectRatio":0}, {"id":"rn","aspectRatio":-3}]
    })");
    // Builds one chain from deep0 down to deep49, the group that card n names, each with a
    // negative width.
    for (int i = 0; i < 50; ++i) {
        json group = {{"id", "deep" + std::to_string(i)}, {"displayStyle", "thumbnails"}, {"w", -100}};
        if (i > 0)
            group["parentId"] = "deep" + std::to_string(i - 1);
        input["groups"].push_back(group);
    }
    const json layout = plainPart(layoutSnapshotJson(input));
    expectFinite(layout, "");
    // Card z lands in the first thumbnail cell despite its zero aspect ratio: 12 across and 43
    // down. Its group has no width given, so it takes the minimum of 104, and its height is 43 +
    // 80 + 12 = 135.
    EXPECT_EQ(layout["cards"]["z"]["frame"], json::parse(R"({"x":12,"y":43,"w":80,"h":80})"));
    EXPECT_EQ(layout["cards"]["n"]["frame"]["h"], 146);
    EXPECT_EQ(layout["groups"]["e"]["frame"], json::parse(R"({"x":0,"y":0,"w":104,"h":135})"));
}

// Coordinates and sizes near the ends of the double range: sums of them must stop at the largest finite value, so
// nothing prints as null.
struct FarCoordinatesCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char *name;
    const char *snapshot;
};

class SnapshotLayoutFarCoordinates : public ::testing::TestWithParam<FarCoordinatesCase>
{
};

TEST_P(SnapshotLayoutFarCoordinates, EveryPrintedNumberIsFinite)
{
    // The blocks are kept here, unlike in the golden test, so lanes and calendar cells are checked
    // for lost numbers as well.
    const json layout = layoutSnapshotJson(json::parse(GetParam().snapshot));
    expectFinite(layout, "");
    // An empty layout holds no number to lose and would pass the check above without testing
    // anything.
    EXPECT_FALSE(layout["cards"].empty());
}

// The values are finite one by one and overflow only when combined. Cards at opposite ends lie
// about 3.6e308 apart, twice the largest double, and two nested groups 1.7e308 high add up to
// 3.4e308 in one lane. With an aspect ratio of 1e-306, a width of 162 asks for a height of
// 1.62e308, which still fits once but not twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, SnapshotLayoutFarCoordinates,
    ::testing::Values(
        FarCoordinatesCase{"LooseCardsAtBothEnds", R"({
          "cards": [{"id":"a","fileRefId":"r","x":1.7976931348623157e308,"y":-1.7976931348623157e308},
                    {"id":"b","fileRefId":"r","x":-1.7976931348623157e308,"y":1.7976931348623157e308}],
          "refs": [{"id":"r","aspectRatio":1e-306}]})"},
        FarCoordinatesCase{"ThumbnailsOfAGroupAtTheEnd", R"({
          "cards": [{"id":"a","fileRefId":"r","groupId":"G"}, {"id":"b","fileRefId":"r","groupId":"G"},
                    {"id":"c","fileRefId":"r","groupId":"G"}, {"id":"d","fileRefId":"r","groupId":"G"}],
          "groups": [{"id":"G","displayStyle":"thumbnails","x":1.7976931348623157e308,"y":1.7976931348623157e308,
                      "w":1.7976931348623157e308,"h":1.7976931348623157e308}],
          "refs": [{"id":"r","aspectRatio":1}]})"},
        FarCoordinatesCase{"FlowLaneOfHugeItems", R"({
          "cards": [{"id":"a","fileRefId":"r","groupId":"F","slot":"s1","slotOrder":0},
                    {"id":"b","fileRefId":"r","groupId":"F","slot":"s1","slotOrder":1}],
          "groups": [{"id":"F","kind":"flow","x":1.7e308,"y":1.7e308,"w":10,"h":10,
                      "blockConfig":{"stages":[{"id":"s1","name":"x"}]}},
                     {"id":"N1","parentId":"F","slot":"s1","slotOrder":2,"x":0,"y":0,"w":1.7e308,"h":1.7e308},
                     {"id":"N2","parentId":"F","slot":"s1","slotOrder":3,"x":0,"y":0,"w":1.7e308,"h":1.7e308}],
          "refs": [{"id":"r","aspectRatio":1e-306}]})"},
        FarCoordinatesCase{"CalendarBlockAtTheEnd", R"({
          "cards": [{"id":"a","fileRefId":"r","groupId":"C","slot":"2025-01-15","slotOrder":0},
                    {"id":"b","fileRefId":"r","groupId":"C","slotOrder":1}],
          "groups": [{"id":"C","kind":"calendar","x":1.7976931348623157e308,"y":1.7976931348623157e308,"w":10,"h":10,
                      "blockConfig":{"calendar":{"mode":"month","weekStart":"2025-01-15"},"stages":[]}}],
          "refs": [{"id":"r","aspectRatio":1e-306}]})"}),
    [](const ::testing::TestParamInfo<FarCoordinatesCase> &info) { return info.param.name; });

} // namespace
} // namespace zelvo
