// The organize views in the audit dock, driven by clicks and keys on their named widgets over a real coordinator:
// a run against a loopback model server shows the strip, pauses, goes on and is cancelled; its proposal is renamed
// key by key and applied with Return; every note of the review and the archived space's refusal.

#include "app/organize/organize_action_button.h"
#include "app/organize/organize_views.h"
#include "app/window/design_button.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "tests/app/audit/audit_views_fixture.h"
#include "tests/kit/coordinator/organize_testing.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/pool_drain.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvo::test {
namespace {

// This is the answer to every request that is not a grouping request, the same for all files,
// because these tests only need the understanding phase to succeed.
const QString kOrganizeViewsAnalysis =
    QStringLiteral(R"({"summary":"概括","purpose":"笔记","topic":"测试","entities":[]})");

// The two kinds of request are told apart by the opening words of the first message. If that
// prompt is reworded, grouping requests would receive the analysis reply instead. An empty message
// list yields an empty text and so counts as not grouping.
bool organizeViewsIsGrouping(const FakeChatServer::Request &request)
{
    const QJsonArray messages = request.json().value(QLatin1String("messages")).toArray();
    return messages.at(0).toObject().value("content").toString().startsWith(QStringLiteral("你是文件整理助手"));
}

class OrganizeViewsTest : public AuditViewsFixture
{
protected:
    using Reply = FakeChatServer::Reply;

    void SetUp() override
    {
        AuditViewsFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its server.
        ASSERT_TRUE(server.start());
        // This is a static call that clears what the provider class remembers between instances,
        // so one test's server can't influence the next test.
        OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting();
        // The handler reads the delay and the grouping reply when a request arrives, so a test may
        // set both after SetUp. Only analysis replies are delayed.
        server.setHandler([this](const FakeChatServer::Request &request) {
            if (!organizeViewsIsGrouping(request)) {
                Reply reply = Reply::content(kOrganizeViewsAnalysis);
                reply.delayMs = analysisDelayMs;
                return reply;
            }
            return Reply::content(groupingReply);
        });
        installOrganizeViews(viewServices);
    }
    void TearDown() override
    {
        // The window goes first because its dock works on the coordinator. A run still under way
        // is then cancelled and its workers are drained, with events being served, before the base
        // fixture takes the rest down. The coordinator may be missing if a test ended before
        // opening its space.
        window.reset();
        if (coordinator) {
            o().cancelOrganize();
            drainPoolsServingEvents();
        }
        AuditViewsFixture::TearDown();
    }

    Organize &o() { return organize(*coordinator); }

    /// The dock in a window beside another text field, as in the session window.
    AuditDockView *openDock()
    {
        // The window owns the layout, the text field and the dock, so resetting it deletes all
        // three. The returned dock and otherField are valid only as long as this window.
        window = std::make_unique<QWidget>();
        auto *row = new QVBoxLayout(window.get());
        otherField = new QLineEdit(window.get());
        otherField->setObjectName("other");
        row->addWidget(otherField);
        auto *dock = new AuditDockView(coordinator, viewServices, window.get());
        row->addWidget(dock);
        window->resize(300, 900);
        window->show();
        settle();
        return dock;
    }

    // A run over the whole space is started with a real provider pointed at the loopback server;
    // no second model is given. The call returns while the run is still going, so the tests follow
    // it with serveUntil.
    std::optional<QString> start()
    {
        OpenAICompatibleProvider::Options options;
        // The limit for a transfer is shorter than the 30 seconds serveUntil waits.
        options.transferTimeout = std::chrono::seconds(20);
        auto provider = std::make_shared<OpenAICompatibleProvider>(
            server.url(), QStringLiteral("sk-test"), QStringLiteral("text-model"), ModelReasoningProfile::Balanced,
            options);
        return o().startSmartOrganize(OrganizeModels{provider, nullptr}, std::nullopt, std::nullopt, std::nullopt);
    }

