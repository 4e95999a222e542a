// The command bar's model with every operation faked: its transitions, which flights are current, the disclosure
// told once, the selection drift, ticked slot suggestions, the understanding batch and its 200-file cap, and opens
// that must ask first.

#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/clock.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_bar_model.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/tools/imperative_action.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <thread>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <memory>
#include <vector>

namespace zelvo::test {
namespace {

using BarState = CommandBarModel::State;
using BarCase = CommandBarModel::State::Case;

// Turns a promise's future into the task type that the faked operations return. The future is
// taken by value, so the coroutine frame keeps its own handle while it is suspended. An exception
// stored in the promise is rethrown by the co_await and so reaches the model as a failure of the
// operation itself.
template<typename T>
QCoro::Task<T> barAwaitFuture(QFuture<T> future)
{
    co_return co_await future;
}

// A void future has no result to hand over, so the stored failure is fetched by a second call. By
// then the future has finished, and the wait does not block.
QCoro::Task<void> barAwaitVoid(QFuture<void> future)
{
    co_await future;
    future.waitForFinished(); // rethrows a stored failure
}

// Runs the event loop by hand, because a finished future resumes its awaiting coroutine through
// posted events. One resumed step may post the next, as when an agent's decision leads on to
// produce, so a single pass could stop halfway. The rounds do not wait for time to pass.
void barPump()
{
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
}

// One recorded call of the agent operation. The test plays the agent with it: onSend reports a
// step whose contents were sent, and finishing the promise ends the run. The coroutine holds just
// the future, so nothing moves until the test acts.
struct BarAgentCall
{
    QString utterance;
    QSet<QString> selection;
    CommandBarModel::StepCallback onStep;
    CommandBarModel::SendCallback onSend;
    std::shared_ptr<QPromise<AgentResult>> promise;
};

// One recorded call of either produce operation, with the selection the model passed. Tests
// compare that selection with the one at submission.
struct BarProduceCall
{
    RouterDecision decision;
    QSet<QString> selection;
    std::shared_ptr<QPromise<Produced>> promise;
};

// The two id sets drive different things in the model: disclosed ids are counted in the note about
// files sent to the AI, while undetermined ids are the files an answer could not judge and may
// lead to an offer to understand them.
AgentStep barStep(int index, QString name, QSet<QString> disclosed = {}, QSet<QString> undetermined = {})
{
    AgentStep step;
    step.index = index;
    step.toolId = QStringLiteral("read");
    step.displayName = std::move(name);
    step.disclosedRefIds = std::move(disclosed);
    step.undeterminedRefIds = std::move(undetermined);
    return step;
}

// The scope decides whether a command is tested for selection drift: with the default whole space
// it is not, with currentSelection() it is.
RouterDecision barInvoke(ScopeSpec scope = ScopeSpec::wholeSpace(), QString toolId = QStringLiteral("group-into"))
{
    return RouterDecision::invoke(
        std::move(toolId), std::move(scope),
        ToolParams{JSONValue::fromObject({{QStringLiteral("groupName"), JSONValue::fromString(QStringLiteral("报告"))}})});
}

// Empty ids make a command that hit nothing. The files hit go into produced.scope, while the scope
// parameter goes into the decision and says what the command was asked to cover; the two are
// independent.
Produced barGrouping(QSet<QString> ids, ScopeSpec scope = ScopeSpec::wholeSpace())
{
    Produced produced;
    produced.scope = ids;
    produced.result = SkillResult::canvas(CanvasMutation::createGroup(QStringLiteral("报告"), ids));
    produced.effect = Effect::Canvas;
    produced.decision = barInvoke(std::move(scope));
    return produced;
}

// The action keeps the ids in list order, while produced.scope holds them as a set.
Produced barFileAction(FileActionVerb verb, QStringList ids)
{
    Produced produced;
    produced.scope = QSet<QString>(ids.begin(), ids.end());
    produced.result = SkillResult::imperative(ImperativeAction::fileAction(verb, ids));
    produced.effect = Effect::Imperative;
    produced.decision = barInvoke(ScopeSpec::wholeSpace(), QStringLiteral("file-action"));
    return produced;
}

// Counting from 1000 gives ids of equal width, so sorting them as strings keeps their numeric
// order: barIds(3) is f1000, f1001, f1002. The tests of the 200-file cap need this, since the
// faked understandables sorts its list and the batch is compared with ids.mid(0, 200).
QStringList barIds(int count, const QString &prefix = QStringLiteral("f"))
{
    QStringList ids;
    for (int i = 0; i < count; ++i)
        ids.append(prefix + QString::number(1000 + i));
    return ids;
}

// A proposal that places each file in stage s1, with produced.scope holding the same ids as the
// items, so a test can see the scope shrink when items are unticked. Zero items give an empty
// proposal, which stands for a suggestion run that placed nothing.
Produced barSlotReview(int items)
{
    BlockSlotProposal proposal;
    proposal.blockId = QStringLiteral("block");
    proposal.blockName = QStringLiteral("流程");
    for (const QString &id : barIds(items)) {
        BlockSlotProposal::Item item;
        item.fileRefId = id;
        item.fileName = id + QStringLiteral(".txt");
        item.targetStage = QStringLiteral("s1");
        proposal.items.append(item);
    }
    Produced produced;
    produced.result = SkillResult::canvas(CanvasMutation::reviewSlots(proposal));
    produced.effect = Effect::Canvas;
    produced.decision = barInvoke(ScopeSpec::wholeSpace(), QStringLiteral("smart-organize"));
    const QStringList ids = barIds(items);
    produced.scope = QSet<QString>(ids.begin(), ids.end());
    return produced;
}

/// The model with every operation faked and recorded, wired as the view wires it.
class CommandBarFixture
{
public:
    // The texts are fixed to Chinese because the tests compare whole sentences shown by the bar.
    // makeModel() runs in the constructor body, when every member its lambdas refer to already
    // exists.
    CommandBarFixture() : m_texts(ScopedKitTexts::chinese()) { makeModel(); }
    /// Work still awaited ends in a failure, so that no coroutine outlives the fakes it awaits.
    ~CommandBarFixture()
    {
        // Skips a promise that was never created, as understandPromise is empty until
        // understanding starts, and one the test has already finished.
        const auto fail = [](auto &promise) {
            if (promise && !promise->future().isFinished()) {
                promise->setException(std::make_exception_ptr(std::runtime_error("test over")));
                promise->finish();
            }
        };
        for (BarAgentCall &call : agentCalls)
            fail(call.promise);
        for (BarProduceCall &call : produceCalls)
            fail(call.promise);
        fail(understandPromise);
        // The failed coroutines must resume here, while the model and the recorded calls still
        // exist; after the destructor body the members are destroyed.
        barPump();
    }

