/*
 * Lets a test play the command controller by hand while the bar, the coordinator and the database
 * are real. An instruction submitted in the bar arrives as a recorded agent call; the test answers
 * it with a decision, which leads to a recorded produce call, and answers that with a result to
 * reach the confirmation. Calls are addressed by their index in order of arrival. After an answer
 * the test has to settle, so that the waiting coroutine can go on. The free functions build
 * typical decisions and results for those answers.
 */
#pragma once

// A real space of a few files in a temporary database with its command controller faked: every agent and produce
// call waits until the test answers it.

#include "app/command_bar/command_bar_space_operations.h"
#include "app/command_bar/command_bar_view.h"
#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/base/clock.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"
#include "kit/tools/canvas_mutation.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace zelvo::test {

// Takes the future by value, so the coroutine keeps its own copy while suspended. An exception
// stored in the promise is thrown again at the co_await, which is how a failed call reaches the
// caller.
template<typename T>
QCoro::Task<T> barViewAwait(QFuture<T> future)
{
    co_return co_await future;
}

/// The space's command controller, every call recorded and held until the test settles it.
class FakeCommandBarSpace final : public CommandBarSpaceOperations
{
public:
    struct AgentCall
    {
        QString utterance;
        // No value means that no selection was passed, which differs from an empty set.
        std::optional<QSet<QString>> selection;
        // Shared because QPromise cannot be copied; the record keeps the writing end until the
        // test answers.
        std::shared_ptr<QPromise<AgentResult>> promise;
    };
    struct ProduceCall
    {
        RouterDecision decision;
        bool fillsNLSearchFlight = false;
        std::shared_ptr<QPromise<Produced>> promise;
    };

    // The callbacks for steps and sending are dropped, so no progress is reported from here.
    QCoro::Task<AgentResult> agentCommand(QString utterance, std::optional<QSet<QString>> selectionOverride,
                                          CommandBarModel::StepCallback, CommandBarModel::SendCallback) override
    {
        auto promise = std::make_shared<QPromise<AgentResult>>();
        // Marks the future as running before it is handed out, as QFuture's own state depends on
        // it.
        promise->start();
        // The promise is copied rather than moved, since the next line still needs it.
        agents.push_back({std::move(utterance), std::move(selectionOverride), promise});
        return barViewAwait(promise->future());
    }
    QCoro::Task<Produced> produceCommand(RouterDecision decision, bool fillsNLSearchFlight,
                                         std::optional<QSet<QString>>,
                                         CommandBarModel::SlotProgressCallback) override
    {
        auto promise = std::make_shared<QPromise<Produced>>();
        promise->start();
        produces.push_back({std::move(decision), fillsNLSearchFlight, promise});
        return barViewAwait(promise->future());
    }
    // Answers at once, unlike the two calls above, with whatever `feedback` holds at that moment.
    std::optional<QString> applyCommand(const Produced &produced) override
    {
        applied.push_back(produced);
        return feedback;
    }
    void cancelMenuCommand(quint64 startedAt) override { cancelledMenuCommands.push_back(startedAt); }
    void stampNLSearchIntent() override { ++stamps; }
    std::optional<CommandBarModel::PresentationRequest> commandBarPresentationRequest() const override
    {
        return request;
    }
    void consumeCommandBarPresentationRequest(const QUuid &id) override
    {
        ++consumed;
        // Every call is counted, but only the matching id clears the request, so a late call for
        // an older one leaves a newer one in place.
        if (request && request->id == id)
            request.reset();
    }

    /// Ends every call the test left open, as failed: an awaited future must never end without a result.
    void abandonOpenCalls()
    {
        // One exception serves all the open calls.
        const auto abandoned = std::make_exception_ptr(std::runtime_error("the test ended before answering"));
        for (AgentCall &call : agents) {
            // Calls that were already answered keep their result.
            if (!call.promise->future().isFinished()) {
                call.promise->setException(abandoned);
                call.promise->finish();
            }
        }
        for (ProduceCall &call : produces) {
            if (!call.promise->future().isFinished()) {
                call.promise->setException(abandoned);
                call.promise->finish();
            }
        }
    }

