// The canvas's model tools that organize: the whole space, the chosen cards and a group to split each start a run
// with the models the space's settings choose at that moment (on a worker), or by file type without one; a start
// that is refused says why on the canvas.

#include "editing_fixture.h"
#include "scripted_grouping_model.h"

#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/command_bar/command_agent_localization.h"

#include "kit/ai_providers/client/model_provider.h"
#include "tests/support/pool_drain.h"

#include <QThread>

#include <atomic>
#include <stdexcept>

namespace zelvo::test {
namespace {

class OrganizeEntriesTest : public EditingFixture
{
protected:
    Organize &o() { return organize(c()); }

    /// Opens the space with `chooseModels` as its model choice; counts the choices and where they ran.
    void openChoosing(std::function<SpaceModels()> choose)
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        if (choose) {
            services.chooseModels = [this, choose = std::move(choose)] {
                ++choices;
                if (QThread::currentThread() == QCoreApplication::instance()->thread())
                    choseOnGuiThread = true;
                return choose();
            };
        }
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        EXPECT_TRUE(waitForOpeningHeal(*coordinator));
        processEvents();
    }

    /// Serves events until the menu command was produced, the models were chosen and the run they started (if any)
    /// has ended.
    void settle() { settleOrganizeMenuCommand(c()); }