    // Builds the model over lambdas that capture this, so the fixture has to stay where it is and
    // outlive the model. A second call replaces the model with one wired from the current flags,
    // while the recorded calls and settings stay as they are.
    void makeModel()
    {
        CommandBarModel::Operations ops;
        ops.agent = [this](QString utterance, QSet<QString> selection, CommandBarModel::StepCallback onStep,
                           CommandBarModel::SendCallback onSend) {
            auto promise = std::make_shared<QPromise<AgentResult>>();
            promise->start();
            // The promise is copied into the record, not moved, because the next line still takes
            // its future.
            agentCalls.push_back({utterance, selection, std::move(onStep), std::move(onSend), promise});
            return barAwaitFuture(promise->future());
        };
        ops.produce = [this](RouterDecision decision, QSet<QString> selection) {
            auto promise = std::make_shared<QPromise<Produced>>();
            promise->start();
            produceCalls.push_back({decision, selection, promise});
            // With nextProduced set, the call is answered before it is awaited; without it, the
            // flight hangs until the test finishes the recorded promise. The value is not
            // consumed, so a later recomputation gets the same one unless the test replaces it
            // first.
            if (nextProduced) {
                promise->addResult(*nextProduced);
                promise->finish();
            }
            return barAwaitFuture(promise->future());
        };
        // Records what would have been carried out and returns the test's feedback. An empty
        // feedback means the operation had nothing to say, which the model treats differently from
        // a text.
        ops.apply = [this](const Produced &produced) {
            applied.push_back(produced);
            return feedback;
        };
        ops.applyDetail = [this] { return detail; };
        ops.groupName = [](const QString &) { return std::optional<QString>(); };
        ops.stageName = [](const QString &, const QString &) { return std::optional<QString>(); };
        // A QSet has no dependable order, so the list is sorted before it goes back; otherwise the
        // files picked for a capped batch could differ from run to run.
        ops.understandables = [this](const QSet<QString> &ids) {
            QStringList list(ids.begin(), ids.end());
            list.sort();
            list.removeIf([this](const QString &id) { return unreadable.contains(id); });
            return list;
        };
        // Answered at once unless the test holds the answer back.
        ops.understandingBatchCapability = [this](const QStringList &) {
            auto promise = std::make_shared<QPromise<CommandBarModel::UnderstandingBatchCapability>>();
            promise->start();
            // Holding the answer back keeps the model between the agent's answer and the offer, a
            // gap in which an edit or a failure can arrive.
            if (holdCapability) {
                capabilityPromise = promise;
            } else {
                promise->addResult(capability);
                promise->finish();
            }
            return barAwaitFuture(promise->future());
        };
        // Understanding does not finish by itself: the test reports through understandProgress and
        // ends it through understandPromise. A further call overwrites both, so they belong to the
        // latest batch, while understandCalls keeps them all.
        ops.understand = [this](QStringList ids, CommandBarModel::UnderstandProgress progress) {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            understandCalls.push_back(ids);
            understandProgress = std::move(progress);
            understandPromise = promise;
            return barAwaitVoid(promise->future());
        };
        // Both parts are joined into one string, so that a test can check the utterance and the
        // reason in a single comparison.
        ops.recordUnsupported = [this](const QString &utterance, const QString &reason) {
            unsupported.append(utterance + QLatin1Char('|') + reason);
        };
        ops.cancelMenuCommand = [this](quint64 stamp) { cancelledMenus.append(stamp); };
        // The flag is read while the model is being built, so a test must set it and then call
        // makeModel() again. This variant does not look at nextProduced, and its calls stay open
        // until the test finishes them.
        if (reportSlotProgress) {
            ops.produceReportingSlotProgress = [this](RouterDecision decision, QSet<QString> selection,
                                                      CommandBarModel::SlotProgressCallback progress) {
                slotProgress = std::move(progress);
                auto promise = std::make_shared<QPromise<Produced>>();
                promise->start();
                produceCalls.push_back({decision, selection, promise});
                return barAwaitFuture(promise->future());
            };
        }
        // Reads the member at the moment of the call, so assigning to selection between two steps
        // of a test plays a user changing the canvas selection in the meantime.
        ops.snapshotSelection = [this] { return selection; };
        ops.stampIntent = [this] { ++intents; };
        ops.opensRunnableFile = [this](const QString &id) { return runnable.contains(id); };
        // The clock is shared with the fixture, which lets a test advance it and so order typed
        // commands against menu stamps.
        model = std::make_unique<CommandBarModel>(std::move(ops), clock);
        // As the view wires it: every change of the field is reported.
        QObject::connect(model.get(), &CommandBarModel::inputChanged, model.get(),
                         [m = model.get()] { m->userDidEditInput(); });
    }

    // Sets the field and presses Return. A text that differs from the field counts as an edit and
    // drops whatever is in flight first. The agent call is recorded before this returns, without
    // pumping.
    void submit(const QString &text)
    {
        model->setInput(text);
        model->submitNow();
    }
    // The result has to be added before finish(), as a finished promise takes no more results. An
    // index without a recorded call makes at() throw, which fails the test instead of reading past
    // the end.
    void finishAgent(size_t index, AgentResult result)
    {
        agentCalls.at(index).promise->addResult(std::move(result));
        agentCalls.at(index).promise->finish();
        barPump();
    }
    // Ends the call as a thrown error, the way a provider failure reaches the model through the
    // awaited task.
    void failAgent(size_t index, std::exception_ptr error)
    {
        agentCalls.at(index).promise->setException(error);
        agentCalls.at(index).promise->finish();
        barPump();
    }
    // Ends the agent with a routing decision. What follows depends on nextProduced: if it is set,
    // an invoke runs through to its outcome here; if not, the flight waits in produceCalls.
    void decide(size_t index, RouterDecision decision, QList<AgentStep> trace = {})
    {
        finishAgent(index, AgentResult{AgentOutcome::decision(std::move(decision)), std::move(trace)});
    }
    /// Submits, lets the agent decide and the pipeline produce `produced`.
    void runToProduced(const QString &text, Produced produced, QList<AgentStep> trace = {})
    {
        // Set before submitting, because the produce call is made while decide() pumps. The value
        // must carry a decision, which is dereferenced below, and the agent call just recorded is
        // the last one, whatever ran before.
        nextProduced = produced;
        submit(text);
        decide(agentCalls.size() - 1, *produced.decision, std::move(trace));
    }
    // A state without text reads as a visible placeholder, so a failed comparison shows what
    // happened and the contains and endsWith checks need no test for an empty optional.
    QString text() const { return model->state().text().value_or(QStringLiteral("<none>")); }
    /// An answer the agent could not give for two images, its vision check not answered yet.
    void answerOverTwoImagesHoldingTheVisionCheck()
    {
        // Two images and no model able to see them: the count that would appear in the note, and
        // the flag that calls for the note.
        capability = {2, false};
        holdCapability = true;
        submit("哪些是猫？");
        finishAgent(0, AgentResult{AgentOutcome::answered("不确定"), {barStep(1, "读取", {}, {"i1", "i2"})}});
    }

