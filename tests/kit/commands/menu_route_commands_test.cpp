// The menu verbs of organizing and relocating run through the command pipeline: each reaches produce with its
// decision, and its result is applied at once or left for the command bar under its start stamp; the flow-block
// split reports started, progress and its result or failure, and is cancelled by its stamp or by a newer split.

#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/canonical_language.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/command/menu_routes.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/database/database.h"
#include "kit/skills/block_slot_proposal.h"
#include "kit/store/session_store.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/model_reasoning.h"
#include "kit/coordinator/core/canvas_history.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QThread>
#include <QUrl>

#include <qcoro/qcorofuture.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zelvo::test {
namespace {

using MenuRouteRequest = CommandBarModel::PresentationRequest;

/// Records what the space asked the desktop to do; performs nothing.
class MenuRouteRecordingDesktop final : public SystemFileActionPerforming
{
public:
    // Calls add to one list and nothing empties it here, so a test that counts files must clear
    // `opened` between its cases.
    void open(const QList<QUrl> &files) override { opened.append(files); }
    void reveal(const QList<QUrl> &files) override { revealed.append(files); }
    QList<QUrl> opened;
    QList<QUrl> revealed;
};

// Turns the test's future into the task a producer must return. The future is taken by value, so
// the coroutine frame owns it across the suspension; an exception set on the promise is rethrown
// from the await into whoever awaits the task.
QCoro::Task<Produced> menuRouteAwait(QFuture<Produced> future)
{
    co_return co_await future;
}

/// One produce of a menu command, held until the test settles it.
struct MenuProduceCall
{
    RouterDecision decision;
    // No value means that the verb passed no selection of its own, which differs from passing an
    // empty set.
    std::optional<QSet<QString>> selectionOverride;
    // Empty for a verb that does not report progress, so test it before calling it.
    std::function<void(const SlotProposalProgress &)> progress;
    // Shared because a QPromise cannot be copied, and because one destroyed before it finishes
    // cancels its future: the entry in `calls` must keep it alive after the producer has returned.
    std::shared_ptr<QPromise<Produced>> promise;
};

// The plainest result: text with the Message effect and no scope. Tests use it to settle a call
// without changing the canvas.
Produced menuRouteMessage(const QString &text)
{
    Produced produced;
    produced.result = SkillResult::message(text);
    produced.effect = Effect::Message;
    return produced;
}

// The refs are given twice: as the ordered list of the open action and as the scope set, where a
// repeated id counts once.
Produced menuRouteOpen(const QStringList &refIds)
{
    Produced produced;
    produced.result = SkillResult::imperative(ImperativeAction::fileAction(FileActionVerb::Open, refIds));
    produced.effect = Effect::Imperative;
    produced.scope = QSet<QString>(refIds.cbegin(), refIds.cend());
    return produced;
}

// The proposal names its block but holds no items. That is enough for tests that look only at
// which case reaches the bar.
Produced menuRouteSlots(const QString &blockId)
{
    BlockSlotProposal proposal;
    proposal.blockId = blockId;
    Produced produced;
    produced.result = SkillResult::canvas(CanvasMutation::reviewSlots(proposal));
    produced.effect = Effect::Canvas;
    return produced;
}

/// The case of a request's content: "started", "progress", "produced" or "failed".
std::string menuRouteCase(const MenuRouteRequest &request)
{
    // The order must follow the order of the alternatives in the content variant, because its
    // index picks the name. An alternative added to the variant needs a name here too, or the
    // index runs past the array.
    static const char *const names[] = {"started", "progress", "produced", "failed"};
    return names[request.content.index()];
}

// The fixture replaces the producer, so a menu verb stops at an open promise in `calls` until the
// test settles it with finish() or fail(). What the verb then tells the command bar is collected
// in `published`. A test must call openSpace() before it uses commands().
class MenuRoutesTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    }

    void TearDown() override
    {
        // A coroutine may still be waiting on a promise the test left open, as after a cancelled
        // command. Ending those with an error lets them unwind while the space exists; calls
        // already finished are skipped, since a promise is settled once.
        for (MenuProduceCall &call : calls) {
            if (!call.promise->future().isFinished()) {
                call.promise->setException(std::make_exception_ptr(std::runtime_error("the test ended first")));
                call.promise->finish();
            }
        }
        settle();
        // The coordinator goes before the base fixture is torn down, and only after settle() has
        // let the failed commands run to their end.
        space.reset();
        CoordinatorFixture::TearDown();
    }

    /// The space, its menu commands producing through the recording seam unless `realProduce`.
    SessionCoordinator &openSpace(bool realProduce = false, std::shared_ptr<ModelProvider> model = nullptr)
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        // Without a model the service is left unset, which is how the test of a split without a
        // model gets its refusal from the real pipeline.
        if (model)
            services.chooseModels = [model] { return SpaceModels{model, nullptr}; };
        services.systemFileActions = desktop;
        // Answers true even when no model was passed, so the two settings can disagree on purpose.
        services.textModelAvailable = [] { return true; };
        space = SessionCoordinator::create(queue, sessionId, at(0), services);
        commands().setDecisionRouterSource([] { return nullptr; });
        if (!realProduce) {
            // Stands in for the pipeline: it records what the command asked for and returns a task
            // that stays suspended until the test settles the promise.
            commands().setMenuProducer([this](RouterDecision decision, std::optional<QSet<QString>> selection,
                                              std::function<void(const SlotProposalProgress &)> progress) {
                auto promise = std::make_shared<QPromise<Produced>>();
                // The promise is started before its future is handed out, so the future counts as
                // running rather than pending.
                promise->start();
                // Recorded before the task is returned, so a test can check `calls` right after
                // the verb, without serving events.
                calls.push_back({std::move(decision), std::move(selection), std::move(progress), promise});
                return menuRouteAwait(promise->future());
            });
        }
        // The controller is also the context object, so the connection ends with it and the lambda
        // cannot run for a controller that is gone.
        QObject::connect(&commands(), &CommandController::fieldChanged, &commands(),
                         [this](CommandController::Field field) {
                             // The signal is shared by all fields of the controller; changes of
                             // the others are not part of the record.
                             if (field != CommandController::Field::commandBarPresentationRequest)
                                 return;
                             const OptCommandBarPresentationRequest &request =
                                 commands().commandBarPresentationRequest();
                             // Only a present request is copied. A change to no request leaves
                             // `published` as it was, so the list is a history and its last entry
                             // may already have been consumed.
                             if (request)
                                 published.push_back(*request);
                         });
        processEvents();
        return *space;
    }

    // Needs an open space: the pointer is dereferenced without a check.
    CommandController &commands() { return commandController(*space); }

    // The result must be added before finish(), as a finished promise takes no more results. On
    // return the command has normally routed it, so assertions can follow directly. An index
    // without a call throws from at().
    void finish(std::size_t index, Produced produced)
    {
        calls.at(index).promise->addResult(std::move(produced));
        calls.at(index).promise->finish();
        settle();
    }
    // The counterpart of finish(): the stored exception comes out of the command's await, as a
    // failing pipeline's would.
    void fail(std::size_t index, std::exception_ptr error)
    {
        calls.at(index).promise->setException(error);
        calls.at(index).promise->finish();
        settle();
    }

    /// Serves events until every menu command has routed its result (a bounded wait).
    void settle()
    {
        // At most 2000 rounds with a sleep of 1 ms, so about two seconds or more. Running out is
        // not reported here; the assertions that follow show it.
        for (int i = 0; i < 2000; ++i) {
            processEvents();
            // A space that has no Organize object yet has nothing to wait for and counts as idle.
            const Organize *organizing = space ? existingOrganize(*space) : nullptr;
            const bool organizeIdle = !organizing || !organizing->smartOrganizeRunning();
            // Commands whose promise the test still holds cannot end, so they are allowed for.
            // With two splits open and the first one failed, one in flight is the settled state.
            // With the real pipeline `calls` is empty and the count must reach zero.
            const bool menuIdle = !space || commands().menuCommandsInFlight() == int(openCalls());
            if (organizeIdle && menuIdle)
                break;
            QThread::msleep(1);
        }
        // One more round after the counters agree, for events that the last step itself queued.
        processEvents();
    }
    std::size_t openCalls() const
    {
        std::size_t open = 0;
        for (const MenuProduceCall &call : calls)
            open += call.promise->future().isFinished() ? 0 : 1;
        return open;
    }

    // Counts the rows in the database, so it shows what was stored and not what a model in memory
    // holds. Flow blocks are rows of the same table and are counted too.
    int groupCount()
    {
        return int(queue->read([&](Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM groups WHERE session_id = ?"), {sessionId})
                ->toInt64();
        }));
    }

    std::shared_ptr<MenuRouteRecordingDesktop> desktop = std::make_shared<MenuRouteRecordingDesktop>();
    std::shared_ptr<SessionCoordinator> space;
    // In the order of the verbs; the position is the index that finish() and fail() take.
    std::vector<MenuProduceCall> calls;
    std::vector<MenuRouteRequest> published;
};