    // Events are served until the condition holds or 30 seconds have passed. The condition is
    // evaluated again after settling, so the result describes the settled state, and a timeout
    // gives false instead of hanging.
    bool serveUntil(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 30'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
        return done();
    }

    /// A proposal over real cards, published as a finished run publishes it.
    void publish(const OrganizeProposal &proposal)
    {
        OrganizeTesting::setOrganizeProposal(o(), proposal);
        settle();
    }

    void press(QWidget *target, Qt::Key key)
    {
        QTest::keyClick(target, key);
        settle();
    }

    QWidget *widget(const QString &name) const { return window->findChild<QWidget *>(name); }
    // A widget that does not exist counts as not shown, so a false result does not tell a hidden
    // widget from a removed one. Visibility is judged relative to the window.
    bool shown(const QString &name) const
    {
        const QWidget *found = widget(name);
        return found && found->isVisibleTo(window.get());
    }
    QString text(const QString &name) { return labelText(window.get(), name); }

    /// The name of the card's group on the published canvas.
    std::optional<QString> groupNameOf(const QString &cardId) const
    {
        // The published snapshot is read and not the database, so this sees what the canvas would
        // show. A card that is unknown, has no group, or names a group not in the snapshot gives
        // no name.
        const CanvasSnapshot &snapshot = coordinator->publisher().snapshot();
        for (const CardRecord &card : snapshot.cards) {
            if (card.id != cardId || !card.groupId)
                continue;
            for (const GroupRecord &group : snapshot.groups) {
                if (group.id == *card.groupId)
                    return group.name;
            }
        }
        return std::nullopt;
    }