    // Declared first and so destroyed last: the chosen language is in place for as long as the
    // model exists.
    ScopedKitTexts m_texts;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::vector<BarAgentCall> agentCalls;
    std::vector<BarProduceCall> produceCalls;
    std::optional<Produced> nextProduced;
    std::vector<Produced> applied;
    // What apply returns. Left empty, a confirmed grouping closes the bar and a file action says
    // it is done; set, the text becomes the message.
    std::optional<QString> feedback;
    std::optional<QString> detail;
    // Ids that understandables leaves out, for files that stay undetermined but cannot be put into
    // a batch.
    QSet<QString> unreadable;
    // Ids of files that would run code when opened, which makes even a single open ask first.
    QSet<QString> runnable;
    CommandBarModel::UnderstandingBatchCapability capability;
    bool holdCapability = false;
    std::shared_ptr<QPromise<CommandBarModel::UnderstandingBatchCapability>> capabilityPromise;
    std::vector<QStringList> understandCalls;
    CommandBarModel::UnderstandProgress understandProgress;
    std::shared_ptr<QPromise<void>> understandPromise;
    QStringList unsupported;
    QList<quint64> cancelledMenus;
    QSet<QString> selection;
    // Counts stamped intents, so a Return that starts nothing can be told from one that starts a
    // command.
    int intents = 0;
    bool reportSlotProgress = false;
    CommandBarModel::SlotProgressCallback slotProgress;
    // Declared last and so destroyed first, before the members that its operations refer to.
    std::unique_ptr<CommandBarModel> model;
};

// Joins the fixture to the gtest base for TEST_F. CommandBarFixture stays free of gtest so that
// the transition table can build a new one for each row.
class CommandBarModelTest : public ::testing::Test, public CommandBarFixture
{
};

// --- Transitions -------------------------------------------------------------------------------------------------

struct BarTransition
{
    const char *name;
    // Brings a new fixture into the starting state; act then performs the one operation under
    // test.
    std::function<void(CommandBarFixture &)> arrange;
    std::function<void(CommandBarFixture &)> act;
    BarCase expected;
    // Without a value the field is not checked. That differs from QString(), which requires the
    // field to be empty.
    std::optional<QString> expectedInput;
};

// Each row is a starting state, one operation, and the expected state. The rows also fix when the
// field is kept: a question that may be asked again or corrected stays, while a finished command
// clears it.
TEST(CommandBarModelTransitions, EachOperationLeadsWhereTheTableSays)
{
    const auto thinking = [](CommandBarFixture &t) { t.submit("分组"); };
    const auto confirming = [](CommandBarFixture &t) {
        t.runToProduced("分组", barGrouping({"a", "b"}));
    };
    // Ends in a message with the overlay closed, so the message is still unread and the text still
    // stands in the field.
    const auto messaged = [](CommandBarFixture &t) {
        auto &f = t;
        f.submit("几个？");
        f.finishAgent(0, AgentResult{AgentOutcome::exhausted("查不完"), {}});
    };
    // The answer leaves u1 and u2 unjudged, and both are understandable by default, so the bar
    // offers to understand them instead of only showing the answer.
    const auto offering = [](CommandBarFixture &t) {
        auto &f = t;
        f.submit("哪些是发票？");
        f.finishAgent(0, AgentResult{AgentOutcome::answered("两张"), {barStep(1, "读取", {}, {"u1", "u2"})}});
    };
    // Builds on the offer, since startUnderstanding() needs one to start from. The lambda is
    // captured by value because this one is copied into the table.
    const auto understanding = [offering](CommandBarFixture &t) {
        offering(t);
        t.model->startUnderstanding();
    };
    const auto m = [](CommandBarFixture &t) -> CommandBarModel & { return *t.model; };
    const auto f = [](CommandBarFixture &t) -> CommandBarFixture & { return t; };

    const BarTransition cases[] = {
        {"idle, Return", [](auto &) {}, thinking, BarCase::Thinking, QStringLiteral("分组")},
        {"idle, Return on blanks", [](auto &) {}, [f](auto &t) { f(t).submit("  \n "); }, BarCase::Idle, std::nullopt},
        {"thinking, an answer judging every file", thinking,
         [f](auto &t) { f(t).finishAgent(0, AgentResult{AgentOutcome::answered("三张"), {barStep(1, "读取")}}); },
         BarCase::Message, QString()},
        {"thinking, an exhausted agent", thinking,
         [f](auto &t) { f(t).finishAgent(0, AgentResult{AgentOutcome::exhausted("没查完"), {}}); }, BarCase::Message,
         QStringLiteral("分组")},
        {"thinking, unsupported", thinking,
         [f](auto &t) { f(t).decide(0, RouterDecision::unsupported("不会")); }, BarCase::Error, QStringLiteral("分组")},
        {"thinking, an agent failure", thinking,
         [f](auto &t) { f(t).failAgent(0, std::make_exception_ptr(ModelProviderError::network("x"))); },
         BarCase::Error, QStringLiteral("分组")},
        {"thinking, a canvas command", [](auto &) {}, confirming, BarCase::Confirm, QStringLiteral("分组")},
        {"thinking, a reveal applied at once", [](auto &) {},
         [f](auto &t) { f(t).runToProduced("显示", barFileAction(FileActionVerb::Reveal, barIds(50))); },
         BarCase::Message, QString()},
        {"thinking, a hit of nothing with understandable files", [](auto &) {},
         [f](auto &t) {
             // A hit of nothing with one unjudged file: reading that file might change the
             // outcome, so the bar offers it. The next row marks the same file unreadable, which
             // leaves nothing to offer and gives a plain message.
             Produced produced = barGrouping({});
             produced.undetermined = {"u1"};
             f(t).runToProduced("分组", produced);
         },
         BarCase::UnderstandOffer, QStringLiteral("分组")},
        {"thinking, a hit of nothing with unreadable files", [](auto &) {},
         [f](auto &t) {
             Produced produced = barGrouping({});
             produced.undetermined = {"u1"};
             // Must be set before the run, because the outcome is already decided when
             // runToProduced() returns.
             f(t).unreadable = {"u1"};
             f(t).runToProduced("分组", produced);
         },
         BarCase::Message, QStringLiteral("分组")},
        {"thinking, cancelThinking", thinking, [m](auto &t) { m(t).cancelThinking(); }, BarCase::Idle, std::nullopt},
        {"thinking, an edit", thinking, [m](auto &t) { m(t).setInput("分组吧"); }, BarCase::Idle, std::nullopt},
        {"thinking, an edit back to the submitted text", thinking,
         [m](auto &t) {
             // The first change drops the flight, and typing the old text again does not bring it
             // back. A model that only compared the field when the result arrived would miss this.
             m(t).setInput("分");
             m(t).setInput("分组");
         },
         BarCase::Idle, std::nullopt},
        {"thinking, dismiss", thinking, [m](auto &t) { m(t).dismiss(); }, BarCase::Idle, std::nullopt},
        {"confirm, confirm with feedback", confirming,
         [f, m](auto &t) {
             // Feedback decides both state and field: with it, the bar shows the message and keeps
             // the command; in the next row, without it, the bar goes idle and the field is
             // cleared.
             f(t).feedback = QStringLiteral("已拢成组");
             m(t).confirm();
         },
         BarCase::Message, QStringLiteral("分组")},
        {"confirm, confirm without feedback", confirming, [m](auto &t) { m(t).confirm(); }, BarCase::Idle, QString()},
        {"confirm, cancel", confirming, [m](auto &t) { m(t).cancel(); }, BarCase::Idle, QStringLiteral("分组")},
        {"confirm, an edit", confirming, [m](auto &t) { m(t).setInput("别的"); }, BarCase::Idle, std::nullopt},
        {"confirm, Return", confirming, [m](auto &t) { m(t).submitNow(); }, BarCase::Confirm, std::nullopt},
        {"confirm, collapse", confirming, [m](auto &t) { m(t).collapse(); }, BarCase::Confirm, std::nullopt},
        {"message seen, collapse", messaged,
         [m](auto &t) {
             // Opening the overlay marks the message as seen, and only then may closing drop it.
             // The next row closes without opening, and the unread message survives.
             m(t).expand();
             m(t).collapse();
         },
         BarCase::Idle, std::nullopt},
        {"message unread, collapse", messaged, [m](auto &t) { m(t).collapse(); }, BarCase::Message, std::nullopt},
        {"message, an edit", messaged, [m](auto &t) { m(t).setInput("下一条"); }, BarCase::Idle, std::nullopt},
        {"message, Return", messaged, [m](auto &t) { m(t).submitNow(); }, BarCase::Thinking, std::nullopt},
        {"offer, accepted", offering, [m](auto &t) { m(t).startUnderstanding(); }, BarCase::Understanding,
         std::nullopt},
        {"offer, accepted after an edit", offering,
         [m](auto &t) {
             // The edit already withdrew the offer, so accepting it afterwards finds nothing to
             // start and the bar stays idle.
             m(t).setInput("改了");
             m(t).startUnderstanding();
         },
         BarCase::Idle, std::nullopt},
        {"understanding, Return", understanding, [m](auto &t) { m(t).submitNow(); }, BarCase::Understanding,
         std::nullopt},
        {"understanding, an edit", understanding, [m](auto &t) { m(t).setInput("改了"); }, BarCase::Idle,
         std::nullopt},
        {"understanding, cancelled", understanding, [m](auto &t) { m(t).cancelUnderstanding(); }, BarCase::Idle,
         std::nullopt},
    };
    // A new fixture for each row keeps states, recorded calls and agent indexes from leaking
    // between rows, which is why the helpers can address call 0. Its destructor ends whatever the
    // row left in flight.
    for (const BarTransition &row : cases) {
        SCOPED_TRACE(row.name);
        CommandBarFixture fixture;
        row.arrange(fixture);
        row.act(fixture);
        // Prints the shown text on a mismatch, which often tells which branch was taken.
        EXPECT_EQ(fixture.model->state().stateCase(), row.expected) << fixture.model->state().text().value_or("").toStdString();
        if (row.expectedInput)
            EXPECT_EQ(fixture.model->input(), *row.expectedInput);
    }
}

// The blocker is a static question over the existing models, so it must be raised by a flight and
// lowered again both at rest and when a busy model is destroyed.
TEST_F(CommandBarModelTest, AFreshModelIsIdleAndBlocksNoLanguageChange)
{
    EXPECT_EQ(model->state(), BarState::idle());
    EXPECT_EQ(model->submitGeneration(), 0);
    EXPECT_EQ(model->latestCommandStart(), 0u);
    EXPECT_TRUE(model->pendingDisclosedIds().isEmpty());
    EXPECT_FALSE(CommandBarModel::hasLanguageChangeBlocker());
    submit("分组");
    EXPECT_TRUE(CommandBarModel::hasLanguageChangeBlocker());
    model.reset(); // a released model no longer counts
    EXPECT_FALSE(CommandBarModel::hasLanguageChangeBlocker());
}

// A paused built-in service maps to the maintenance reason, and no help link goes with it. The
// reason belongs to one error and must be gone once a later command ends in a message.
TEST_F(CommandBarModelTest, ErrorKeepsTheQuotaReasonAndAMessageClearsIt)
{
    submit("分组");
    failAgent(0, std::make_exception_ptr(ModelProviderError::of(ModelProviderError::Case::BuiltinPaused)));
    ASSERT_EQ(model->state().stateCase(), BarCase::Error);
    EXPECT_EQ(model->errorBuiltinRecoveryReason(), BuiltinQuotaRecoveryReason::Maintenance);
    EXPECT_FALSE(model->errorShowsHelpLink());
    // The edit leaves the error state; the Return after it records a second agent call, hence
    // index 1 below.
    model->setInput("再来");
    model->submitNow();
    finishAgent(1, AgentResult{AgentOutcome::exhausted("没查完"), {}});
    EXPECT_FALSE(model->errorBuiltinRecoveryReason().has_value());
}

TEST_F(CommandBarModelTest, UnsupportedRecordsTheUtteranceAndOffersTheHelpLink)
{
    // The surrounding blanks are trimmed before the agent, the record and the error get the
    // utterance, and all three are checked.
    submit("  帮我订机票 ");
    decide(0, RouterDecision::unsupported("做不到订票"));
    EXPECT_EQ(model->state(), BarState::error("做不到订票"));
    EXPECT_TRUE(model->errorShowsHelpLink());
    EXPECT_EQ(model->errorUnsupportedUtterance(), QStringLiteral("帮我订机票"));
    EXPECT_EQ(unsupported, QStringList{"帮我订机票|做不到订票"});
    EXPECT_EQ(agentCalls.at(0).utterance, QStringLiteral("帮我订机票"));
}

TEST_F(CommandBarModelTest, NetworkFailureIsTheCardsReason)
{
    submit("分组");
    failAgent(0, std::make_exception_ptr(ModelProviderError::network("HTTP 502")));
    ASSERT_TRUE(model->errorFailureReason().has_value());
    EXPECT_EQ(model->errorFailureReason()->errorCase(), ModelProviderError::Case::Network);
    // Not every provider error becomes the card's reason: an invalid response with a blank text
    // gives none, and neither does a rate limit.
    EXPECT_FALSE(CommandBarModel::commandCardReason(
                     std::make_exception_ptr(ModelProviderError::invalidResponse("   ")))
                     .has_value());
    EXPECT_FALSE(CommandBarModel::commandCardReason(
                     std::make_exception_ptr(ModelProviderError::of(ModelProviderError::Case::RateLimited)))
                     .has_value());
}

// --- Staleness ---------------------------------------------------------------------------------------------------

TEST_F(CommandBarModelTest, AnEditedResubmissionMakesTheOldFlightStale)
{
    // The second submit changes the field, which drops the first flight, and then starts its own,
    // so the generation reaches 2. The old answer is delivered first on purpose: it must leave the
    // new flight thinking.
    submit("分组");
    submit("分组报告");
    ASSERT_EQ(agentCalls.size(), 2u);
    EXPECT_EQ(model->submitGeneration(), 2);
    EXPECT_TRUE(model->isSubmitTaskCancelled() == false); // the new flight's own task runs
    finishAgent(0, AgentResult{AgentOutcome::answered("旧的答案"), {}});
    EXPECT_EQ(model->state().stateCase(), BarCase::Thinking);
    finishAgent(1, AgentResult{AgentOutcome::answered("新的答案"), {}});
    EXPECT_EQ(model->state(), BarState::message("新的答案"));
}

// Pressing Return twice must not send the question twice. The agent call, the intent stamp and the
// generation are each checked, since each would show a second start.
TEST_F(CommandBarModelTest, ReturnOnTheSameFlyingTextStartsNothing)
{
    submit("分组");
    model->submitNow();
    EXPECT_EQ(agentCalls.size(), 1u);
    EXPECT_EQ(intents, 1);
    EXPECT_EQ(model->submitGeneration(), 1);
}

TEST_F(CommandBarModelTest, ATrailingSpaceDropsTheFlight)
{
    submit("分组");
    // Even a space at the end counts as an edit, though the trimmed command would be the same.
    model->setInput("分组 ");
    EXPECT_EQ(model->state(), BarState::idle());
    EXPECT_TRUE(model->isSubmitTaskCancelled());
    finishAgent(0, AgentResult{AgentOutcome::answered("答案"), {}});
    EXPECT_EQ(model->state(), BarState::idle());
    // The trimmed text is what the agent hears; the field as typed is what staleness compares.
    model->submitNow();
    EXPECT_EQ(agentCalls.at(1).utterance, QStringLiteral("分组"));
    EXPECT_EQ(model->inFlightSubmittedInput(), QStringLiteral("分组 "));
}

// A late failure has to be tested for staleness just as a late answer is, or a dismissed bar would
// show an error nobody is waiting for.
TEST_F(CommandBarModelTest, AFailureAfterDismissShowsNothing)
{
    submit("分组");
    model->dismiss();
    failAgent(0, std::make_exception_ptr(ModelProviderError::network("x")));
    EXPECT_EQ(model->state(), BarState::idle());
}

TEST_F(CommandBarModelTest, AProduceResultOfAStaleFlightIsDropped)
{
    submit("分组");
    // nextProduced is not set, so the flight passes the agent and stops at produce, where the
    // cancel below catches it.
    decide(0, barInvoke());
    ASSERT_EQ(produceCalls.size(), 1u);
    model->cancelThinking();
    produceCalls.at(0).promise->addResult(barGrouping({"a"}));
    produceCalls.at(0).promise->finish();
    barPump();
    EXPECT_EQ(model->state(), BarState::idle());
    EXPECT_TRUE(applied.empty());
}

// --- Disclosure --------------------------------------------------------------------------------------------------

TEST_F(CommandBarModelTest, DisclosureIsToldOnceWithTheNextTextShown)
{
    // The ids of both sends form a set: {a, b} and then {b} make 2 files, not 3. The count is
    // shown while thinking, repeated once with the answer, and then forgotten, so the next
    // command's text carries no note.
    submit("哪些是发票？");
    agentCalls.at(0).onSend({barStep(1, "读取解读", {"a", "b"})});
    agentCalls.at(0).onSend({barStep(2, "读取解读", {"b"})});
    EXPECT_EQ(model->state(), BarState::thinking("正在读取解读…（2/4｜已读取 2 个文件的解读摘要并发送给 AI）"));
    // The steps in the final trace carry no disclosed ids, so the count in the answer comes from
    // what onSend reported.
    finishAgent(0, AgentResult{AgentOutcome::answered("两张"), {barStep(1, "读取解读"), barStep(2, "读取解读")}});
    EXPECT_EQ(text(), "两张\n（查证 2 步：读取解读 → 读取解读）\n（已读取 2 个文件的解读摘要并发送给 AI）");
    EXPECT_TRUE(model->pendingDisclosedIds().isEmpty());
    submit("再问");
    finishAgent(1, AgentResult{AgentOutcome::exhausted("没查完"), {}});
    EXPECT_EQ(text(), "没查完");
}

TEST_F(CommandBarModelTest, AStaleFlightsDisclosureReachesAnIdleBarAsCancelled)
{
    submit("哪些是发票？");
    model->cancelThinking();
    // The send is noted although the flight is cancelled, but an idle bar is not disturbed until
    // that flight ends.
    agentCalls.at(0).onSend({barStep(1, "读取解读", {"a"})});
    EXPECT_EQ(model->state(), BarState::idle());
    // The answer itself is dropped, yet the user still has to learn that a file's summary was
    // sent, so the note comes with a text about the cancelled command.
    finishAgent(0, AgentResult{AgentOutcome::answered("两张"), {}});
    EXPECT_EQ(text(), "已取消这条命令。\n（已读取 1 个文件的解读摘要并发送给 AI）");
}

TEST_F(CommandBarModelTest, AStaleFlightsDisclosureJoinsAShownMessageAndKeepsItsDetail)
{
    // This flight is superseded by the next submit but stays open, so it can still send files
    // after the second command has shown its message.
    submit("哪些？");
    submit("显示");
    detail = QStringLiteral("详情");
    // Set before call 1 is decided, and used only by that command: call 0 ends in an answer and
    // does not reach produce.
    nextProduced = barFileAction(FileActionVerb::Reveal, {"a"});
    decide(1, *nextProduced->decision);
    ASSERT_EQ(model->state().stateCase(), BarCase::Message);
    agentCalls.at(0).onSend({barStep(1, "读取解读", {"x", "y"})});
    finishAgent(0, AgentResult{AgentOutcome::answered("旧"), {}});
    // The note is added to the end of the message already shown. Replacing that message would lose
    // the second command's outcome and its detail.
    EXPECT_TRUE(text().endsWith("\n（已读取 2 个文件的解读摘要并发送给 AI）")) << text().toStdString();
    EXPECT_EQ(model->messageDetail(), QStringLiteral("详情"));
}

// --- Answers and understanding -----------------------------------------------------------------------------------

TEST_F(CommandBarModelTest, AnAnswerWithUnjudgedFilesOffersAtMost200OfThem)
{
    // 250 files are unjudged and all are understandable, so the batch takes the first 200 in
    // sorted order, while the count and the text still name all 250.
    const QStringList ids = barIds(250);
    submit("哪些是发票？");
    finishAgent(0, AgentResult{AgentOutcome::answered("两张"),
                               {barStep(1, "读取", {}, QSet<QString>(ids.begin(), ids.end()))}});
    const CommandBarModel::UnderstandOffer *offer = model->state().offer();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->plan.batch, ids.mid(0, 200));
    EXPECT_EQ(offer->plan.undeterminedCount, 250);
    EXPECT_TRUE(offer->text.startsWith("两张\n（另 250 张尚未解读，结果可能不完整）")) << offer->text.toStdString();
    // The question stays in the field, since understanding is followed by asking it again.
    EXPECT_EQ(model->input(), QStringLiteral("哪些是发票？"));
}

TEST_F(CommandBarModelTest, APlanTakesOnlyTheUnderstandableFilesAndNamesTheFullCount)
{
    // Ids 120 to 299 are unreadable, which leaves 120 files, below the cap. The batch therefore
    // holds 120 while the count stays at the full 300, unreadable files included.
    const QStringList ids = barIds(300);
    for (const QString &id : ids.mid(120))
        unreadable.insert(id);
    Produced produced = barGrouping({});
    produced.undetermined = QSet<QString>(ids.begin(), ids.end());
    runToProduced("分组", produced);
    const CommandBarModel::UnderstandOffer *offer = model->state().offer();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->plan.batch.size(), 120);
    EXPECT_EQ(offer->plan.undeterminedCount, 300);
}

