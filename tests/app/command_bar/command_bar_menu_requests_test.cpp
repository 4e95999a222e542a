// The requests the space's menu commands leave for the command bar, through the space's own command part: the bar
// opens on a result to confirm and Return applies it; a failure shows its sentence; each request is taken once.

#include "app/command_bar/command_bar_wiring.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "tests/app/command_bar/command_bar_fixture.h"

#include <QLabel>

namespace zelvo::test {
namespace {

using MenuBarCase = CommandBarModel::State::Case;

// Gives an empty string both when no card is shown and when the card has no text label, so a test
// that compares texts has to rule out the empty one first.
QString menuRequestCardText(const CommandBarView &view)
{
    QLabel *label = view.card() ? view.card()->findChild<QLabel *>(QString::fromLatin1(CommandBarView::cardTextIdentifier))
                                : nullptr;
    return label ? label->text() : QString();
}

// The co_return is never reached, but it makes this function a coroutine. The error is therefore
// kept in the task and thrown where the task is awaited, not at the call. The pointer must hold an
// exception.
QCoro::Task<Produced> menuRequestFailing(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return Produced();
}

// Runs the bar against the space's own command controller and not a fake, so a request left
// through commands() reaches the bar the way a menu command's does.
class CommandBarMenuRequestsTest : public CommandBarViewFixture
{
protected:
    /// The bar on the space's real command part, in a shown window.
    void startOnTheSpace()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 500);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->addStretch(1);
        // The view and its operations share one coordinator; otherwise the bar would watch a
        // different space from the one commands() writes to. The window owns the bar as its
        // parent.
        bar = new CommandBarView(coordinator, makeSpaceCommandBarOperations(coordinator), services(), m_window.get());
        layout->addWidget(bar, 0, Qt::AlignRight | Qt::AlignBottom);
        m_window->show();
        m_window->activateWindow();
        // Qt gives a widget the keyboard focus only in the active window, and offscreen nothing
        // else makes this one active.
        QApplication::setActiveWindow(m_window.get());
        settle();
    }

    CommandController &commands() { return commandController(*coordinator); }

    // Collects the file references of the cards now in the snapshot. As a set, it holds a file
    // once even if two cards refer to it.
    Produced groupingOfEveryFile()
    {
        QSet<QString> refs;
        for (const CardRecord &card : coordinator->publisher().snapshot().cards)
            refs.insert(card.fileRefId);
        return barViewGrouping(refs);
    }
};

TEST_F(CommandBarMenuRequestsTest, TheBarOpensOnAMenuResultAndReturnAppliesIt)
{
    startOnTheSpace();
    ASSERT_FALSE(model().isExpanded());
    commands().routeMenuProduced(groupingOfEveryFile(), {}, commands().takeMenuCommandStamp());
    // The request reaches the bar through events, so the test waits for the state. The assertion
    // after it reports the case where the wait ran out.
    settleUntil([this] { return model().state().stateCase() == MenuBarCase::Confirm; });
    ASSERT_EQ(model().state().stateCase(), MenuBarCase::Confirm);
    EXPECT_TRUE(model().isExpanded());
    EXPECT_FALSE(commands().commandBarPresentationRequest().has_value()) << "taken once";
    // Producing a result must leave the space untouched; the group may appear only after Return
    // below.
    EXPECT_TRUE(coordinator->publisher().snapshot().groups.isEmpty()) << "nothing lands before confirmation";

    bar->field()->setFocus();
    QTest::keyClick(bar->field(), Qt::Key_Return);
    settleUntil([this] { return !coordinator->publisher().snapshot().groups.isEmpty(); });
    ASSERT_EQ(coordinator->publisher().snapshot().groups.size(), 1);
    EXPECT_EQ(coordinator->publisher().snapshot().groups.first().name, QStringLiteral("报告"));
}

TEST_F(CommandBarMenuRequestsTest, AFailedMenuCommandShowsItsSentenceAndTheBarCancelsByStamp)
{
    startOnTheSpace();
    // Replaces the controller's producer, so the command fails with a known error and no model is
    // asked.
    commands().setMenuProducer([](RouterDecision, std::optional<QSet<QString>>,
                                  std::function<void(const SlotProposalProgress &)>) {
        return menuRequestFailing(std::make_exception_ptr(ModelProviderError::network(QStringLiteral("down"))));
    });
    commands().runBlockSubdivideTool(QStringLiteral("block"), QStringLiteral("流程"), commands().takeMenuCommandStamp());
    settleUntil([this] { return model().state().stateCase() == MenuBarCase::Error; });
    ASSERT_EQ(model().state().stateCase(), MenuBarCase::Error);
    // Needed beside the comparison below: a missing card text and a missing state text would both
    // read as empty and so be equal.
    EXPECT_FALSE(menuRequestCardText(*bar).isEmpty());
    EXPECT_EQ(menuRequestCardText(*bar), model().state().text().value_or(QString()));

    // A split still producing is cancelled through the bar's cancel hook with its stamp.
    std::function<void(const SlotProposalProgress &)> heard;
    // QPromise can only be moved, while std::function needs a callable it can copy, so the lambda
    // holds it through a shared pointer. The test keeps a share to finish the work later.
    auto promise = std::make_shared<QPromise<Produced>>();
    promise->start();
    commands().setMenuProducer([&heard, promise](RouterDecision, std::optional<QSet<QString>>,
                                                 std::function<void(const SlotProposalProgress &)> progress) {
        heard = std::move(progress);
        return barViewAwait(promise->future());
    });
    commands().runBlockSubdivideTool(QStringLiteral("block"), QStringLiteral("流程"), commands().takeMenuCommandStamp());
    settleUntil([this] { return model().state().stateCase() == MenuBarCase::Thinking; });
    ASSERT_EQ(model().state().stateCase(), MenuBarCase::Thinking);
    // The handle is taken before the cancel, so that this very task can be asked afterwards
    // whether it was cancelled.
    const TaskHandle task = commands().menuProduceTask();
    model().cancelThinking();
    EXPECT_TRUE(task.isCancelled());
    EXPECT_EQ(commands().menuProduceStartedAt(), std::nullopt);
    // The result arrives only after the cancel, as from a producer that did not stop in time.
    promise->addResult(barViewGrouping({}));
    promise->finish();
    settle();
    EXPECT_NE(model().state().stateCase(), MenuBarCase::Confirm) << "a cancelled split's result is dropped";
}

} // namespace
} // namespace zelvo::test