    FakeChatServer server;
    int analysisDelayMs = 0;
    // The default is a well-formed reply without groups; a test that needs a real grouping
    // replaces it before starting the run.
    QString groupingReply = QStringLiteral("{\"groups\":[]}");
    std::unique_ptr<QWidget> window;
    QLineEdit *otherField = nullptr;
};

TEST_F(OrganizeViewsTest, ARunShowsTheStripPausesGoesOnAndEndsInTheProposal)
{
    QString refA, refB, refC, refD;
    file("a.txt", std::nullopt, &refA);
    file("b.txt", std::nullopt, &refB);
    file("c.md", std::nullopt, &refC);
    file("d.md", std::nullopt, &refD);
    openSpace();
    // The delay on each analysis stretches the understanding phase, so the strip can be inspected
    // and paused between the first file and the last.
    analysisDelayMs = 150;
    // The reply has to name files by their reference ids, which are known only after the files
    // were added, so the ids are filled in here.
    groupingReply =
        QStringLiteral(R"({"groups":[{"name":"文本","files":["%1","%2"]},{"name":"笔记","files":["%3","%4"]}]})")
            .arg(refA, refB, refC, refD);
    AuditDockView *dock = openDock();

    start();
    // Waiting for one finished file makes sure that the run is really in the middle of
    // understanding when the strip is read.
    ASSERT_TRUE(serveUntil([&] { return o().organizeProgress() && o().organizeProgress()->done >= 1; }));
    EXPECT_EQ(dock->title(), "整理中");
    EXPECT_TRUE(shown("organize.progress"));
    EXPECT_EQ(text("organize.progress.title"), "解读中");
    // Only the total of four files is checked, because the number of finished files may move on at
    // any moment.
    EXPECT_TRUE(text("organize.progress.count").endsWith("/4")) << text("organize.progress.count").toStdString();
    EXPECT_EQ(text("auditDock.organizing"), "AI 正在理解并归类文件，完成后在此审阅方案。");
    EXPECT_FALSE(shown("auditDock.footer")) << "the plan footer waits while organize holds the dock";
    EXPECT_TRUE(shown("organize.progress.pause"));
    EXPECT_FALSE(shown("organize.progress.resume"));

    click(window.get(), "organize.progress.pause");
    EXPECT_TRUE(o().organizePaused());
    EXPECT_EQ(text("organize.progress.title"), "已暂停");
    EXPECT_TRUE(shown("organize.progress.symbol.paused"));
    EXPECT_FALSE(shown("organize.progress.symbol.running"));
    EXPECT_TRUE(shown("organize.progress.count")) << "a run paused while understanding keeps its count";
    EXPECT_TRUE(shown("organize.progress.resume"));
    EXPECT_FALSE(shown("organize.progress.pause"));
    EXPECT_EQ(control(window.get(), "organize.progress.resume")->toolTip(), "继续");

    click(window.get(), "organize.progress.resume");
    EXPECT_FALSE(o().organizePaused());
    // The run can reach its proposal only if resuming really lets the remaining analyses and the
    // grouping go ahead.
    ASSERT_TRUE(serveUntil([&] { return o().organizeProposal().has_value(); }));
    EXPECT_FALSE(shown("organize.progress")) << "the strip goes when the proposal comes";
    EXPECT_EQ(dock->title(), "整理方案 1/2");
    EXPECT_TRUE(shown("organize.proposal"));
    EXPECT_TRUE(shown("auditDock.proposalHint"));
    EXPECT_EQ(text("organize.proposal.title"), "整理方案 · 2 组");
    // The model's reply contains no group ids, so the id used in the widget's name is taken from
    // the proposal.
    const QString first = o().organizeProposal()->groups.at(0).id;
    EXPECT_EQ(text("organize.proposal.count." + first), "2");
}

TEST_F(OrganizeViewsTest, CancellingByTheStripOrClosingTheDockEndsTheRun)
{
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        file(name, std::nullopt);
    openSpace();
    // The slow replies keep the run alive long enough for the clicks to end it before it finishes
    // on its own.
    analysisDelayMs = 300;
    openDock();

    start();
    ASSERT_TRUE(serveUntil([&] { return o().organizeProgress().has_value(); }));
    click(window.get(), "organize.progress.cancel");
    EXPECT_EQ(o().organizeProgress(), std::nullopt);
    EXPECT_FALSE(o().smartOrganizeRunning());
    EXPECT_FALSE(shown("organize.progress"));

    // The second start also shows that a cancelled run leaves the coordinator ready for another
    // one.
    start();
    ASSERT_TRUE(serveUntil([&] { return o().organizeProgress().has_value(); }));
    click(window.get(), "auditDock.close");
    EXPECT_EQ(o().organizeProgress(), std::nullopt);
    EXPECT_FALSE(o().smartOrganizeRunning());
    EXPECT_FALSE(audit().isAuditDocked());
}

TEST_F(OrganizeViewsTest, EveryKeystrokeRenamesAndReturnAppliesButNotFromAnotherField)
{
    QString refA, refB, cardA;
    file("a.txt", std::nullopt, &refA, &cardA);
    file("b.txt", std::nullopt, &refB);
    openSpace();
    openDock();
    OrganizeProposal proposal;
    proposal.groups = {{"g0", "文", {refA, refB}, std::nullopt, std::nullopt}};
    publish(proposal);

    auto *field = control<QLineEdit>(window.get(), "organize.proposal.name.g0");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "文");
    EXPECT_EQ(field->placeholderText(), "组名");
    // The window is activated before the field is focused, because a widget receives keyboard
    // focus only in the active window.
    window->activateWindow();
    field->setFocus();
    // The cursor goes to the end without selecting, so the typed letters are appended to the name
    // instead of replacing it.
    field->end(false);
    QStringList seen;
    // The proposal is read after each key, not only at the end. This shows that every single
    // keystroke is passed on: first "文a", then "文ab".
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_B}) {
        press(field, key);
        seen.append(o().organizeProposal()->groups.at(0).name);
    }
    EXPECT_EQ(seen, (QStringList{"文a", "文ab"}));
    press(field, Qt::Key_Backspace);
    EXPECT_EQ(o().organizeProposal()->groups.at(0).name, "文a");
    EXPECT_EQ(field->text(), "文a");

    // Return in another text field of the window belongs to that field.
    otherField->setFocus();
    // The proposal must survive this Return. It is asserted because the steps below edit and apply
    // that same proposal.
    press(otherField, Qt::Key_Return);
    ASSERT_TRUE(o().organizeProposal().has_value());

    // In the proposal's own field it applies.
    field->setFocus();
    press(field, Qt::Key_Return);
    // The groups are written on a worker; the proposal goes when they have landed.
    settleUntil([&] { return !o().organizeProposal(); });
    EXPECT_EQ(o().organizeProposal(), std::nullopt);
    settle();
    // The card of the first file is looked up on the canvas, which proves that the group was
    // written under the typed name and not under the one first proposed.
    EXPECT_EQ(groupNameOf(cardA), "文a");
    EXPECT_FALSE(shown("organize.proposal"));
}