TEST_F(CommandBarModelTest, AnAnswerOverImagesWithoutVisionSaysSo)
{
    // The note takes its number from the capability answer, not from the ids the agent left
    // unjudged.
    capability = {3, false};
    submit("哪些是猫？");
    finishAgent(0, AgentResult{AgentOutcome::answered("不确定"), {barStep(1, "读取", {}, {"i1", "i2", "i3"})}});
    EXPECT_TRUE(text().contains("这批含 3 张图片")) << text().toStdString();
}

TEST_F(CommandBarModelTest, AnAnswerWhoseVisionCheckIsOvertakenByAnEditIsDropped)
{
    answerOverTwoImagesHoldingTheVisionCheck();
    ASSERT_TRUE(capabilityPromise);
    // Still thinking while the vision model is chosen; an edit then supersedes the answer.
    EXPECT_EQ(model->state().stateCase(), BarCase::Thinking);
    // This change is already reported by the connection made in makeModel(); the direct call below
    // repeats the report. Either way the answer must not appear when the vision check finally
    // returns.
    model->setInput(QStringLiteral("哪些是狗？"));
    model->userDidEditInput();
    capabilityPromise->addResult(capability);
    capabilityPromise->finish();
    barPump();
    EXPECT_NE(model->state().stateCase(), BarCase::UnderstandOffer);
    EXPECT_FALSE(text().contains("这批含")) << text().toStdString();
}

