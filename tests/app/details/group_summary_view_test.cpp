// The AI summary of the group inspector on a real coordinator, the model a fake chat server on 127.0.0.1: showing a
// group without a summary asks for one, the first summary shows a spinner and "AI 正在生成简介…" in place of the
// editor, a failure shows "生成失败" with "重试" and its reason, and a retry writes the summary. Pictures in light and
// dark are checked against reviewed images in golden/ (ZELVO_UPDATE_GOLDEN=1 rewrites them).

#include "app/details/group_details_view.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/model_reasoning.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator_group_ai.h"
#include "kit/database/source.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/golden_image.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/source_folder.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace zelvo::test {
namespace {

// Follows a group's summary from the request to the text in the editor, with the real provider
// talking to a local fake chat server. SetUp starts the server, stores a group with two cards and
// creates the coordinator; the tests make the view themselves, because showing it is what sends
// the request. A reply therefore has to be queued before showView() or before a click on retry.
// Waiting uses real time and keeps handling events, and the finished states are compared with
// stored pictures.
class GroupSummaryViewTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        // Must come before the services are built, since they copy the server's url.
        ASSERT_TRUE(server.start());
        // A static call: what it clears is not tied to one provider object and could otherwise
        // carry over from an earlier test.
        OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting();
        groupId = group("旅行");
        for (const char *path : {"/Users/me/Trip/hotel.pdf", "/Users/me/Trip/tickets.pdf"})
            addCard(addRef(path), groupId);
        SessionCoordinator::Services services;
        services.clock = clock;
        // Reads the member at each call, so a test can switch the model off and on after the
        // coordinator exists.
        services.textModelAvailable = [this] { return textModelAvailable; };
        services.chooseModels = [baseUrl = server.url()] {
            return SpaceModels{std::make_shared<OpenAICompatibleProvider>(baseUrl, QStringLiteral("sk-test"),
                                                                          QStringLiteral("m"),
                                                                          ModelReasoningProfile::Balanced),
                               {}};
        };
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        processEvents();
    }
    void TearDown() override
    {
        // View first, then coordinator, then the deletes they deferred, all before the base
        // fixture goes.
        view.reset();
        coordinator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        CoordinatorFixture::TearDown();
    }

    template<typename Done>
    static void waitFor(Done done)
    {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Turns a timeout into a fatal failure. ASSERT leaves only this function, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_TRUE(done());
        processEvents();
    }

    void showView()
    {
        view = std::make_unique<GroupDetailsView>(coordinator);
        // The size is fixed because the pictures are compared with stored ones.
        view->resize(292, 420);
        view->setGroupId(groupId);
        view->show();
    }
    QWidget *part(const char *name) const { return view->findChild<QWidget *>(QLatin1String(name)); }
    // False for a part that does not exist as well as for a hidden one. Visibility is judged
    // relative to the view, not to the screen.
    bool partShown(const char *name) const { return part(name) && part(name)->isVisibleTo(view.get()); }
    GroupAI &ai() { return groupAI(*coordinator); }

    void check(const QString &name)
    {
        // Lets layout and queued updates finish, so the picture shows a settled state.
        for (int round = 0; round < 20; ++round)
            processEvents();
        view->repaint();
        const QImage picture = view->grab().toImage();
        const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
        // With the variable set, the picture is also saved there. This comes before the
        // comparison, so it is available when that fails.
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
        }
        GoldenImageCheck options;
        // The spinners turn; where they stand is left out.
        for (const char *spinner : {"inspector.group.summarySpinner", "inspector.group.summaryGeneratingSpinner"}) {
            // Only a visible spinner is left out, at its place in the view's own coordinates,
            // which are those of the picture.
            if (const QWidget *widget = part(spinner); widget && widget->isVisibleTo(view.get()))
                options.excluded.append(QRectF(QRect(widget->mapTo(view.get(), QPoint(0, 0)), widget->size())));
        }
        options.note = QStringLiteral("the spinners are left out");
        EXPECT_TRUE(matchesGoldenImage(
            picture, sourceFilePath(QStringLiteral("tests/app/details/golden/") + name + QStringLiteral(".png")), options))
            << name.toStdString();
    }

    FakeChatServer server;
    QString groupId;
    bool textModelAvailable = true;
    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<GroupDetailsView> view;
};