TEST_F(OrganizeViewsTest, ReturnAppliesFromAnywhereElseAndTheButtonsDecide)
{
    QString refA;
    file("a.txt", std::nullopt, &refA);
    openSpace();
    openDock();
    OrganizeProposal proposal;
    proposal.groups = {{"g0", "甲", {refA}, std::nullopt, std::nullopt}};
    publish(proposal);

    // Focus on a button of the window, not a text field.
    QWidget *cancel = widget("organize.proposal.cancel");
    ASSERT_NE(cancel, nullptr);
    cancel->setFocus();
    // Qt has separate codes for the main Return key and the keypad's Enter. This test uses the
    // latter, the others Return.
    press(cancel, Qt::Key_Enter);
    settleUntil([&] { return !o().organizeProposal(); });
    EXPECT_EQ(o().organizeProposal(), std::nullopt);

    // The same proposal is published again for each way of leaving it, because every one of them
    // removes it from the coordinator.
    publish(proposal);
    click(window.get(), "organize.proposal.cancel");
    EXPECT_EQ(o().organizeProposal(), std::nullopt);
    EXPECT_FALSE(audit().isAuditDocked()) << "cancelling the proposal closes the dock";

    publish(proposal);
    click(window.get(), "auditDock.close");
    EXPECT_EQ(o().organizeProposal(), std::nullopt);
}

TEST_F(OrganizeViewsTest, ARepublishedNameWaitsForAnOpenComposition)
{
    QString refA;
    file("a.txt", std::nullopt, &refA);
    openSpace();
    openDock();
    OrganizeProposal proposal;
    proposal.groups = {{"g0", "甲", {refA}, std::nullopt, std::nullopt}};
    publish(proposal);
    auto *field = control<QLineEdit>(window.get(), "organize.proposal.name.g0");
    ASSERT_NE(field, nullptr);
    window->activateWindow();
    field->setFocus();

    // This text is a preedit, as an input method sends it while the user is still choosing
    // characters. It is displayed in the field but is not part of text(), which is why text()
    // still reads "甲" below.
    QInputMethodEvent composing(QStringLiteral("zhong"), {});
    QCoreApplication::sendEvent(field, &composing);
    // The rename comes from outside the field in the middle of the composition. Writing it into
    // the field at once would destroy what the user is composing.
    o().renameProposalGroup("g0", "乙");
    settle();
    EXPECT_EQ(field->text(), "甲") << "the field is not touched while a composition is open";

    // The commit string ends the composition and enters the field's text as an ordinary edit.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("中"));
    QCoreApplication::sendEvent(field, &commit);
    settle();
    // The committed text is an edit of its own, renaming at once.
    EXPECT_EQ(o().organizeProposal()->groups.at(0).name, field->text());
    // With the composition closed, a rename from outside reaches the field again.
    o().renameProposalGroup("g0", "丙");
    settle();
    EXPECT_EQ(field->text(), "丙");
}

