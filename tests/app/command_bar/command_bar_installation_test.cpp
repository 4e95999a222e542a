// The command bar in the session window's island: one bar for each space shown, none without a command controller,
// and the window's top trailing panel hidden while the bar is open.

#include "app/command_bar/command_bar_installation.h"
#include "app/command_bar/command_bar_pill.h"
#include "app/window/canvas_area.h"
#include "app/window/session_window.h"
#include "tests/app/command_bar/command_bar_fixture.h"
#include "tests/app/window/session_window_fixture.h"

#include <QPointer>

namespace zelvo::test {
namespace {

// Stands in for the application's window model. The window asks coordinator() for the space to
// show, so a test changes space by assigning the open field and refreshing the window; the setters
// ignore what they are given.
class BarWindowModel final : public SessionWindowModel
{
public:
    std::shared_ptr<SessionCoordinator> coordinator() const override { return open; }
    std::optional<QString> editingWorkspaceID() const override { return std::nullopt; }
    void setEditingWorkspaceID(const std::optional<QString> &) override {}
    std::shared_ptr<ThumbnailCache> thumbnailCache() const override { return thumbnails; }
    void newWorkspace(const QString &) override {}
    bool organizeHintSeen() const override { return true; }
    void setOrganizeHintSeen(bool) override {}

    std::shared_ptr<SessionCoordinator> open;
    std::shared_ptr<ThumbnailCache> thumbnails;
};

class CommandBarInstallationTest : public SessionWindowFixture
{
protected:
    void SetUp() override
    {
        SessionWindowFixture::SetUp();
        model.thumbnails = thumbnails;
        window = std::make_unique<SessionWindow>(model);
        window->resize(1000, 700);
        window->show();
        settle();
    }
    // The calls still open on the fake spaces are abandoned and the events settled while the
    // window is still there. The window goes next, ahead of the model it refers to.
    void TearDown() override
    {
        for (const auto &space : spaces)
            space->abandonOpenCalls();
        settle();
        window.reset();
        model.open.reset();
        SessionWindowFixture::TearDown();
    }

    // The model gets the new space first, since refresh() has the window read it from there; the
    // other way round the window would refresh on the old space.
    void show(const QString &space)
    {
        model.open = open(space);
        window->refresh();
        settle();
    }

    CommandBarInstallation installation()
    {
        CommandBarInstallation made;
        made.view.animated = false;
        made.view.aiStatus = &status;
        made.spaceOperations = [this](const std::shared_ptr<SessionCoordinator> &coordinator) {
            // Recorded before the offering check, so a space that is refused a bar is counted too.
            offered.append(coordinator.get());
            // Both returns spell out the same pointer type, because a lambda without a declared
            // return type must deduce one type from all of them.
            if (!offering)
                return std::shared_ptr<CommandBarSpaceOperations>();
            // The fixture keeps its own share of each fake, which is how TearDown reaches its open
            // calls.
            spaces.push_back(std::make_shared<FakeCommandBarSpace>());
            return std::shared_ptr<CommandBarSpaceOperations>(spaces.back());
        };
        return made;
    }

    AIStatusCenter status{[] { return true; }};
    BarWindowModel model;
    std::unique_ptr<SessionWindow> window;
    std::vector<std::shared_ptr<FakeCommandBarSpace>> spaces;
    QList<const SessionCoordinator *> offered;
    bool offering = true;
};

TEST_F(CommandBarInstallationTest, EachShownSpaceGetsABarOfItsOwn)
{
    installCommandBar(*window, installation());
    show(sessionId);
    // A guarded pointer, since switching the space may delete this view. It then reads as null, so
    // the later comparison cannot be fooled by a new view at the old address.
    QPointer<CommandBarView> first = shownCommandBar(*window);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(window->canvasArea()->island(CanvasArea::Island::CommandBar)->isVisible());
    EXPECT_TRUE(first->pill()->isVisible());

    // Opening the bar hides the panel at the top trailing corner; closing it shows it again.
    first->model().expand();
    settle();
    EXPECT_TRUE(window->commandBarNeedsTop());
    first->model().collapse();
    settle();
    EXPECT_FALSE(window->commandBarNeedsTop());

    // Another space: a new bar and a new model; the window's flag starts over.
    first->model().expand();
    // The bar stays open over the switch, so the flag found false afterwards was reset and not
    // merely never raised.
    settle();
    const QString other = addSpace(QStringLiteral("Other"));
    show(other);
    CommandBarView *second = shownCommandBar(*window);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first.data());
    EXPECT_FALSE(window->commandBarNeedsTop());
    // One offer for each show(): opening and collapsing the bar in between asked for no further
    // operations.
    EXPECT_EQ(offered.size(), 2);
}

TEST_F(CommandBarInstallationTest, InANarrowWindowTheOpenBarTakesTheRoomBetweenThePaddings)
{
    installCommandBar(*window, installation());
    show(sessionId);
    CommandBarView *bar = shownCommandBar(*window);
    ASSERT_NE(bar, nullptr);
    bar->model().expand();
    settle();
    QWidget *island = window->canvasArea()->island(CanvasArea::Island::CommandBar);
    const int pad = int(CanvasArea::islandPadding);
    // Wide enough: the bar's own width at the trailing padding.
    EXPECT_EQ(island->width(), CommandBarView::maximumWidth);
    // QRect::right() is x + width - 1, so one is added to get the true edge.
    EXPECT_EQ(island->geometry().right() + 1, window->canvasArea()->width() - pad);

    // Narrower than the bar: it keeps to the room between the two paddings, its field inside the window.
    const int wide = window->canvasArea()->width();
    // The window's width less the canvas's is what surrounds the canvas. If 1000 held a canvas of
    // 760, the new width would be 1000 - 760 + 420 = 660, leaving 420 for the canvas.
    window->resize(window->width() - wide + 420, window->height());
    settle();
    const int area = window->canvasArea()->width();
    // Makes sure the canvas really became too narrow; otherwise the checks below would say nothing
    // about shrinking.
    ASSERT_LT(area, CommandBarView::maximumWidth + 2 * pad);
    EXPECT_EQ(island->width(), area - 2 * pad);
    EXPECT_EQ(island->x(), pad);
    EXPECT_EQ(bar->width(), island->width());
    // The field lies inside nested widgets, so its corner is mapped to the canvas before it is
    // compared with the paddings.
    const QRect field(bar->field()->mapTo(window->canvasArea(), QPoint(0, 0)), bar->field()->size());
    EXPECT_GE(field.left(), pad);
    EXPECT_LE(field.right(), area - pad);
    // A field squeezed to nothing could still pass both edge checks.
    EXPECT_GT(field.width(), 0);

    // Wide again: back to its own width.
    window->resize(1000, 700);
    settle();
    EXPECT_EQ(island->width(), CommandBarView::maximumWidth);
}

TEST_F(CommandBarInstallationTest, ASpaceWithoutACommandControllerShowsNoBar)
{
    // Set before show(), because the operations are asked for when a space is shown.
    offering = false;
    installCommandBar(*window, installation());
    show(sessionId);
    EXPECT_EQ(offered.size(), 1);
    EXPECT_EQ(shownCommandBar(*window), nullptr);
    // The island itself still exists. isHidden() tells that it was hidden in its own right,
    // whatever its parents do.
    EXPECT_TRUE(window->canvasArea()->island(CanvasArea::Island::CommandBar)->isHidden());
}

} // namespace
} // namespace zelvo::test
