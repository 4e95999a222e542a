// The zoom steps through the registry: the attached view scales about its centre from its own scale, and a space
// without a view says its canvas is not ready.

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/canvas_zoom.h"
#include "kit/commands/command_argument_error.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <limits>

namespace zelvo::test {
namespace {

using nlohmann::json;

/// A view that shows a scale and records the scales it is asked to zoom to.
class ZoomingView final : public CanvasViewPort
{
public:
    // Drawing is left empty because these tests look only at the scale.
    void apply(const CanvasSnapshot &, const QSet<QString> &, const QSet<QString> &, bool,
               const PreparedCardLayers &) override
    {
    }
    void setAssociationSelection(const std::optional<QString> &) override {}
    void setPreferredCalendarPanelGroupId(const std::optional<QString> &) override {}
    double scale() const override { return shown; }
    // Records the request without changing `shown`, so scale() keeps returning what the test set
    // and steps do not build on each other.
    void zoomAboutCentre(double scale) override { asked.append(scale); }

    double shown = 1.0;
    QList<double> asked;
};

class CanvasZoomCommandsTest : public CoordinatorFixture
{
protected:
    // Looks the step up by id and runs it through the registry with no arguments, returning the
    // command's JSON answer.
    json zoom(SessionCoordinator &coordinator, const char *id)
    {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        CommandSpace space(coordinator);
        return CommandRegistry::run(*command, space, json::object());
    }
};

TEST_F(CanvasZoomCommandsTest, EachStepScalesTheAttachedViewFromTheScaleItShows)
{
    const auto coordinator = open();
    ZoomingView view;
    coordinator->attach(&view);
    // Starting from 2.0 tells a step based on the view's own scale from one based on 1.0, which
    // would ask for the bare factor. The reset asks for 1.0 although the view shows 0.5.
    const struct
    {
        const char *id;
        double shown;
        double asked;
    } cases[] = {
        {"canvasView.zoomIn", 2.0, 2.0 * CanvasZoom::inFactor},
        {"canvasView.zoomOut", 2.0, 2.0 * CanvasZoom::outFactor},
        {"canvasView.zoomReset", 0.5, 1.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        view.shown = c.shown;
        // Emptied for each case, so the comparison below also proves that the step asked exactly
        // once.
        view.asked.clear();
        EXPECT_EQ(zoom(*coordinator, c.id)["zoomed"], true);
        EXPECT_EQ(view.asked, QList<double>({c.asked}));
    }
    // With a view attached no hint is left behind, unlike in the next test.
    EXPECT_FALSE(coordinator->canvasUndoHint());
}

TEST_F(CanvasZoomCommandsTest, WithoutAViewTheSpaceSaysItsCanvasIsNotReady)
{
    const auto coordinator = open();
    // A missing view is answered with false and a hint, not with an exception.
    EXPECT_EQ(zoom(*coordinator, "canvasView.zoomIn")["zoomed"], false);
    EXPECT_EQ(coordinator->canvasUndoHint(), CanvasFeedbackLocalization::canvasNotReady());
}

TEST_F(CanvasZoomCommandsTest, TheViewportCommandTakesOnlyAScaleInTheZoomRange)
{
    const auto coordinator = open();
    const CommandSpec *command = spaceCommandRegistry().find(QStringLiteral("viewport"));
    ASSERT_NE(command, nullptr);
    // Both ends of the range, 0.25 and 4, are taken, and 0.2499 and 4.0001 fall just outside. NaN
    // needs its own row because every ordered comparison with it is false: a test for "below the
    // minimum or above the maximum" would not catch it.
    const struct
    {
        double scale;
        bool taken;
    } cases[] = {
        {0.25, true},
        {1.5, true},
        {4, true},
        {0, false},
        {-1, false},
        {0.2499, false},
        {4.0001, false},
        {1e308, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {std::numeric_limits<double>::infinity(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        CommandSpace space(*coordinator);
        // Read anew for each row, since a viewport taken earlier may have changed the scale; a
        // refused row must leave this value as it was.
        const double before = coordinator->viewLink().canvasScale();
        try {
            // "x" and "y" stay at 0 throughout, so the scale alone decides whether a row is
            // refused.
            const json result = CommandRegistry::run(*command, space, json{{"x", 0}, {"y", 0}, {"scale", c.scale}});
            EXPECT_TRUE(c.taken) << "taken";
            EXPECT_EQ(result["canvasScale"], c.scale);
        } catch (const CommandArgumentError &error) {
            EXPECT_FALSE(c.taken) << error.what();
            EXPECT_EQ(error.argument(), "scale");
            EXPECT_EQ(coordinator->viewLink().canvasScale(), before) << "a refused viewport changes nothing";
        }
    }
}

} // namespace
} // namespace zelvo::test