// The vision check only adds a remark, so its failure may cost the remark but not the answer or
// the offer.
TEST_F(CommandBarModelTest, AnAnswerWhoseVisionCheckFailsStillOffersWithoutTheImageNote)
{
    answerOverTwoImagesHoldingTheVisionCheck();
    ASSERT_TRUE(capabilityPromise);
    capabilityPromise->setException(std::make_exception_ptr(std::runtime_error("keychain locked")));
    capabilityPromise->finish();
    barPump();
    ASSERT_EQ(model->state().stateCase(), BarCase::UnderstandOffer);
    EXPECT_FALSE(text().contains("这批含")) << text().toStdString();
}

TEST_F(CommandBarModelTest, AReadResumeAsksTheSameQuestionAgainAfterUnderstanding)
{
    // Present at the first submit and changed to s2 during understanding. The repeated question
    // must use s1, since it is still the same command.
    selection = {"s1"};
    submit("哪些是发票？");
    finishAgent(0, AgentResult{AgentOutcome::answered("两张"), {barStep(1, "读取", {}, {"u1", "u2"})}});
    model->startUnderstanding();
    EXPECT_EQ(model->state(), BarState::understanding(0, 2));
    // Plays the operation reporting one of two files done; the state follows at once, without
    // pumping.
    understandProgress(1, 2);
    EXPECT_EQ(model->state(), BarState::understanding(1, 2));
    selection = {"s2"};
    // Ending the understanding is what resumes the command: the model asks the agent again by
    // itself, which shows as a second recorded call.
    understandPromise->finish();
    barPump();
    ASSERT_EQ(agentCalls.size(), 2u);
    EXPECT_EQ(agentCalls.at(1).selection, QSet<QString>{"s1"});
    finishAgent(1, AgentResult{AgentOutcome::answered("三张"), {}});
    EXPECT_EQ(text(), "三张");
}

