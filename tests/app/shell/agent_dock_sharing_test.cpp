// The agent applications' state is the application's: every space the model opens gets the one instance, so a pin
// made in one space's dock shows in the next one's.

#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/dock/agent_dock_state.h"
#include "tests/app/shell/app_model_fixture.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

class AgentDockSharingTest : public AppModelFixture
{
protected:
    // Opening finishes later, and until then the model may have no coordinator or still the
    // previous space's, so the loop compares ids. After 10 seconds it gives up without a failure;
    // the caller's checks have to notice.
    void openAndWait(const QString &id)
    {
        m_model->openWorkspace(id);
        QDeadlineTimer deadline(10000);
        while (!(m_model->coordinator() && m_model->coordinator()->context().sessionId() == id)
               && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

TEST_F(AgentDockSharingTest, EverySpaceTheModelOpensSharesTheApplicationsAgentDockState)
{
    const QDateTime at = QDateTime(QDate(2026, 1, 5), QTime(9, 0), Qt::UTC);
    const QString first = spaceWithCards(QStringLiteral("One"), 1, at);
    const QString second = spaceWithCards(QStringLiteral("Two"), 1, at);
    m_model = AppModel::create(m_db, m_prefs, {});
    ASSERT_TRUE(waitForSpaceList(*m_model, m_db));

    openAndWait(first);
    ASSERT_TRUE(m_model->coordinator());
    const std::shared_ptr<AgentDockState> shared = m_model->coordinator()->context().services().agentDockState;
    ASSERT_TRUE(shared);
    // Compares addresses: an equal copy would not do, because a pin must reach all spaces through
    // one object.
    EXPECT_EQ(shared.get(), &m_model->agentDockState());
    // The state also knows the coordinator of the open space.
    EXPECT_TRUE(shared->coordinators().contains(m_model->coordinator().get()));

    openAndWait(second);
    // Makes sure the second space is really open; otherwise the checks below would look at the
    // first coordinator again and pass for nothing.
    ASSERT_EQ(m_model->coordinator()->context().sessionId(), second);
    EXPECT_EQ(m_model->coordinator()->context().services().agentDockState, shared);
    EXPECT_TRUE(shared->coordinators().contains(m_model->coordinator().get()));
}

} // namespace
} // namespace zelvo::test