// Builds the decision a verb is expected to send. Without parameters it uses ToolParams::empty()
// and not an empty object, because the tests compare decisions as a whole.
RouterDecision menuRouteInvoke(const char *tool, ScopeSpec scope, JSONValue::Object params = {})
{
    return RouterDecision::invoke(QString::fromLatin1(tool), std::move(scope),
                                  params.empty() ? ToolParams::empty()
                                                 : ToolParams{JSONValue::fromObject(std::move(params))});
}

// One card lies in the plain group, one lies loose, and the flow block is empty. Each row runs a
// verb and names the exact decision and selection it must hand to produce.
TEST_F(MenuRoutesTest, EachMenuVerbReachesProduceWithItsDecision)
{
    const QString plain = group("Docs");
    const QString a = addCard(addRef("/tmp/menu/a.txt"), plain);
    const QString flow = addGroup("flow", {}, QRectF(2000, 0, 600, 400));
    const QString loose = addCard(addRef("/tmp/menu/loose.txt"), {}, 0, 900);
    SessionCoordinator &c = openSpace();
    const auto text = [](const QString &value) { return JSONValue::fromString(value); };
    // The selection column tells the verbs apart as much as the decision does. Splitting by
    // extension passes the group's cards, here only `a`, while splitting the same group without a
    // dimension passes none and names the group in its parameters.
    const struct
    {
        const char *name;
        std::function<void()> run;
        RouterDecision decision;
        std::optional<QSet<QString>> selection;
    } verbs[] = {
        {"organize the space", [&] { c.runSmartOrganizeTool(); },
         menuRouteInvoke("smart-organize", ScopeSpec::wholeSpace()), std::nullopt},
        {"organize chosen cards", [&] { c.runSmartPartitionOnCards({a, loose}); },
         menuRouteInvoke("smart-organize", ScopeSpec::currentSelection()), QSet<QString>{a, loose}},
        {"split a group", [&] { c.runSubdivideGroupTool(plain); },
         menuRouteInvoke("smart-organize", ScopeSpec::wholeSpace(), {{QStringLiteral("groupId"), text(plain)}}),
         std::nullopt},
        {"split a flow block", [&] { c.runSubdivideGroupTool(flow); },
         menuRouteInvoke("smart-organize", ScopeSpec::wholeSpace(), {{QStringLiteral("groupId"), text(flow)}}),
         std::nullopt},
        {"split a group by extension", [&] { c.runSubdividePartition(plain, PartitionDimension::Ext); },
         menuRouteInvoke("partition", ScopeSpec::currentSelection(),
                         {{QStringLiteral("dimension"), text(QStringLiteral("ext"))},
                          {QStringLiteral("parentGroupId"), text(plain)}}),
         QSet<QString>{a}},
        {"relocate the loose cards", [&] { c.runRelocateTool(); },
         menuRouteInvoke("relocate", ScopeSpec::wholeSpace()), std::nullopt},
        {"relocate chosen cards", [&] { c.runRelocateOnCards({loose}); },
         menuRouteInvoke("relocate", ScopeSpec::currentSelection()), QSet<QString>{loose}},
    };
    for (const auto &verb : verbs) {
        SCOPED_TRACE(verb.name);
        const std::size_t before = calls.size();
        verb.run();
        ASSERT_EQ(calls.size(), before + 1) << "one produce per verb";
        EXPECT_EQ(calls.back().decision, verb.decision);
        EXPECT_EQ(calls.back().selectionOverride, verb.selection);
        // Only the flow-block split hears the proposal's progress.
        EXPECT_EQ(bool(calls.back().progress), std::string(verb.name) == "split a flow block");
        // Settled before the next row runs, so that no verb meets an organize task still held by
        // the one before it.
        finish(calls.size() - 1, menuRouteMessage(QStringLiteral("好")));
    }
    // The two are the plain group and the flow block made at the start.
    EXPECT_EQ(groupCount(), 2) << "a message result changes nothing";
}