// A command that changes the canvas resumes by producing again, not by asking the agent. Of 250
// files 200 were understood, so 50 remain, and with still nothing hit the bar names those 50 in
// its retry text.
TEST_F(CommandBarModelTest, AWriteResumeRecomputesAndShowsTheRetryTextWhenTheBatchWasCut)
{
    const QStringList ids = barIds(250);
    Produced nothing = barGrouping({});
    nothing.undetermined = QSet<QString>(ids.begin(), ids.end());
    runToProduced("分组", nothing);
    model->startUnderstanding();
    ASSERT_EQ(understandCalls.size(), 1u);
    EXPECT_EQ(understandCalls.at(0).size(), 200);
    Produced still = barGrouping({});
    still.undetermined = QSet<QString>(ids.begin() + 200, ids.end());
    // Replaced before the understanding ends, because the recomputation reads it while the pump
    // runs.
    nextProduced = still;
    understandPromise->finish();
    barPump();
    EXPECT_EQ(text(), CommandAgentLocalization::format(CommandAgentLocalization::Key::UnderstandingZeroRetry, {50}));
}

TEST_F(CommandBarModelTest, AnUnderstandingErrorAfterCancelShowsNothing)
{
    Produced nothing = barGrouping({});
    nothing.undetermined = {"u1"};
    runToProduced("分组", nothing);
    model->startUnderstanding();
    // The task is let go at once, but the operation's promise is still open and fails afterwards.
    // That late error must not turn the idle bar into an error.
    model->cancelUnderstanding();
    EXPECT_FALSE(model->hasUnderstandTask());
    understandPromise->setException(std::make_exception_ptr(ModelProviderError::network("x")));
    understandPromise->finish();
    barPump();
    EXPECT_EQ(model->state(), BarState::idle());
}

TEST_F(CommandBarModelTest, ASubdivisionNeverGetsAPlan)
{
    Produced split;
    split.result = SkillResult::canvas(CanvasMutation::subdivide("g", {PartitionBucket{"a", {"f1"}}}, {}));
    split.effect = Effect::Canvas;
    split.scope = {"f1"};
    // An unjudged file is present on purpose: the absent plan then follows from the kind of change
    // and not from having nothing to understand.
    split.undetermined = {"u1"};
    split.decision = barInvoke(ScopeSpec::wholeSpace(), "partition");
    runToProduced("拆分", split);
    ASSERT_TRUE(model->state().confirmation());
    EXPECT_FALSE(model->state().confirmation()->understandPlan.has_value());
}

// --- Confirmation ------------------------------------------------------------------------------------------------

TEST_F(CommandBarModelTest, SelectionDriftDuringTheFlightIsInThePreviewBeforeTheTrace)
{
    // The steps of runToProduced() are written out here, because the selection has to change
    // between the submit and the decision.
    selection = {"a", "b"};
    nextProduced = barGrouping({"a", "b"}, ScopeSpec::currentSelection());
    submit("分组");
    selection = {"c"};
    decide(0, *nextProduced->decision, {barStep(1, "读取")});
    const CommandBarModel::Confirmation *confirmation = model->state().confirmation();
    ASSERT_TRUE(confirmation);
    EXPECT_TRUE(confirmation->selectionDriftDisclosed);
    EXPECT_TRUE(confirmation->previewText.endsWith("（注意：画布选区已变化，本命令仍作用于提交时选中的文件）\n（查证 1 步：读取）"))
        << confirmation->previewText.toStdString();
    EXPECT_EQ(produceCalls.at(0).selection, (QSet<QString>{"a", "b"}));
    // The preview already told of the drift, so one confirm is enough to apply.
    model->confirm();
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(CommandBarModelTest, DriftAfterTheConfirmationIsShownOnceThenApplied)
{
    selection = {"a"};
    runToProduced("分组", barGrouping({"a"}, ScopeSpec::currentSelection()));
    // This drift happens after the preview was built, so the preview could not mention it. The
    // first confirm only adds the notice and applies nothing; the second applies, still to the
    // file selected at submission.
    selection = {"b"};
    model->confirm();
    ASSERT_TRUE(model->state().confirmation());
    EXPECT_TRUE(model->state().confirmation()->selectionDriftDisclosed);
    EXPECT_TRUE(applied.empty());
    model->confirm();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied.at(0).scope, QSet<QString>{"a"});
}

// A command over the whole space does not depend on the selection, so a changed selection must
// neither add a notice nor cost a second confirm.
TEST_F(CommandBarModelTest, AWholeSpaceCommandIsNeverTestedForDrift)
{
    selection = {"a"};
    runToProduced("分组", barGrouping({"a"}));
    selection = {"b"};
    EXPECT_FALSE(model->state().confirmation()->selectionDriftDisclosed);
    model->confirm();
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(CommandBarModelTest, AConfirmationWhoseFieldChangedAppliesNothing)
{
    runToProduced("分组", barGrouping({"a"}));
    // What would be applied no longer matches the text in the field, so the edit withdraws the
    // confirmation and confirm() finds nothing to do.
    model->setInput("分组!");
    model->confirm();
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(model->state(), BarState::idle());
}

// Of three suggestions the first and third are unticked. The applied change keeps the middle one,
// its scope shrinks to that file, and the two unticked files are counted as unchanged.
TEST_F(CommandBarModelTest, TicksDecideWhichSlotSuggestionsAreApplied)
{
    runToProduced("整理", barSlotReview(3));
    const QStringList ids = barIds(3);
    model->setSlotSuggestionIncluded(ids.at(0), false);
    model->setSlotSuggestionIncluded(ids.at(2), false);
    // An id that is not among the suggestions is ignored, so it does not show up in the excluded
    // set below.
    model->setSlotSuggestionIncluded("unknown", false);
    EXPECT_EQ(model->excludedSlotSuggestionIDs(), (QSet<QString>{ids.at(0), ids.at(2)}));
    EXPECT_TRUE(model->canConfirmSlotSuggestions());
    model->confirm();
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied.at(0).scope, QSet<QString>{ids.at(1)});
    const auto &mutation = std::get<CanvasMutation>(applied.at(0).result.value);
    const BlockSlotProposal &kept = std::get<CanvasMutation::ReviewSlots>(mutation.value).proposal;
    EXPECT_EQ(kept.items.size(), 1);
    EXPECT_EQ(kept.unchangedCount, 2);
}

TEST_F(CommandBarModelTest, WithEverySuggestionUntickedNothingCanBeConfirmed)
{
    runToProduced("整理", barSlotReview(2));
    for (const QString &id : barIds(2))
        model->setSlotSuggestionIncluded(id, false);
    EXPECT_FALSE(model->canConfirmSlotSuggestions());
    // With nothing ticked the confirm is refused and the confirmation stays open, so ticking one
    // suggestion again makes it possible to go on.
    model->confirm();
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(model->state().stateCase(), BarCase::Confirm);
    model->setSlotSuggestionIncluded(barIds(2).at(1), true);
    EXPECT_TRUE(model->canConfirmSlotSuggestions());
}

