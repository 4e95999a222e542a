// The host of the open space's canvas: attachment, the focus rule, and parking before retiring.

#include "app/window/canvas_host_view.h"
#include "app/window/canvas_host_view_layers.h"
#include "kit/canvas_model/stack_browse_presentation.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/canvas_view_port_binding.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/coordinator/canvas_actions.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "kit/store/session_store.h"
#include "tests/app/window/session_window_fixture.h"
#include "tests/support/temp_dir.h"

#include <QDir>

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo::test {
namespace {

class CanvasHostViewTest : public SessionWindowFixture
{
protected:
    /// A shown window with a button, a text field and the host below them.
    struct Window
    {
        QWidget root;
        QPushButton *button = new QPushButton(QStringLiteral("b"), &root);
        QLineEdit *field = new QLineEdit(&root);
        CanvasHostView *host = nullptr;
    };

    std::unique_ptr<Window> makeWindow(const std::shared_ptr<SessionCoordinator> &coordinator,
                                       const CanvasHostInputs &inputs = {},
                                       std::shared_ptr<CanvasPreparationLot> lot = {})
    {
        auto window = std::make_unique<Window>();
        auto *column = new QVBoxLayout(&window->root);
        column->addWidget(window->button);
        column->addWidget(window->field);
        window->host = new CanvasHostView(coordinator, thumbnails, inputs, std::move(lot), &window->root);
        column->addWidget(window->host, 1);
        window->root.resize(900, 700);
        return window;
    }

    static QWidget *focused(Window &window) { return window.root.focusWidget(); }
};

TEST_F(CanvasHostViewTest, AttachesTheViewToTheCoordinatorAndDrawsItsCards)
{
    const QStringList cards = addCards(sessionId, 3);
    const auto coordinator = open(sessionId);
    auto window = makeWindow(coordinator);
    CanvasView *view = window->host->canvasView();

    // The coordinator holds the view's own port, so whatever walks it finds this view.
    EXPECT_EQ(coordinator->viewLink().canvasView().data(), view->port());
    EXPECT_EQ(window->host->port(), view->port());
    // Gestures reach the coordinator through its own delegate.
    ASSERT_NE(coordinator->viewRequests().canvasDelegate(), nullptr);
    EXPECT_EQ(view->delegate.lock(), coordinator->viewRequests().canvasDelegate());
    ASSERT_TRUE(view->currentSnapshot());
    EXPECT_EQ(view->currentSnapshot()->cards.size(), 3);
    for (const QString &card : cards)
        EXPECT_NE(view->cardLayer(card), nullptr);
    EXPECT_EQ(window->host->thumbnails(), thumbnails); // the window's cache, not a private one
    EXPECT_NE(window->host->controller(), nullptr);
    EXPECT_EQ(findByIdentifier(&window->root, QString::fromLatin1(CanvasHostView::canvasIdentifier)), view);

    // Thumbnails come from the window's cache once the view is shown.
    window->root.show();
    settle();
    EXPECT_FALSE(generator->calls.empty());

    // Later snapshots reach the view through the port.
    addCards(sessionId, 1);
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    settle();
    EXPECT_EQ(view->currentSnapshot()->cards.size(), 4);
}

TEST_F(CanvasHostViewTest, WithoutACacheTheHostMakesA256MiBCacheOfItsOwn)
{
    const auto coordinator = open(sessionId);
    CanvasHostView host(coordinator, nullptr, {});
    ASSERT_NE(host.thumbnails(), nullptr);
    EXPECT_EQ(host.thumbnails()->budgetBytes(), 268435456);
}

TEST_F(CanvasHostViewTest, FocusRuleRunsWhenItsInputsChange)
{
    const auto coordinator = open(sessionId);
    struct Case
    {
        const char *name;
        bool preserve;
        bool fieldFocused;
        bool changeInputs;
        bool canvasGetsFocus;
    };
    const Case cases[] = {
        {"a button loses focus to the canvas on an input change", false, false, true, true},
        {"a text field being edited keeps focus", false, true, true, false},
        {"preserving focus leaves the button", true, false, true, false},
        {"no input change, no focus change", false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = makeWindow(coordinator, {.preservesKeyboardFocus = c.preserve});
        window->root.show();
        settle();
        QWidget *typing = c.fieldFocused ? static_cast<QWidget *>(window->field) : window->button;
        typing->setFocus();
        ASSERT_EQ(focused(*window), typing);
        // A snapshot update is not an input of the rule.
        coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
        settle();
        ASSERT_EQ(focused(*window), typing);
        if (c.changeInputs) {
            CanvasHostInputs inputs = window->host->inputs();
            inputs.stackBrowseObstacles = {QRectF(600, 14, 300, 200)};
            window->host->setInputs(inputs);
        }
        settle();
        EXPECT_EQ(focused(*window) == window->host->canvasView(), c.canvasGetsFocus);
        window->host->retire();
    }
}

TEST_F(CanvasHostViewTest, MountingTakesFocusAndReleasingPreservationClaimsItOnTheNextTurn)
{
    const auto coordinator = open(sessionId);
    auto window = makeWindow(coordinator);
    window->root.show();
    settle();
    EXPECT_EQ(focused(*window), window->host->canvasView());

    auto preserving = makeWindow(coordinator, {.preservesKeyboardFocus = true});
    preserving->root.show();
    settle();
    preserving->button->setFocus();
    preserving->host->setInputs({.preservesKeyboardFocus = false});
    EXPECT_EQ(focused(*preserving), preserving->host->canvasView());
    // Something takes focus within the same turn (the closing search field hands it back); the deferred claim wins.
    preserving->button->setFocus();
    settle();
    EXPECT_EQ(focused(*preserving), preserving->host->canvasView());
}

TEST_F(CanvasHostViewTest, AHostOutsideAWindowLeavesFocusAlone)
{
    const auto coordinator = open(sessionId);
    auto window = makeWindow(coordinator);
    window->root.show();
    window->button->setFocus();
    window->host->hide();
    window->host->setInputs(
        {.searchRevealArea = QRectF(74, 100, 300, 300), .searchOcclusion = QRectF(600, 60, 200, 400)});
    settle();
    EXPECT_EQ(focused(*window), window->button);
    // The reveal area and what the results cover reach the port the coordinator holds all the same.
    EXPECT_EQ(coordinator->viewLink().canvasView()->searchRevealArea(), QRectF(74, 100, 300, 300));
    EXPECT_EQ(window->host->port()->searchOcclusion(), QRectF(600, 60, 200, 400));
}

TEST_F(CanvasHostViewTest, TheCoordinatorsReportsAndTheStoredViewportReachTheHostsView)
{
    addCards(sessionId, 2);
    SessionStore(queue).setCanvasViewport(sessionId, CanvasViewport{-120, 40, 0.5}.toStoredJson());
    const auto coordinator = open(sessionId);
    auto window = makeWindow(coordinator);
    window->root.show();
    settle();
    CanvasView *view = window->host->canvasView();

    // The stored viewport, read on a worker as the space opened, is put back on the host's view once it is in,
    // without being saved again.
    ASSERT_TRUE(settleUntil([&] { return !coordinator->viewLink().storedViewportReading(); }));
    EXPECT_EQ(view->viewportState().viewport(), (CanvasViewport{-120, 40, 0.5}));
    EXPECT_DOUBLE_EQ(coordinator->viewLink().canvasScale(), 0.5);
    EXPECT_FALSE(coordinator->viewLink().viewportSaveTask());

    // The stack browse the view opens is the one the coordinator reports to the window.
    const StackBrowsePresentation presentation{QStringLiteral("G"), QRectF(80, 66, 420, 300)};
    view->delegate.lock()->didChangeStackBrowse(*view, presentation);
    EXPECT_EQ(coordinator->viewRequests().stackBrowsePresentation(), presentation);
    view->delegate.lock()->didChangeStackBrowse(*view, std::nullopt);
    EXPECT_EQ(coordinator->viewRequests().stackBrowsePresentation(), std::nullopt);
}

TEST_F(CanvasHostViewTest, LeavingParksTheLayersOnceAndComingBackReusesThem)
{
    const QStringList cards = addCards(sessionId, 5);
    const auto lot = std::make_shared<CanvasPreparationLot>(2, std::make_shared<CanvasHostLayerService>());
    QHash<QString, CardLayer *> firstLayers;
    int retirements = 0;
    {
        const auto coordinator = open(sessionId);
        auto window = makeWindow(coordinator, {}, lot);
        window->root.show();
        settle();
        EXPECT_FALSE(window->host->reusedParkedLayers());
        for (const QString &card : cards) {
            firstLayers.insert(card, window->host->canvasView()->cardLayer(card));
            ASSERT_NE(firstLayers.value(card), nullptr);
        }
        QObject::connect(window->host->port(), &CanvasViewPort::aboutToRetire, [&] { ++retirements; });
        window->host->retire();
        EXPECT_TRUE(window->host->canvasView()->isRetired());
        ASSERT_EQ(lot->parkedSessionIds(), QStringList{sessionId});
        EXPECT_EQ(lot->entries().first().layers.size(), 5);
    } // the destructor does not retire a second time
    EXPECT_EQ(retirements, 1);

    const auto coordinator = open(sessionId);
    auto window = makeWindow(coordinator, {}, lot);
    window->root.show();
    settle();
    EXPECT_TRUE(window->host->reusedParkedLayers());
    EXPECT_TRUE(lot->parkedSessionIds().isEmpty());
    CanvasView *view = window->host->canvasView();
    for (const QString &card : cards)
        EXPECT_EQ(view->cardLayer(card), firstLayers.value(card)) << card.toStdString();
    // Adopted layers land where they are: nothing enters again.
    for (const CanvasView::Transition &transition : view->transitionLog())
        EXPECT_EQ(transition.kind, CanvasView::TransitionKind::Instant);
}

TEST_F(CanvasHostViewTest, ANewFileAskedForOutsideTheContextMenuIsMadeThroughTheViewsDispatch)
{
    TempDir folder;
    SessionStore(queue).setBaseDir(sessionId, folder.path());
    const auto coordinator = open(sessionId);
    auto window = makeWindow(coordinator);
    window->root.show();
    settle();

    // As the island and the menu bar ask for it: the whole canvas's "新建文件" makes the file and its card.
    CanvasActions::perform(*coordinator, CanvasActionKind::CreateFile);
    settle();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 1);

    // Once the host is gone the space has no view to act through: it says so and makes nothing.
    window.reset();
    settle();
    CanvasActions::perform(*coordinator, CanvasActionKind::CreateFile);
    settle();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(coordinator->canvasUndoHint(), CanvasActions::canvasNotReadyHint());
}

} // namespace
} // namespace zelvo::test