// What needs the user goes to the bar; the rest is applied at once. An open of a file that runs code asks first
// whatever the count.
TEST_F(MenuRoutesTest, RoutingSendsWhatNeedsTheUserToTheBarAndAppliesTheRest)
{
    // Real files, because an open is judged by the file itself, such as its execute permission.
    TempDir files;
    QStringList plainRefs;
    for (int i = 0; i < 6; ++i)
        plainRefs.append(addRef(files.writeFile(QStringLiteral("f%1.txt").arg(i), "x")));
    for (const QString &ref : plainRefs)
        addCard(ref);
    const QString script = files.writeFile(QStringLiteral("run.sh"), "#!/bin/sh\necho hi\n");
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString runnable = addRef(script);
    addCard(runnable);
    // No execute permission is set here, and the open is still expected to ask first.
    const QString entry = addRef(files.writeFile(QStringLiteral("tool.desktop"), "[Desktop Entry]\n"));
    addCard(entry);
    SessionCoordinator &c = openSpace();
    Produced grouping;
    grouping.result = SkillResult::canvas(CanvasMutation::createGroup(QStringLiteral("报告"), {plainRefs[0]}));
    grouping.effect = Effect::Canvas;
    // The result is still a plain message; only the effect is changed. The case therefore shows
    // that the effect alone is enough to send a result to the bar.
    Produced plan = menuRouteMessage(QStringLiteral("改名"));
    plan.effect = Effect::FsPlan;

    // Six and five files sit on either side of the limit: five open at once, six wait in the bar.
    // The single script and desktop entry wait although their count is far below it.
    const struct
    {
        const char *name;
        Produced produced;
        bool toBar;
        qsizetype opened;
    } cases[] = {
        {"a canvas change", grouping, true, 0},
        {"a file-system plan", plan, true, 0},
        {"an open of six files", menuRouteOpen(plainRefs), true, 0},
        {"an open of five files", menuRouteOpen(plainRefs.mid(0, 5)), false, 5},
        {"an open of one executable script", menuRouteOpen({runnable}), true, 0},
        {"an open of one desktop entry", menuRouteOpen({entry}), true, 0},
        {"an open of one plain file", menuRouteOpen({plainRefs[0]}), false, 1},
    };
    // Raised before each use, so the rows run under 101 to 107 and the message after them under
    // 108. No result is dropped for being older than the one before.
    quint64 stamp = 100;
    for (const auto &item : cases) {
        SCOPED_TRACE(item.name);
        desktop->opened.clear();
        // Called directly, without a produce. The id "card" names no real card; it only has to
        // come back unchanged as the request's selection.
        commands().routeMenuProduced(item.produced, {QStringLiteral("card")}, ++stamp);
        processEvents();
        const OptCommandBarPresentationRequest &pending = commands().commandBarPresentationRequest();
        if (item.toBar) {
            ASSERT_TRUE(pending.has_value());
            EXPECT_EQ(pending->startedAt, stamp);
            EXPECT_EQ(pending->origin, CommandBarModel::PresentationOrigin::Menu);
            EXPECT_EQ(pending->produced(), item.produced);
            EXPECT_EQ(pending->selection(), QSet<QString>{QStringLiteral("card")});
        } else {
            // Nothing consumes the requests, so an earlier one may still be pending. When the five
            // files open under 104, the bar still holds the six-file request of 103.
            EXPECT_TRUE(!pending || pending->startedAt < stamp) << "nothing new for the bar";
        }
        EXPECT_EQ(desktop->opened.size(), item.opened);
    }
    EXPECT_EQ(groupCount(), 0) << "the grouping waits for confirmation";

    // A refusal text applying leaves in the command message is shown as the canvas hint.
    c.showCanvasUndoHint(QStringLiteral("cleared"));
    commands().routeMenuProduced(menuRouteMessage(QStringLiteral("这个操作暂时做不了。")), {}, ++stamp);
    EXPECT_EQ(c.canvasUndoHint(), QStringLiteral("这个操作暂时做不了。"));
}