TEST_F(CommandBarModelTest, AConfirmationOpensTheOverlayAndAResultWhileClosedIsUnread)
{
    runToProduced("分组", barGrouping({"a"}));
    // A confirmation needs an answer, so it opens the overlay by itself and does not count as
    // unread.
    EXPECT_TRUE(model->isExpanded());
    EXPECT_FALSE(model->unread());
    model->confirm(); // no feedback: idle, overlay closed, field cleared
    EXPECT_FALSE(model->isExpanded());
    EXPECT_TRUE(model->input().isEmpty());
    // The model's own clearing of the field must leave no flag behind that would affect the next
    // edit.
    EXPECT_FALSE(model->pendingProgrammaticClear());
    submit("几个？");
    finishAgent(1, AgentResult{AgentOutcome::exhausted("没查完"), {}});
    // The overlay was closed by the confirm above, so this message arrives unseen; opening the
    // overlay marks it as read.
    EXPECT_TRUE(model->unread());
    model->expand();
    EXPECT_FALSE(model->unread());
}

// --- Opens -------------------------------------------------------------------------------------------------------

struct BarOpenCase
{
    const char *name;
    FileActionVerb verb;
    int count;
    // Ids as barIds() makes them: f1000 is the first file of a row and f1002 the third.
    QSet<QString> runnable;
    bool asks;
};

// An open asks first from six files on, or with any file that runs code, however few there are.
// Reveal and preview run nothing, so neither the count nor a program makes them ask.
TEST_F(CommandBarModelTest, OpensAskFirstWhenManyOrWhenAFileRunsCode)
{
    const BarOpenCase cases[] = {
        {"five documents", FileActionVerb::Open, 5, {}, false},
        {"six documents", FileActionVerb::Open, 6, {}, true},
        {"one program", FileActionVerb::Open, 1, {"f1000"}, true},
        {"a script among three", FileActionVerb::Open, 3, {"f1002"}, true},
        {"revealing fifty", FileActionVerb::Reveal, 50, {}, false},
        {"previewing a program", FileActionVerb::Preview, 1, {"f1000"}, false},
    };
    for (const BarOpenCase &row : cases) {
        SCOPED_TRACE(row.name);
        // The rows share one model, so the state of the row before has to go first. The utterance
        // contains the row's name and so differs each time.
        model->dismiss();
        runnable = row.runnable;
        applied.clear();
        runToProduced(QStringLiteral("打开 %1").arg(row.name), barFileAction(row.verb, barIds(row.count)));
        EXPECT_EQ(model->state().stateCase(), row.asks ? BarCase::Confirm : BarCase::Message);
        EXPECT_EQ(applied.size(), row.asks ? 0u : 1u);
        if (row.asks) {
            // The question starts with the scope, so the user sees what the command covers before
            // agreeing.
            EXPECT_TRUE(text().startsWith("范围：〔全部文件〕；")) << text().toStdString();
            model->confirm();
            // No feedback is set, so the file action reports that it is done, where a confirmed
            // grouping without feedback closes the bar.
            EXPECT_EQ(text(), "完成");
            EXPECT_TRUE(model->input().isEmpty());
            EXPECT_EQ(applied.size(), 1u);
        }
    }
}

// Files were hit, so the two unjudged ones are mentioned in brackets instead of leading to an
// offer. The order is fixed: outcome, unjudged files, then the trace on its own line.
TEST_F(CommandBarModelTest, ADirectCommandWithoutFeedbackSaysDoneWithItsNotes)
{
    Produced reveal = barFileAction(FileActionVerb::Reveal, {"a"});
    reveal.undetermined = {"u1", "u2"};
    detail = QStringLiteral("详情行");
    runToProduced("显示", reveal, {barStep(1, "查找")});
    EXPECT_EQ(text(), "完成（另 2 张尚未解读）\n（查证 1 步：查找）");
    EXPECT_EQ(model->messageDetail(), QStringLiteral("详情行"));
    EXPECT_TRUE(model->input().isEmpty());
}

// --- Menu commands -----------------------------------------------------------------------------------------------

using BarRequest = CommandBarModel::PresentationRequest;

TEST_F(CommandBarModelTest, AMenuCommandTakesTheBarAndItsLaterRequestsAreIgnored)
{
    // All requests of one menu command carry the same stamp, by which the model tells them from
    // those of older and newer commands.
    const quint64 t1 = 5'000;
    model->receive(BarRequest::make(BarRequest::Started{"A"}, t1));
    EXPECT_TRUE(model->isExpanded());
    EXPECT_EQ(model->state(), BarState::thinking("正在为「A」生成分槽建议…"));
    model->receive(BarRequest::make(BarRequest::Progress{{SlotProposalProgress::Analyzing{3, 10}}, "A"}, t1));
    EXPECT_EQ(model->state(), BarState::thinking("正在分析 3/10 个文件…"));
    model->receive(BarRequest::make(BarRequest::ProducedContent{barSlotReview(2), {}}, t1));
    ASSERT_EQ(model->state().stateCase(), BarCase::Confirm);
    // The accepted result moves the mark one past its own stamp, from 5000 to 5001, so the late
    // progress request below, still stamped 5000, counts as old.
    EXPECT_EQ(model->latestCommandStart(), t1 + 1);
    EXPECT_FALSE(model->menuFlightStartedAt().has_value());
    model->receive(BarRequest::make(BarRequest::Progress{{SlotProposalProgress::Generating{}}, "A"}, t1));
    EXPECT_EQ(model->state().stateCase(), BarCase::Confirm);
    // Taking the bar with its result ends the command's flight, the space being told with its stamp.
    EXPECT_EQ(cancelledMenus, QList<quint64>{t1});
}

TEST_F(CommandBarModelTest, MenuStampsOrderRequests)
{
    model->receive(BarRequest::make(BarRequest::Started{"A"}, 100));
    // A newer command takes over and the older one is told to stop.
    model->receive(BarRequest::make(BarRequest::Started{"B"}, 200));
    EXPECT_EQ(cancelledMenus, QList<quint64>{100});
    EXPECT_EQ(model->latestCommandStart(), 200u);
    // Stamp 100 is older than the accepted 200, so even a finished result of the first command is
    // ignored.
    model->receive(BarRequest::make(BarRequest::ProducedContent{barGrouping({"a"}), {}}, 100));
    EXPECT_EQ(model->state(), BarState::thinking("正在为「B」生成分槽建议…"));
    // A stamp equal to the newest accepted one passes.
    model->receive(BarRequest::make(BarRequest::Failed{std::make_exception_ptr(ModelProviderError::network("x"))}, 200));
    EXPECT_EQ(model->state().stateCase(), BarCase::Error);
    ASSERT_TRUE(model->errorFailureReason().has_value());
}

TEST_F(CommandBarModelTest, ATypedLiftOffMakesEarlierMenuRequestsStale)
{
    // Moves the clock on before one is taken off its reading, since an unsigned zero would wrap to
    // a huge stamp.
    clock->advance(std::chrono::milliseconds(10));
    const quint64 before = model->commandClock() - 1;
    submit("分组");
    EXPECT_GE(model->latestCommandStart(), before + 1);
    // The stamp lies just before the typed command's start, so the menu result must not take the
    // bar from it.
    model->receive(BarRequest::make(BarRequest::ProducedContent{barGrouping({"a"}), {}}, before));
    EXPECT_EQ(model->state().stateCase(), BarCase::Thinking);
}

TEST_F(CommandBarModelTest, AMenuResultDropsATypedFlightInTheAir)
{
    submit("分组");
    // Makes the menu result newer than the typed command; the newer of the two gets the bar.
    clock->advance(std::chrono::milliseconds(10));
    model->receive(BarRequest::make(BarRequest::ProducedContent{barGrouping({"a"}), {}}, model->commandClock()));
    ASSERT_EQ(model->state().stateCase(), BarCase::Confirm);
    EXPECT_TRUE(model->isSubmitTaskCancelled());
    // The dropped flight still ends later, and its answer must not replace the confirmation on
    // show.
    finishAgent(0, AgentResult{AgentOutcome::answered("晚到的答案"), {}});
    EXPECT_EQ(model->state().stateCase(), BarCase::Confirm);
}