    void finishAgent(std::size_t index, AgentResult result)
    {
        // at() throws when the expected call has not arrived, so a wrong index fails the test
        // instead of reading past the end.
        agents.at(index).promise->addResult(std::move(result));
        agents.at(index).promise->finish();
    }
    void failAgent(std::size_t index, std::exception_ptr error)
    {
        agents.at(index).promise->setException(error);
        agents.at(index).promise->finish();
    }
    void finishProduce(std::size_t index, Produced produced)
    {
        produces.at(index).promise->addResult(std::move(produced));
        produces.at(index).promise->finish();
    }

    std::vector<AgentCall> agents;
    std::vector<ProduceCall> produces;
    std::vector<Produced> applied;
    std::vector<quint64> cancelledMenuCommands;
    std::optional<QString> feedback = QStringLiteral("已整理");
    std::optional<CommandBarModel::PresentationRequest> request;
    int stamps = 0;
    int consumed = 0;
};

// The group name and the whole space as scope go along whatever the tool id is.
inline RouterDecision barViewInvoke(QString toolId = QStringLiteral("group-into"))
{
    return RouterDecision::invoke(
        std::move(toolId), ScopeSpec::wholeSpace(),
        ToolParams{JSONValue::fromObject({{QStringLiteral("groupName"), JSONValue::fromString(QStringLiteral("报告"))}})});
}

inline Produced barViewGrouping(QSet<QString> ids)
{
    Produced produced;
    // The same ids serve as the scope and as the members of the new group.
    produced.scope = ids;
    produced.result = SkillResult::canvas(CanvasMutation::createGroup(QStringLiteral("报告"), ids));
    produced.effect = Effect::Canvas;
    produced.decision = barViewInvoke();
    return produced;
}

/// A block proposal over the given file names, every file to stage "s1" ("待审") with the reason "像合同".
inline Produced barViewSlotReview(const QStringList &fileNames)
{
    BlockSlotProposal proposal;
    proposal.blockId = QStringLiteral("block");
    proposal.blockName = QStringLiteral("流程");
    proposal.stages.append(BlockConfig::Stage{QStringLiteral("s1"), QStringLiteral("待审"), {}, {}});
    QSet<QString> scope;
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        BlockSlotProposal::Item item;
        // Ids come from the position (r0, r1, ...), so two files of the same name remain two items
        // in the scope. An empty list gives a proposal with its stage but no items.
        item.fileRefId = QStringLiteral("r%1").arg(i);
        item.fileName = fileNames[i];
        item.targetStage = QStringLiteral("s1");
        item.reason = QStringLiteral("像合同");
        proposal.items.append(item);
        scope.insert(item.fileRefId);
    }
    Produced produced;
    produced.result = SkillResult::canvas(CanvasMutation::reviewSlots(proposal));
    produced.effect = Effect::Canvas;
    produced.decision = barViewInvoke(QStringLiteral("smart-organize"));
    produced.scope = scope;
    return produced;
}

/// One space of three text files, open in a real coordinator, with a bar in a shown window.
class CommandBarViewFixture : public ::testing::Test
{
public:
    // The AI status asks through a callback that reads `m_aiReady` when it is called, so a test
    // can change the flag later.
    CommandBarViewFixture()
        : m_db(DatabaseManager::makeQueue(m_dir.filePath(QStringLiteral("db.sqlite")))),
          m_prefs(m_dir.filePath(QStringLiteral("prefs.conf"))),
          m_status([this] { return m_aiReady; }),
          m_quota(BuiltinAIQuotaCenter::Options{})
    {
        const QString folder = m_dir.makeDir(QStringLiteral("space"));
        for (int i = 0; i < 3; ++i)
            m_dir.writeFile(QStringLiteral("space/f%1.txt").arg(i), "x");
        // The files are written before this, because the space is created from the folder.
        m_spaceId = SessionLauncher::createSessionWithFiles(m_db, folder, now());
        coordinator = SessionCoordinator::create(m_db, m_spaceId, now(), {});
        space = std::make_shared<FakeCommandBarSpace>();
    }
    ~CommandBarViewFixture() override
    {
        // The order matters: open calls end first and the coroutines run out while the bar and the
        // coordinator still exist. Then the window goes and deletes the bar with it, and the
        // coordinator follows.
        space->abandonOpenCalls();
        settle();
        m_window.reset();
        coordinator.reset();
        settle();
    }