// The requests arrive under 20, 10 and 20 again. The 10 is ignored, and the second 20 replaces the
// first with a new id, so the stamp orders commands while the id names one request.
TEST_F(MenuRoutesTest, AnOlderStampNeverReplacesTheRequestOfANewerCommandAndConsumeTakesOnlyItsOwn)
{
    addCard(addRef("/tmp/menu/a.txt"));
    openSpace();
    Produced grouping;
    grouping.result = SkillResult::canvas(CanvasMutation::createGroup(QStringLiteral("新"), {}));
    grouping.effect = Effect::Canvas;

    commands().routeMenuProduced(grouping, {}, 20);
    const QUuid first = commands().commandBarPresentationRequest()->id;
    commands().routeMenuProduced(grouping, {}, 10);
    EXPECT_EQ(commands().commandBarPresentationRequest()->id, first) << "a late result of an older command";
    commands().routeMenuProduced(grouping, {}, 20);
    const QUuid second = commands().commandBarPresentationRequest()->id;
    EXPECT_NE(second, first) << "an equal stamp replaces the request";

    // The first id was replaced, so a bar that answers late for it must not remove the request
    // that took its place.
    commands().consumeCommandBarPresentationRequest(first);
    ASSERT_TRUE(commands().commandBarPresentationRequest().has_value());
    EXPECT_EQ(commands().commandBarPresentationRequest()->id, second);
    commands().consumeCommandBarPresentationRequest(second);
    EXPECT_FALSE(commands().commandBarPresentationRequest().has_value());

    // Two commands taken at one tick of the clock still have stamps of their own, in order.
    const quint64 one = commands().takeMenuCommandStamp();
    const quint64 two = commands().takeMenuCommandStamp();
    EXPECT_LT(one, two);
}