TEST_F(GroupSummaryViewTest, GeneratingThenFailedThenRetried)
{
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The light round ends with a stored summary. It has to be cleared, and the snapshot
        // rebuilt, or the dark round would not find a group that needs one.
        execute("UPDATE groups SET summary = NULL, summary_source = NULL WHERE id = ?", {groupId});
        coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
        processEvents();

        // Showing the group asks for its summary; the model has not answered yet.
        server.enqueue({.hang = true});
        showView();
        ASSERT_NO_FATAL_FAILURE(waitFor([&] { return ai().groupSummaryGeneratingId() == groupId; }));
        // The coordinator's state comes first and the widgets follow it, hence two waits.
        ASSERT_NO_FATAL_FAILURE(waitFor([&] { return partShown("inspector.group.summaryGenerating"); }));
        EXPECT_FALSE(view->summaryEditor()->isVisibleTo(view.get()));
        EXPECT_FALSE(partShown("inspector.group.summaryFailure"));
        check("group_summary_generating_" + look);

        // The space's hanging call ends with the view's group dropped; a failing model answers the next ask.
        view.reset();
        ai().forgetVanishedGroups({});
        server.enqueue(FakeChatServer::Reply::withStatus(503, R"({"error":{"message":"model overloaded"}})"));
        showView();
        ASSERT_NO_FATAL_FAILURE(waitFor([&] { return view->showsSummaryRetry(); }));
        ASSERT_NO_FATAL_FAILURE(waitFor([&] { return partShown("inspector.group.summaryFailure"); }));
        EXPECT_TRUE(partShown("inspector.group.summaryFailureReason"));
        // The label starts with a fixed prefix and the rest comes from the failure, so only the
        // prefix is compared.
        const QString reason = view->findChild<QLabel *>("inspector.group.summaryFailureReason")->text();
        EXPECT_TRUE(reason.startsWith(QStringLiteral("原因："))) << reason.toStdString();
        EXPECT_TRUE(view->summaryEditor()->isVisibleTo(view.get()));
        check("group_summary_failed_" + look);

        // "重试" asks again, and the summary lands in the editor with the AI badge.
        server.enqueue(FakeChatServer::Reply::content(QStringLiteral(R"({"summary":"一次旅行的酒店和车票"})")));
        QTest::mouseClick(view->findChild<QAbstractButton *>("inspector.group.summaryRetry"), Qt::LeftButton, {},
                          QPoint(4, 4));
        // The text in the editor marks the end of the retry; the failure row and the badge are
        // checked after it.
        ASSERT_NO_FATAL_FAILURE(waitFor([&] { return view->summaryEditor()->toPlainText() == "一次旅行的酒店和车票"; }));
        EXPECT_FALSE(partShown("inspector.group.summaryFailure"));
        EXPECT_TRUE(view->summaryBadge()->isVisibleTo(view.get()));
        check("group_summary_done_" + look);
        // Destroyed while this round's appearance is still in force, and before the next round
        // clears the summary.
        view.reset();
    }
}

TEST_F(GroupSummaryViewTest, NoRetryWithoutAModelOrForTheUsersSummary)
{
    server.enqueue(FakeChatServer::Reply::withStatus(503, R"({"error":{"message":"down"}})"));
    showView();
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return view->showsSummaryRetry(); }));
    textModelAvailable = false;
    // No events are handled in between: the answer depends on whether a model is available at the
    // moment of the call.
    EXPECT_FALSE(view->showsSummaryRetry());
    // Switched back on, so that the retry disappearing below can only be due to the user's own
    // summary.
    textModelAvailable = true;
    execute("UPDATE groups SET summary = 'mine', summary_source = 'user' WHERE id = ?", {groupId});
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    ASSERT_NO_FATAL_FAILURE(waitFor([&] { return !view->showsSummaryRetry(); }));
    // Without a text model, showing a group asks nothing.
    execute("UPDATE groups SET summary = NULL, summary_source = NULL WHERE id = ?", {groupId});
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    processEvents();
    textModelAvailable = false;
    // Counted before the new view is made, so an equal count afterwards means that showing the
    // group sent nothing.
    const qsizetype asked = server.requests().size();
    view.reset();
    showView();
    processEvents();
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_FALSE(ai().groupSummaryGeneratingId());
}

} // namespace
} // namespace zelvo::test