TEST_F(OrganizeViewsTest, TheReviewShowsHowItWasMadeAndEveryNote)
{
    QString refA, refB, refC, refD;
    const QString parent = group("旅行");
    // The two existing subgroups hold a file each, and the proposal places both files elsewhere,
    // so accepting it would dissolve them.
    const QString childOne = group("旧甲", parent), childTwo = group("旧乙", parent);
    file("a.txt", childOne, &refA);
    file("b.txt", childTwo, &refB);
    file("c.txt", parent, &refC);
    file("d.txt", parent, &refD);
    openSpace();
    openDock();

    // A split of "旅行" that fell back after a failed call, with nested rows and every note.
    OrganizeTesting::setOrganizeScopeTarget(o(), OrganizeScopeTarget{SubdivideTarget{parent, "旅行", std::nullopt}});
    // Zero is deliberately different from no value here: the truncation note still appears and
    // says 0.
    OrganizeTesting::setOrganizeTruncatedCount(o(), 0);
    OrganizeTesting::setOrganizeMultiReferenceSkippedRefIds(o(), {refD});
    OrganizeProposal proposal;
    // For p the count is refA plus refB from its child p1, so 2. For p1 it is its own two plus
    // refC from p2, so 3. The title counts every group at any depth, hence 3 subgroups.
    proposal.groups = {{"p", "文档", {refA}, std::nullopt, std::nullopt},
                       {"p1", "草稿", {refA, refB}, QString("p"), std::nullopt},
                       {"p2", "深处", {refC}, QString("p1"), std::nullopt}};
    proposal.unsorted = {refD};
    proposal.origin = OrganizeProposal::RuleFallback{OrganizeProposal::FallbackReason::ModelCallFailed};
    proposal.fallbackError = ModelProviderError::network(QStringLiteral("connection refused"));
    publish(proposal);

    EXPECT_EQ(text("organize.proposal.title"), "拆分『旅行』 · 3 子组");
    EXPECT_EQ(text("organize.proposal.fallback"), "AI 调用失败，本提案按文件类型规则生成");
    ASSERT_TRUE(shown("organize.proposal.fallbackReason"));
    const QString reason = widget("organize.proposal.fallbackReason")->toolTip();
    EXPECT_TRUE(reason.startsWith("原因：")) << reason.toStdString();
    EXPECT_EQ(text("organize.proposal.count.p"), "2") << "the child's files count, the grandchild's do not";
    EXPECT_EQ(text("organize.proposal.count.p1"), "3");
    EXPECT_EQ(text("organize.proposal.count.p2"), "1");
    EXPECT_EQ(text("organize.proposal.unsorted"), "1 个留在原组");
    EXPECT_EQ(text("organize.proposal.dissolve"),
              "接纳将解散 2 个既有子组：" + AuditDockLocalization::list({"旧甲", "旧乙"}));
    EXPECT_EQ(text("organize.proposal.truncated"), "文件数超单次上限，其余 0 个未参与本轮");
    EXPECT_EQ(text("organize.proposal.multiCard"), "1 个文件有多张卡片，未参与本轮，仍留在父组");

    // A quota refusal takes the reason's place.
    OrganizeTesting::setOrganizeQuotaRecoveryReason(o(), BuiltinQuotaRecoveryReason::Exhausted);
    settle();
    EXPECT_TRUE(shown("organize.proposal.fallback"));
    EXPECT_FALSE(shown("organize.proposal.fallbackReason"));

    // The same files over the whole space read the plain forms; a model's proposal has no fallback note.
    OrganizeTesting::setOrganizeQuotaRecoveryReason(o(), std::nullopt);
    OrganizeTesting::setOrganizeScopeTarget(o(), std::nullopt);
    // The stored error remains in the proposal, so this also shows that an error alone brings up
    // neither the note nor its reason.
    proposal.origin = OrganizeProposal::Model{};
    publish(proposal);
    EXPECT_EQ(text("organize.proposal.title"), "整理方案 · 3 组");
    EXPECT_EQ(text("organize.proposal.unsorted"), "未分组 1 个（保留在原处）");
    EXPECT_EQ(text("organize.proposal.multiCard"), "1 个文件有多张卡片，未参与本轮，保持不动");
    EXPECT_FALSE(shown("organize.proposal.fallback"));
    EXPECT_FALSE(shown("organize.proposal.fallbackReason"));
}