TEST_F(MenuRoutesTest, AFlowBlockSplitReportsStartedProgressThenItsResultForReview)
{
    const QString flow = addGroup("flow", {}, QRectF(0, 0, 600, 400));
    // The name is written before the space opens, so that the started report can be checked
    // against it.
    execute("UPDATE groups SET name = '流程' WHERE id = ?", {flow});
    addCard(addRef("/tmp/menu/a.txt"), flow);
    SessionCoordinator &c = openSpace();
    c.runSubdivideGroupTool(flow);
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(menuRouteCase(published[0]), "started");
    EXPECT_EQ(std::get<MenuRouteRequest::Started>(published[0].content).blockName, QStringLiteral("流程"));
    const quint64 stamp = published[0].startedAt;
    EXPECT_EQ(commands().menuProduceStartedAt(), std::optional<quint64>(stamp));

    // A report from a worker reaches the bar from the GUI thread.
    const SlotProposalProgress report{SlotProposalProgress::Analyzing{1, 3}};
    // The thread gets its own copies of the callback and the report. It is joined before events
    // are served, so the report has been handed over by then and only its delivery on the GUI
    // thread remains.
    QThread *worker = QThread::create([progress = calls[0].progress, report] { progress(report); });
    worker->start();
    worker->wait();
    delete worker;
    processEvents();
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(menuRouteCase(published[1]), "progress");
    EXPECT_EQ(std::get<MenuRouteRequest::Progress>(published[1].content).progress, report);

    finish(0, menuRouteSlots(flow));
    ASSERT_EQ(published.size(), 3u);
    EXPECT_EQ(menuRouteCase(published[2]), "produced");
    // One stamp ties the start, the progress and the result together; by it the bar can tell them
    // from those of another split.
    for (const MenuRouteRequest &request : published)
        EXPECT_EQ(request.startedAt, stamp);
    EXPECT_EQ(commands().menuProduceStartedAt(), std::nullopt);
    EXPECT_FALSE(commands().menuProduceTask());
    EXPECT_EQ(c.canvasUndoHint(), std::nullopt) << "the stages change only once the bar's review is confirmed";
}