    std::atomic_int choices = 0;
    std::atomic_bool choseOnGuiThread = false;
};

TEST_F(OrganizeEntriesTest, EachToolStartsARunOverItsScopeWithTheChosenModel)
{
    const QString group = namedGroup("Mixed", {}, QRectF(0, 0, 800, 400));
    QString refA, refB;
    const QString a = addCard(refA = addRef("/f/a.png", "ok", "image"), group, 20, 60);
    const QString b = addCard(refB = addRef("/f/b.pdf"), group, 220, 60);
    const QString loose = addCard(addRef("/f/loose.pdf"), {}, 0, 600);
    Q_UNUSED(loose);
    const auto model = std::make_shared<ScriptedGroupingModel>(scriptedGroupingReply({{"票据", {refA, refB}}}));
    openChoosing([model] { return SpaceModels{model, nullptr}; });
    const Rows before = rows();

    const struct
    {
        const char *name;
        std::function<void()> run;
        OptOrganizeScopeTarget scope;
    } tools[] = {
        {"organize the space", [&] { c().runSmartOrganizeTool(); }, std::nullopt},
        {"group the chosen cards", [&] { c().runSmartPartitionOnCards({a, b}); },
         OrganizeCardsTarget{QSet<QString>{a, b}, std::nullopt}},
        {"split the group", [&] { c().runSubdivideGroupTool(group); }, SubdivideTarget{group, "Mixed", std::nullopt}},
    };
    for (const auto &tool : tools) {
        SCOPED_TRACE(tool.name);
        const int chosenBefore = choices;
        const qsizetype asked = model->groupingRequests.size();
        c().showCanvasUndoHint("cleared");
        tool.run();
        settle();
        EXPECT_EQ(choices, chosenBefore + 1);
        ASSERT_TRUE(o().organizeProposal()) << c().lastCommandMessage().value_or("-").toStdString();
        EXPECT_EQ(o().organizeScopeTarget(), tool.scope);
        EXPECT_EQ(model->groupingRequests.size(), asked + 1) << "the chosen model was asked";
        EXPECT_EQ(o().organizeProposal()->fallbackReason(), std::nullopt)
            << model->groupingRequests.value(asked).toStdString();
        ASSERT_FALSE(o().organizeProposal()->groups.isEmpty());
        EXPECT_EQ(o().organizeProposal()->groups.first().name, "票据");
        EXPECT_EQ(c().canvasUndoHint(), "cleared") << "a run that starts shows itself in the audit dock";
        EXPECT_EQ(rows(), before) << "nothing changes before the proposal is accepted";
        o().cancelProposal();
    }
    EXPECT_FALSE(choseOnGuiThread) << "choosing may read the keychain: never on the GUI thread";
}

TEST_F(OrganizeEntriesTest, WithoutAChosenModelTheToolsGroupByFileType)
{
    addCard(addRef("/f/a.png", "ok", "image"), {}, 0, 0);
    addCard(addRef("/f/b.pdf"), {}, 200, 0);
    const struct
    {
        const char *name;
        std::function<SpaceModels()> choose;
    } settings[] = {
        {"no model choice wired in", {}},
        {"nothing configured", [] { return SpaceModels{}; }},
        {"choosing failed", []() -> SpaceModels { throw std::runtime_error("keychain locked"); }},
    };
    for (const auto &setting : settings) {
        SCOPED_TRACE(setting.name);
        coordinator.reset();
        openChoosing(setting.choose);
        c().runSmartOrganizeTool();
        settle();
        ASSERT_TRUE(o().organizeProposal());
        EXPECT_EQ(o().organizeProposal()->fallbackReason(), OrganizeProposal::FallbackReason::ProviderNotConfigured);
        o().cancelProposal();
    }
}

TEST_F(OrganizeEntriesTest, OrganizingTheSpaceOpensTheInspectorOnlyWhenItMayBegin)
{
    const QString a = addCard(addRef("/f/a.png", "ok", "image"), {}, 0, 0);
    addCard(addRef("/f/b.pdf"), {}, 200, 0);
    openChoosing([] { return SpaceModels{}; });
    Docks &docks = c().docks();

    docks.closeInspector();
    c().runSmartOrganizeTool();
    EXPECT_TRUE(docks.inspectorOpen()) << "opened before the run starts";
    settle();
    ASSERT_TRUE(o().organizeProposal());

    // A proposal waits in the audit dock: organizing may not begin, and the inspector stays as it is.
    ASSERT_FALSE(c().canBeginSmartOrganize());
    docks.closeInspector();
    c().runSmartOrganizeTool();
    settle();
    EXPECT_FALSE(docks.inspectorOpen());
    o().cancelProposal();

    // Grouping the chosen cards leaves the inspector alone.
    c().runSmartPartitionOnCards({a});
    settle();
    EXPECT_TRUE(o().organizeProposal());
    EXPECT_FALSE(docks.inspectorOpen());
}

TEST_F(OrganizeEntriesTest, ARefusedStartIsShownAsTheHint)
{
    const QString empty = namedGroup("Empty", {}, QRectF(0, 800, 300, 300));
    const QString top = namedGroup("Top", {}, QRectF(0, 0, 600, 600));
    const QString child = namedGroup("Child", top, QRectF(10, 50, 300, 300));
    addCard(addRef("/f/a.png", "ok", "image"), child, 20, 100);
    openChoosing([] { return SpaceModels{}; });
    const struct
    {
        const char *name;
        std::function<void()> run;
        QString hint;
    } cases[] = {
        {"an empty group", [&] { c().runSubdivideGroupTool(empty); }, "组还是空的，无法拆分"},
        {"a child group", [&] { c().runSubdivideGroupTool(child); }, "子组不能再拆分，先把它移出来"},
        {"chosen cards not on the canvas", [&] { c().runSmartPartitionOnCards({"NOPE"}); },
         "选中的卡片不在画布上，没有可分组的文件"},
    };
    for (const auto &refused : cases) {
        SCOPED_TRACE(refused.name);
        c().showCanvasUndoHint("cleared");
        refused.run();
        settle();
        EXPECT_EQ(c().canvasUndoHint(), refused.hint);
        EXPECT_EQ(c().lastCommandMessage(), refused.hint);
        EXPECT_FALSE(o().smartOrganizeRunning());
        EXPECT_EQ(o().organizeProposal(), std::nullopt);
    }
}

TEST_F(OrganizeEntriesTest, AFlowBlockIsNotSplitByTheGroupingRun)
{
    const QString flow = namedGroup("Stages", {}, QRectF(0, 0, 600, 400), "flow");
    addCard(addRef("/f/a.png", "ok", "image"), flow, 20, 60);
    openChoosing([] { return SpaceModels{}; });
    c().showCanvasUndoHint("cleared");
    c().runSubdivideGroupTool(flow);
    settle();
    EXPECT_EQ(o().organizeScopeTarget(), std::nullopt);
    EXPECT_EQ(o().organizeProgress(), std::nullopt);
    EXPECT_EQ(o().organizeProposal(), std::nullopt);
    // The block's own stage proposal runs instead and reports in the command bar: a block without stages has nothing
    // to propose, and the canvas hint stays as it was.
    const OptCommandBarPresentationRequest &request = commandController(c()).commandBarPresentationRequest();
    ASSERT_TRUE(request.has_value());
    ASSERT_TRUE(std::holds_alternative<CommandBarModel::PresentationRequest::Failed>(request->content));
    EXPECT_EQ(CommandAgentLocalization::humanize(
                  std::get<CommandBarModel::PresentationRequest::Failed>(request->content).error),
              "这个操作暂时做不了。");
    EXPECT_EQ(c().canvasUndoHint(), "cleared");
}

// The split tool refuses a calendar block (no AI scheduling): the refusal is the command bar's failure sentence, not
// a line in the log only, and nothing starts or changes.
TEST_F(OrganizeEntriesTest, SplittingACalendarBlockSaysWhyInTheCommandBar)
{
    const QString calendar = namedGroup("Week", {}, QRectF(0, 0, 900, 500), "calendar",
                                        R"({"calendar":{"mode":"week","weekStart":"2024-05-01"},"stages":[]})");
    addCard(addRef("/f/a.png", "ok", "image"), calendar, 20, 60);
    addCard(addRef("/f/b.pdf"), calendar, 220, 60);
    openChoosing([] { return SpaceModels{}; });
    const Rows before = rows();
    c().showCanvasUndoHint("cleared");

    c().runSubdivideGroupTool(calendar);
    settle();

    const OptCommandBarPresentationRequest &request = commandController(c()).commandBarPresentationRequest();
    ASSERT_TRUE(request.has_value()) << "the user is told";
    ASSERT_TRUE(std::holds_alternative<CommandBarModel::PresentationRequest::Failed>(request->content));
    EXPECT_EQ(CommandAgentLocalization::humanize(
                  std::get<CommandBarModel::PresentationRequest::Failed>(request->content).error),
              "这个操作暂时做不了。");
    EXPECT_EQ(o().organizeScopeTarget(), std::nullopt);
    EXPECT_EQ(o().organizeProposal(), std::nullopt);
    EXPECT_EQ(c().canvasUndoHint(), "cleared");
    EXPECT_EQ(rows(), before);
}

} // namespace
} // namespace zelvo::test