TEST_F(CommandBarModelTest, EditingTheFieldDropsAThinkingMenuCommand)
{
    model->setInput("草稿");
    model->receive(BarRequest::make(BarRequest::Started{"A"}, 100));
    model->setInput("草稿2");
    EXPECT_EQ(model->state(), BarState::idle());
    // An edit drops a menu command as it does a typed one, and the space is told by stamp so that
    // it can stop the work. The result with that stamp is then refused.
    EXPECT_EQ(cancelledMenus, QList<quint64>{100});
    model->receive(BarRequest::make(BarRequest::ProducedContent{barGrouping({"a"}), {}}, 100));
    EXPECT_EQ(model->state(), BarState::idle());
}

// The same result is handled by origin: a typed command waits for the user to accept the offer,
// while a menu command starts understanding both files at once. The single recorded call comes
// from the menu one.
TEST_F(CommandBarModelTest, AMenuResultOfNothingHitUnderstandsAtOnceAndATypedOneWaits)
{
    Produced nothing = barGrouping({});
    nothing.undetermined = {"u1", "u2"};
    model->present(nothing, CommandBarModel::PresentationOrigin::NaturalLanguage, {}, 100);
    EXPECT_EQ(model->state().stateCase(), BarCase::UnderstandOffer);
    model->present(nothing, CommandBarModel::PresentationOrigin::Menu, {}, 200);
    EXPECT_EQ(model->state(), BarState::understanding(0, 2));
    EXPECT_EQ(understandCalls.size(), 1u);
}

// Both a result without a decision and one whose decision is not an invoke are refused before
// anything changes, so the start mark also stays at 0.
TEST_F(CommandBarModelTest, AMenuResultWithoutAnInvokeDecisionChangesNothing)
{
    Produced bare = barGrouping({"a"});
    bare.decision.reset();
    model->present(bare, CommandBarModel::PresentationOrigin::Menu, {}, 100);
    bare.decision = RouterDecision::unsupported("不");
    model->present(bare, CommandBarModel::PresentationOrigin::Menu, {}, 100);
    EXPECT_EQ(model->state(), BarState::idle());
    EXPECT_EQ(model->latestCommandStart(), 0u);
}

TEST_F(CommandBarModelTest, AMenuQuotaFailureKeepsTheRecoveryReason)
{
    model->failMenuCommand(
        std::make_exception_ptr(ModelProviderError::of(ModelProviderError::Case::BuiltinQuotaExhausted)), 100);
    EXPECT_EQ(model->state().stateCase(), BarCase::Error);
    EXPECT_EQ(model->errorBuiltinRecoveryReason(), BuiltinQuotaRecoveryReason::Exhausted);
}

TEST_F(CommandBarModelTest, AMenuResultKeepsTheDriftNoticeForItsSelection)
{
    // The current selection is b, while the selection passed to present() is a. The drift is
    // measured against the one handed over, since a menu command has no submit at which to take
    // it.
    selection = {"b"};
    model->present(barGrouping({"a"}, ScopeSpec::currentSelection()), CommandBarModel::PresentationOrigin::Menu, {"a"},
                   100);
    ASSERT_TRUE(model->state().confirmation());
    EXPECT_TRUE(model->state().confirmation()->selectionDriftDisclosed);
    EXPECT_TRUE(text().endsWith("（注意：画布选区已变化，本命令仍作用于提交时选中的文件）"));
}

TEST_F(CommandBarModelTest, AnEditDropsAThinkingMenuCommandAndTheNextReturnFlies)
{
    model->setInput("草稿");
    model->receive(BarRequest::make(BarRequest::Started{"A"}, 100));
    model->submitNow(); // the same text: Return starts nothing
    EXPECT_TRUE(agentCalls.empty());
    model->setInput("分组"); // an edit drops the menu command
    EXPECT_EQ(cancelledMenus, QList<quint64>{100});
    model->submitNow();
    EXPECT_EQ(agentCalls.size(), 1u);
    // Dropping the command with stamp 100 rules that stamp out for good, so the next typed command
    // starts at 101 or later, whatever the clock reads.
    EXPECT_GE(model->latestCommandStart(), 101u);
}

TEST_F(CommandBarModelTest, SlotSuggestionsAreRecomputedAfterUnderstandingWithProgressFromAnyThread)
{
    reportSlotProgress = true;
    // The first model was built without the progress operation, so it has to be built again now
    // that the flag is set.
    makeModel();
    Produced empty = barSlotReview(0);
    empty.undetermined = {"u1", "u2"};
    auto &review = std::get<CanvasMutation::ReviewSlots>(std::get<CanvasMutation>(empty.result.value).value);
    // The unjudged files are named both in the result and in the proposal inside it. The reference
    // reaches into empty itself, so this changes what is presented below.
    review.proposal.undetermined = {"u1", "u2"};
    model->present(empty, CommandBarModel::PresentationOrigin::Menu, {}, 100);
    ASSERT_EQ(model->state(), BarState::understanding(0, 2));
    understandPromise->finish();
    barPump();
    EXPECT_EQ(model->state(), BarState::thinking("正在为「流程」生成分槽建议…"));
    ASSERT_TRUE(slotProgress);
    // The callback is copied into the thread and called there. After the join, the pump on the
    // test's own thread brings the report into the state.
    std::thread reporter([progress = slotProgress] { progress({SlotProposalProgress::Analyzing{1, 4}}); });
    reporter.join();
    barPump();
    EXPECT_EQ(model->state(), BarState::thinking("正在分析 1/4 个文件…"));
    produceCalls.back().promise->addResult(barSlotReview(2));
    produceCalls.back().promise->finish();
    barPump();
    EXPECT_EQ(model->state().stateCase(), BarCase::Confirm);
    // A report that arrives after the recompute ended changes nothing.
    slotProgress({SlotProposalProgress::Analyzing{4, 4}});
    barPump();
    EXPECT_EQ(model->state().stateCase(), BarCase::Confirm);
}

TEST_F(CommandBarModelTest, AModelReleasedMidFlightIgnoresTheLateResult)
{
    submit("分组");
    decide(0, barInvoke());
    ASSERT_EQ(produceCalls.size(), 1u);
    // The model goes while its coroutine waits for produce. The fixture and the promise outlive
    // it, so the result can still arrive and must be dropped without touching the destroyed model.
    model.reset();
    produceCalls.at(0).promise->addResult(barGrouping({"a"}));
    produceCalls.at(0).promise->finish();
    barPump();
    EXPECT_TRUE(applied.empty());
}

TEST(CommandBarPresentationRequest, ProducedAndSelectionOnlyOfAProducedContent)
{
    const BarRequest started = BarRequest::make(BarRequest::Started{"A"}, 1);
    EXPECT_FALSE(started.produced().has_value());
    EXPECT_FALSE(started.selection().has_value());
    const BarRequest produced = BarRequest::make(BarRequest::ProducedContent{barGrouping({"a"}), {}}, 1);
    // An empty selection is still a selection: for a produced result the accessor has a value,
    // which is empty, whereas for a started request it has none.
    ASSERT_TRUE(produced.selection().has_value());
    EXPECT_TRUE(produced.selection()->isEmpty());
    // Each request gets its own id, so two with equal content and stamp can still be told apart.
    EXPECT_NE(started.id, BarRequest::make(BarRequest::Started{"A"}, 1).id);
}

} // namespace
} // namespace zelvo::test