// The parts share one space, and their calls are numbered on: 0 fails, 1 is cancelled by the
// provider, 2 by its stamp, 3 is replaced and 4 is the split that replaces it.
TEST_F(MenuRoutesTest, AFlowBlockSplitThatFailsIsCancelledOrIsReplacedSaysOnlyWhatStillMatters)
{
    const QString flow = addGroup("flow", {}, QRectF(0, 0, 600, 400));
    addCard(addRef("/tmp/menu/a.txt"), flow);
    SessionCoordinator &c = openSpace();
    const auto lastCase = [this] { return published.empty() ? std::string() : menuRouteCase(published.back()); };

    // A failure is shown in the bar.
    c.runSubdivideGroupTool(flow);
    fail(0, std::make_exception_ptr(ModelProviderError::network(QStringLiteral("down"))));
    EXPECT_EQ(lastCase(), "failed");
    EXPECT_EQ(commands().menuProduceStartedAt(), std::nullopt);

    // A cancellation of the request itself says nothing.
    published.clear();
    c.runSubdivideGroupTool(flow);
    fail(1, std::make_exception_ptr(ModelRequestCancelled()));
    // The list was emptied before the split, so a last case of "started" means that nothing was
    // published after the start.
    EXPECT_EQ(lastCase(), "started");

    // Cancelled by its stamp (the bar's cancel): its late report and result are dropped.
    published.clear();
    c.runSubdivideGroupTool(flow);
    const quint64 cancelled = published.back().startedAt;
    // A handle of its own, taken now because the controller lets go of the task when it is
    // cancelled or replaced, and the test still has to ask it.
    const TaskHandle task = commands().menuProduceTask();
    commands().cancelMenuCommand(cancelled + 1);
    EXPECT_FALSE(task.isCancelled()) << "another stamp cancels nothing";
    commands().cancelMenuCommand(cancelled);
    EXPECT_TRUE(task.isCancelled());
    // The callback outlives the cancelled command, so a worker can still call it. The report and
    // the result after it must both find their stamp no longer current.
    calls[2].progress(SlotProposalProgress{SlotProposalProgress::Generating{}});
    finish(2, menuRouteSlots(flow));
    EXPECT_EQ(published.size(), 1u) << "only its start was ever shown";

    // A second split cancels the first; the first's late report, result and error are dropped.
    published.clear();
    c.runSubdivideGroupTool(flow);
    const TaskHandle older = commands().menuProduceTask();
    c.runSubdivideGroupTool(flow);
    EXPECT_TRUE(older.isCancelled());
    const quint64 newer = published.back().startedAt;
    calls[3].progress(SlotProposalProgress{SlotProposalProgress::Generating{}});
    fail(3, std::make_exception_ptr(ModelProviderError::network(QStringLiteral("late"))));
    // The two entries are the starts of the older and the newer split. The late error of the older
    // one added nothing.
    ASSERT_EQ(published.size(), 2u);
    EXPECT_EQ(lastCase(), "started");
    finish(4, menuRouteSlots(flow));
    EXPECT_EQ(lastCase(), "produced");
    EXPECT_EQ(published.back().startedAt, newer);
}

// Without a text model the block's stages cannot be proposed: the real pipeline's refusal reaches the bar, and
// nothing changes on the canvas.
TEST_F(MenuRoutesTest, AFlowBlockSplitWithoutAModelFailsInTheBar)
{
    const QString flow = addGroup("flow", {}, QRectF(0, 0, 600, 400));
    addCard(addRef("/tmp/menu/a.txt"), flow);
    SessionCoordinator &c = openSpace(true);
    c.showCanvasUndoHint(QStringLiteral("cleared"));
    c.runSubdivideGroupTool(flow);
    // The seam is not installed, so `calls` stays empty and this waits until no menu command is in
    // flight.
    settle();
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(menuRouteCase(published.front()), "started");
    EXPECT_EQ(menuRouteCase(published.back()), "failed");
    EXPECT_EQ(c.canvasUndoHint(), QStringLiteral("cleared"));
    EXPECT_EQ(groupCount(), 1);
}