    // A fixed time, so nothing depends on the day the tests run.
    static QDateTime now() { return QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC); }

    // Returned by value, so a test can change single services before passing them to start(). They
    // point into the fixture and must not outlive it.
    CommandBarViewServices services()
    {
        CommandBarViewServices made;
        made.clock = std::make_shared<ManualClock>();
        made.aiStatus = &m_status;
        made.quota.preferences = &m_prefs;
        made.quota.aiStatus = &m_status;
        made.quota.quotaCenter = &m_quota;
        made.quota.openSettings = [this] { ++settingsOpened; };
        made.helpCenterURL = [] { return QUrl(QStringLiteral("https://help.invalid/rozidedor/help/")); };
        made.featureRequestMailURL = [](const std::optional<QString> &utterance) {
            QUrl url(QStringLiteral("mailto:ideas@example.invalid"));
            // Encoded first, so that signs in the instruction cannot split the query: "a&b"
            // becomes "body=a%26b". Without an instruction the body is empty.
            url.setQuery(QStringLiteral("body=") + QString::fromLatin1(QUrl::toPercentEncoding(utterance.value_or(QString()))));
            return url;
        };
        made.animated = false;
        return made;
    }

    /// The bar in a shown, active window of 700 by 500.
    CommandBarView *start(CommandBarViewServices made)
    {
        // Starting again replaces the window and deletes the earlier bar with it, so pointers to
        // that bar must not be kept.
        m_window = std::make_unique<QWidget>();
        m_window->resize(700, 500);
        auto *layout = new QVBoxLayout(m_window.get());
        layout->addStretch(1);
        bar = new CommandBarView(coordinator, space, std::move(made), m_window.get());
        layout->addWidget(bar, 0, Qt::AlignRight | Qt::AlignBottom);
        m_window->show();
        m_window->activateWindow();
        // activateWindow() only asks the window system; this sets Qt's own active window, which
        // keyboard focus depends on.
        QApplication::setActiveWindow(m_window.get());
        settle();
        return bar;
    }
    CommandBarView *start() { return start(services()); }

    // Needs start() first, as there is no bar before it.
    CommandBarModel &model() const { return bar->model(); }
    QWidget *window() const { return m_window.get(); }

    /// Types the instruction into an expanded bar and presses Return.
    void submit(const QString &text)
    {
        // An expanded bar is left as it is, so a second instruction can follow the first.
        if (!model().isExpanded()) {
            model().expand();
            settle();
        }
        bar->field()->setFocus();
        type(text);
        QTest::keyClick(bar->field(), Qt::Key_Return);
        settle();
    }

    /// Types the text into the field key by key, as an input method delivers Chinese text.
    void type(const QString &text)
    {
        for (const QChar ch : text) {
            // The key code is 0 and only the text counts. It goes one UTF-16 unit at a time.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(bar->field(), &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(bar->field(), &release);
        }
    }

    /// A grouping of the three files waiting for confirmation.
    void reachConfirmation()
    {
        submit(QStringLiteral("分组"));
        // Answers the newest call, so this also works after earlier instructions. If none arrived,
        // size() - 1 wraps around and at() throws.
        space->finishAgent(space->agents.size() - 1, AgentResult{AgentOutcome::decision(barViewInvoke()), {}});
        settle();
        space->finishProduce(space->produces.size() - 1, barViewGrouping({QStringLiteral("a"), QStringLiteral("b")}));
        settle();
    }

    // Declared first, so the Chinese texts are in force before the other members are built and
    // until they are gone.
    ScopedKitTexts m_texts{QStringList{QStringLiteral("zh-Hans-CN")}};
    TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    Preferences m_prefs;
    bool m_aiReady = true;
    AIStatusCenter m_status;
    BuiltinAIQuotaCenter m_quota;
    QString m_spaceId;
    std::shared_ptr<SessionCoordinator> coordinator;
    std::shared_ptr<FakeCommandBarSpace> space;
    std::unique_ptr<QWidget> m_window;
    // Owned by the window as its child, not by the fixture.
    CommandBarView *bar = nullptr;
    int settingsOpened = 0;
};

} // namespace zelvo::test