TEST_F(OrganizeViewsTest, AnEmptyProposalKeepsBothButtonsAndAnArchivedSpaceRefusesAccepting)
{
    openSpace();
    openDock();
    publish(OrganizeProposal{});
    EXPECT_EQ(text("organize.proposal.title"), "整理方案 · 0 组");
    // Each group has a name field whose object name starts with this prefix, so finding none means
    // that no row was built.
    EXPECT_EQ(window->findChildren<QLineEdit *>(QRegularExpression("^organize\\.proposal\\.name\\.")).size(), 0);
    EXPECT_TRUE(shown("organize.proposal.cancel"));
    EXPECT_TRUE(shown("organize.proposal.accept"));
    EXPECT_TRUE(widget("organize.proposal.accept")->isEnabled());

    // The space becomes archived while the proposal is already open, so the button has to follow
    // the change without being built again.
    coordinator->editGate().markArchived();
    settle();
    QWidget *accept = widget("organize.proposal.accept");
    EXPECT_FALSE(accept->isEnabled());
    const std::optional<QString> why = coordinator->editGate().orderChangeUnavailableReason();
    ASSERT_TRUE(why.has_value());
    // Qt treats a tooltip that looks like markup as rich text, so the reason is escaped to be
    // shown literally.
    EXPECT_EQ(accept->toolTip(), why->toHtmlEscaped());
    // Return does nothing either.
    QWidget *cancel = widget("organize.proposal.cancel");
    cancel->setFocus();
    press(cancel, Qt::Key_Return);
    // The proposal is still there, so the key respects the same refusal as the disabled button.
    EXPECT_TRUE(o().organizeProposal().has_value());
}

TEST_F(OrganizeViewsTest, HoverOrFocusRaisesTheStripsActions)
{
    openSpace();
    openDock();
    // The grouping phase is set directly without a run, so nothing moves the strip on while the
    // opacities are measured.
    OrganizeTesting::setOrganizeProgress(o(), OrganizeProgress{OrganizePhase::Organizing, 0, 1, {}});
    settle();
    EXPECT_EQ(text("organize.progress.title"), "分组中");
    EXPECT_FALSE(shown("organize.progress.count"));
    // The cast is unchecked, so the widget of this name must exist and be a QProgressBar.
    EXPECT_EQ(static_cast<QProgressBar *>(widget("organize.progress.indicator"))->value(), 0);

    auto *pause = window->findChild<OrganizeActionButton *>("organize.progress.pause");
    auto *cancel = window->findChild<OrganizeActionButton *>("organize.progress.cancel");
    ASSERT_TRUE(pause && cancel);
    EXPECT_DOUBLE_EQ(pause->opacity(), OrganizeActionButton::restingOpacity);
    // The opacity changes gradually, so this serves events until the target is reached or three
    // seconds have passed. It returns the value it ends with, and a change that never comes fails
    // in the comparison instead of blocking.
    const auto eased = [](OrganizeActionButton *button, qreal target) {
        QElapsedTimer timer;
        timer.start();
        while (!qFuzzyCompare(button->opacity(), target) && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return button->opacity();
    };

    // The enter and leave events are sent straight to the button, so the test does not depend on
    // where the real pointer is.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(pause, &enter);
    EXPECT_TRUE(pause->isRaised());
    EXPECT_DOUBLE_EQ(eased(pause, 1.0), 1.0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(pause, &leave);
    EXPECT_DOUBLE_EQ(eased(pause, 0.5), 0.5);

    window->activateWindow();
    // Focus arrives as if by the Tab key, so the action is raised for keyboard users without any
    // hovering.
    cancel->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_TRUE(cancel->hasFocus());
    EXPECT_DOUBLE_EQ(eased(cancel, 1.0), 1.0);
    // Moving the focus to the other field must lower the button again, just as leaving with the
    // pointer does.
    otherField->setFocus();
    settle();
    EXPECT_DOUBLE_EQ(eased(cancel, 0.5), 0.5);
}

} // namespace
} // namespace zelvo::test