// The model's stage proposal for a flow block, against a scripted chat server on 127.0.0.1: it waits in the bar
// with nothing moved; confirming it moves the card as one step that undo takes back.
TEST_F(MenuRoutesTest, AFlowBlocksStageProposalWaitsForReviewAndLandsAsOneStep)
{
    // The block's stages are given by id and name; the ids are what a placement names and what
    // ends up in the card's slot.
    const QString flow = addGroup("flow", {}, QRectF(0, 0, 900, 500),
                                  QStringLiteral(R"({"stages":[{"id":"S1","name":"待处理"},{"id":"S2","name":"已完成"}]})"));
    execute("UPDATE groups SET name = '票据' WHERE id = ?", {flow});
    TempDir files;
    const QString ref = addRef(files.writeFile(QStringLiteral("paid.pdf"), "%PDF"));
    const QString card = addCard(ref, flow, 30, 80);
    execute("INSERT INTO understanding (file_ref_id, pipeline_stage, purpose, topic, ai_summary) "
            "VALUES (?, 'done', '已付款发票', '财务', '一张发票')",
            {ref});
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    // The placement names the file ref and not the card, and its column is a stage id. Here S2 is
    // the stage for the paid invoice.
    const QJsonObject placement{{"id", ref}, {"column", "S2"}, {"reason", "票据已付"}};
    server.enqueue(FakeChatServer::Reply::content(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"placements", QJsonArray{placement}}}).toJson(QJsonDocument::Compact))));
    OpenAICompatibleProvider::Options options;
    options.transferTimeout = std::chrono::milliseconds(20000);
    auto provider = std::make_shared<OpenAICompatibleProvider>(server.url(), QStringLiteral("sk-test"),
                                                               QStringLiteral("m"), ModelReasoningProfile::Balanced,
                                                               options);
    SessionCoordinator &c = openSpace(true, provider);
    // Reads the slot from the database on every call, so the same lambda serves before and after
    // the change is applied.
    const auto slotOf = [this, &card] {
        return queue->read([&](Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT slot FROM cards WHERE id = ?"), {card})->toText();
        });
    };

    c.runSubdivideGroupTool(flow);
    // A longer wait than settle() allows, since a real HTTP exchange takes place: up to 20000
    // rounds of at least 1 ms, in line with the provider's transfer timeout of 20 seconds.
    for (int i = 0; i < 20000 && commands().menuCommandsInFlight() > 0; ++i) {
        processEvents();
        QThread::msleep(1);
    }
    processEvents();
    ASSERT_FALSE(published.empty());
    EXPECT_EQ(menuRouteCase(published.front()), "started");
    ASSERT_EQ(menuRouteCase(published.back()), "produced");
    EXPECT_TRUE(slotOf().isEmpty()) << "nothing moves before the review";
    const Produced produced = *published.back().produced();
    // The review sits two variants deep: the skill result must hold a canvas mutation, and that
    // mutation a slot review. Either check stops the test before a null pointer is used.
    const auto *mutation = std::get_if<CanvasMutation>(&produced.result.value);
    ASSERT_NE(mutation, nullptr);
    const auto *review = std::get_if<CanvasMutation::ReviewSlots>(&mutation->value);
    ASSERT_NE(review, nullptr);
    ASSERT_EQ(review->proposal.items.size(), 1);
    EXPECT_EQ(review->proposal.items.first().targetStage, QStringLiteral("S2"));

    // Taken just before applying, so the later check counts only the steps this change adds.
    const qsizetype steps = c.history().canvasUndoStack().size();
    // Takes the place of confirming in the bar: the held result is applied as it was published.
    commands().applyCommand(produced);
    processEvents();
    EXPECT_EQ(slotOf(), QStringLiteral("S2"));
    EXPECT_EQ(c.history().canvasUndoStack().size(), steps + 1);
}

TEST_F(MenuRoutesTest, AWholeSpaceRelocateOpensTheInspectorAndSaysWhyThePipelineRefusedIt)
{
    addCard(addRef("/tmp/menu/loose.txt"));
    SessionCoordinator &c = openSpace(true);
    // Closed first, so that finding it open can only come from the relocate command.
    c.docks().closeInspector();
    c.runRelocateTool();
    // Checked before settle(): the inspector opens with the command itself and does not wait for
    // the result.
    EXPECT_TRUE(c.docks().inspectorOpen());
    settle();
    // No group to put the card into: the relocation's refusal is the hint.
    ASSERT_TRUE(c.canvasUndoHint().has_value());
    EXPECT_EQ(c.canvasUndoHint(), c.lastCommandMessage());
}

