/*
 * Checks the plain values of the canvas model: a viewport's way through JSON and stored text and
 * back, when a raise request counts as empty, and what a default-made snapshot and drop hold.
 * Decoding failures surface as JsonDecodingError, while encoding refuses bad numbers with
 * std::invalid_argument.
 */
#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/database/json_decoding_error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace zelvo {
namespace {

TEST(CanvasViewportTest, DecodesTheThreeNumbersAndIgnoresOtherKeys)
{
    const auto viewport = CanvasViewport::fromJson(nlohmann::json::parse(R"({"x":10,"y":-4.5,"scale":2,"extra":true})"));
    EXPECT_EQ(viewport, (CanvasViewport{10, -4.5, 2}));
}

TEST(CanvasViewportTest, RefusesAMissingNullOrNonNumericKey)
{
    // One case each for a key left out, a null, a number given as text, a boolean, and a root that
    // is an array instead of an object.
    for (const char *text : {R"({"x":10,"y":-4.5})", R"({"x":10,"y":-4.5,"scale":null})",
                             R"({"x":"10","y":-4.5,"scale":2})", R"({"x":10,"y":true,"scale":2})", R"([1,2,3])"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CanvasViewport::fromJson(nlohmann::json::parse(text)), JsonDecodingError);
    }
    // Text that does not parse must surface as the same error type as a wrong key, not as the JSON
    // library's own exception.
    EXPECT_THROW(CanvasViewport::fromStoredJson(QStringLiteral("{not json")), JsonDecodingError);
    EXPECT_THROW(CanvasViewport::fromStoredJson(QString()), JsonDecodingError);
}

TEST(CanvasViewportTest, RoundTripsThroughTheStoredTextWithoutClamping)
{
    // Equality is exact, so values such as 0.1 and 1e-9, which binary doubles only approximate,
    // must be written with enough digits to read back identically.
    for (const CanvasViewport viewport : {CanvasViewport{0, 0, 1}, CanvasViewport{-120.25, 33.5, 9},
                                          CanvasViewport{1e-9, 1e12, 0.1}}) {
        EXPECT_EQ(CanvasViewport::fromStoredJson(viewport.toStoredJson()), viewport);
    }
}

TEST(CanvasViewportTest, RefusesToEncodeNonFiniteFields)
{
    // JSON has no NaN or infinity; nlohmann would write them as null, which decoding refuses.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const CanvasViewport viewport : {CanvasViewport{nan, 0, 1}, CanvasViewport{0, inf, 1}, CanvasViewport{0, 0, -inf}})
        EXPECT_THROW(viewport.toStoredJson(), std::invalid_argument);
}

TEST(CanvasViewportTest, RaiseRequestIsEmptyOnlyWithoutIds)
{
    EXPECT_TRUE(CanvasZIslandRaiseRequest{}.isEmpty());
    // Ids in either list alone make the request non-empty. The extra parentheses keep the macro
    // from splitting its argument at the commas within braces.
    EXPECT_FALSE((CanvasZIslandRaiseRequest{{}, {QStringLiteral("c1")}}.isEmpty()));
    EXPECT_FALSE((CanvasZIslandRaiseRequest{{QStringLiteral("g1")}, {}}.isEmpty()));
    EXPECT_EQ((CanvasZIslandRaiseRequest{{QStringLiteral("g1")}, {}}),
              (CanvasZIslandRaiseRequest{{QStringLiteral("g1")}, {}}));
}

TEST(CanvasViewportTest, EmptySnapshotAndDropAreValidValues)
{
    const CanvasSnapshot snapshot;
    EXPECT_TRUE(snapshot.cards.isEmpty() && snapshot.groups.isEmpty() && snapshot.refsById.isEmpty()
                && snapshot.spaceCountByRefId.isEmpty() && snapshot.associations.isEmpty()
                && snapshot.relationGroups.isEmpty());
    const CanvasSelectionDrop drop;
    EXPECT_TRUE(drop.raiseIslands.isEmpty());
}

} // namespace
} // namespace zelvo