// With no cards in the group there is nothing to partition, so the command must end before
// produce. It must also release the organize task, or later organize runs would find it still
// running.
TEST_F(MenuRoutesTest, ARuleSplitOfAGroupWithoutCardsProducesNothingAndFreesTheOrganizeTask)
{
    const QString empty = group("Empty");
    SessionCoordinator &c = openSpace();
    c.runSubdividePartition(empty, PartitionDimension::Type);
    settle();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(organize(c).smartOrganizeRunning());
    EXPECT_FALSE(organize(c).smartOrganizeTask());
}

// A rule split whose organize task was cancelled meanwhile lands nothing.
TEST_F(MenuRoutesTest, ARuleSplitProducedAfterItsOrganizeTaskWasCancelledLandsNothing)
{
    const QString docs = group("Docs");
    const QString a = addRef("/tmp/menu/a.txt"), b = addRef("/tmp/menu/b.pdf");
    addCard(a, docs);
    addCard(b, docs);
    SessionCoordinator &c = openSpace();
    c.runSubdividePartition(docs, PartitionDimension::Ext);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(organize(c).smartOrganizeRunning()) << "no run starts while the split works";
    // The cancel comes while the produce is still open, so the result below arrives for a task
    // that is already cancelled.
    organize(c).cancelOrganize();
    Produced split;
    // A complete split with one bucket per extension, holding file refs. Were it applied, it would
    // change the group and add an undo step, so the two checks below would notice.
    split.result = SkillResult::canvas(CanvasMutation::subdivide(
        docs, {PartitionBucket{QStringLiteral("TXT"), {a}}, PartitionBucket{QStringLiteral("PDF"), {b}}}, {}));
    split.effect = Effect::Canvas;
    finish(0, split);
    EXPECT_EQ(groupCount(), 1);
    EXPECT_TRUE(c.history().canvasUndoStack().isEmpty());
}

TEST_F(MenuRoutesTest, TheRegistryReadsTakesAndCancelsTheRequests)
{
    const QString flow = addGroup("flow", {}, QRectF(0, 0, 600, 400));
    addCard(addRef("/tmp/menu/a.txt"), flow);
    SessionCoordinator &c = openSpace();
    // Wraps the coordinator in a new CommandSpace for each command, so anything that lasts from
    // one command to the next must live in the coordinator.
    const auto run = [&c](const char *id, const nlohmann::json &arguments) {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        CommandSpace commandSpace(c);
        return CommandRegistry::run(*command, commandSpace, arguments);
    };
    EXPECT_TRUE(run("commandBarPresentationRequest", nlohmann::json::object())["commandBarPresentationRequest"].is_null());

    run("runSubdivideGroupTool", {{"group", flow.toStdString()}});
    const nlohmann::json pending = run("commandBarPresentationRequest", nlohmann::json::object());
    const nlohmann::json request = pending["commandBarPresentationRequest"];
    ASSERT_TRUE(request.is_object()) << pending.dump();
    EXPECT_EQ(request["origin"], "menu");
    EXPECT_EQ(request["content"]["case"], "started");
    EXPECT_EQ(pending["menuCommandsInFlight"], 1);

    // Another id leaves it; its own takes it.
    EXPECT_TRUE(run("consumeCommandBarPresentationRequest", {{"id", QUuid::createUuid().toString().toStdString()}})
                    ["commandBarPresentationRequest"]
                        .is_object());
    EXPECT_TRUE(run("consumeCommandBarPresentationRequest", {{"id", request["id"]}})["commandBarPresentationRequest"]
                    .is_null());

    // Consuming the request took only the notice from the bar. The split goes on and its task can
    // still be cancelled, by the stamp read from the request earlier.
    const TaskHandle task = commands().menuProduceTask();
    run("cancelMenuCommand", {{"startedAt", request["startedAt"]}});
    EXPECT_TRUE(task.isCancelled());
    // The held call is never settled by this test; TearDown ends its promise.
    EXPECT_EQ(commands().menuProduceStartedAt(), std::nullopt);
}

} // namespace
} // namespace zelvo::test
