// A smart organize run on a space's rows without a model: the checks before it starts, the files it sends, the
// proposal it leaves for review (grouped by file type), and pausing, resuming and cancelling it.

#include "editing_fixture.h"
#include "organize_testing.h"

#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/session_coordinator_organize.h"

#include "tests/support/pool_drain.h"

namespace zelvo::test {
namespace {

// Runs go through the real start, pause and cancel calls. With no provider configured the outcome
// is the grouping by file type, so the results are predictable.
class OrganizeRunTest : public EditingFixture
{
protected:
    Organize &o() { return organize(c()); }
    // The kind comes from the ending: .pdf is stored as "doc", anything else as "image", which
    // gives the runs two types to separate.
    QString typed(const QString &path, const std::optional<QString> &groupId = {}, double x = 0, double y = 0)
    {
        return addCard(addRef(path, "ok", path.endsWith(".pdf") ? "doc" : "image"), groupId, x, y);
    }
    // The returned text is either the notice of a run under way or the reason for a refusal, so a
    // test must compare it to know which happened.
    std::optional<QString> start(const std::optional<QString> &groupId = {},
                                 const std::optional<QSet<QString>> &cardIds = {})
    {
        return o().startSmartOrganize({}, groupId, std::nullopt, cardIds);
    }
    /// Serves events until the run's task has ended (a bounded wait: a run without a model never waits long).
    void settle()
    {
        // Taken before any event is served, so the loop waits for the run that was current at the
        // call.
        const QFuture<void> finished = FlowSlot::finishedOf(o().smartOrganizeTask());
        // Each pass gives event handling up to 5 ms, so 5000 passes put about 25 s on it before
        // the check below fails.
        for (int i = 0; i < 5000 && !finished.isFinished(); ++i) {
            drainPoolsServingEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(finished.isFinished());
        drainPoolsServingEvents();
        QCoreApplication::processEvents();
    }
};

TEST_F(OrganizeRunTest, AWholeSpaceRunWithoutAModelProposesGroupsByTypeAndChangesNothingUntilAccepted)
{
    const QString a = typed("/f/a.png", {}, 0, 0), b = typed("/f/b.png", {}, 200, 0);
    const QString d = typed("/f/d.pdf", {}, 400, 0), e = typed("/f/e.pdf", {}, 600, 0);
    const Rows before = settledRows();

    EXPECT_EQ(start(), "正在整理，方案就绪后到审阅栏查看");
    ASSERT_TRUE(o().organizeProgress());
    // Starting sets the state and returns: at this point 0 of the 4 files are done, and the
    // proposal comes only once settle() has served events.
    EXPECT_EQ(*o().organizeProgress(), (OrganizeProgress{OrganizePhase::Understanding, 0, 4, {}}));
    EXPECT_TRUE(c().audit().isAuditDocked());
    settle();

    ASSERT_TRUE(o().organizeProposal());
    EXPECT_EQ(o().organizeProgress(), std::nullopt);
    // The run still ends in a proposal when no provider is set up, and names that as the reason
    // for the fallback.
    EXPECT_EQ(o().organizeProposal()->fallbackReason(), OrganizeProposal::FallbackReason::ProviderNotConfigured);
    EXPECT_FALSE(o().organizeProposal()->groups.isEmpty());
    EXPECT_EQ(rows(), before) << "a proposal changes nothing on the canvas";

    o().acceptProposal();
    waitForBackgroundEdit();
    // Prints the command message on failure, since a refused accept explains itself there.
    ASSERT_TRUE(cardRow(a)->groupId && cardRow(d)->groupId) << c().lastCommandMessage().value_or("-").toStdString();
    EXPECT_EQ(cardRow(a)->groupId, cardRow(b)->groupId);
    EXPECT_EQ(cardRow(d)->groupId, cardRow(e)->groupId);
    EXPECT_NE(cardRow(a)->groupId, cardRow(d)->groupId);
    EXPECT_EQ(labels().size(), 1);
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(OrganizeRunTest, AStartIsRefusedWithTheReasonAndLeavesTheStateAlone)
{
    const QString top = namedGroup("Top", {}, QRectF(0, 0, 600, 600));
    const QString child = namedGroup("Child", top, QRectF(10, 50, 300, 300));
    const QString empty = namedGroup("Empty", {}, QRectF(0, 800, 300, 300));
    typed("/f/a.png", child, 20, 100);
    settledRows();
    // An empty card set is not the same as no set: it is a scope with no card in it, refused even
    // though child is passed as the group too. That order of checks is why the second case expects
    // the text about cards.
    const struct
    {
        const char *name;
        std::optional<QString> group;
        std::optional<QSet<QString>> cards;
        QString expected;
    } cases[] = {
        {"no chosen card on the canvas", std::nullopt, QSet<QString>{"NOPE"}, "选中的卡片不在画布上，没有可分组的文件"},
        {"cards win over the group", child, QSet<QString>{}, "选中的卡片不在画布上，没有可分组的文件"},
        {"an unknown group", QString("NOPE"), std::nullopt, "找不到要拆分的组（可能已被删除）"},
        {"a child group", child, std::nullopt, "子组不能再拆分，先把它移出来"},
        {"an empty group", empty, std::nullopt, "组还是空的，无法拆分"},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(start(testCase.group, testCase.cards), testCase.expected);
        EXPECT_EQ(c().lastCommandMessage(), testCase.expected);
        EXPECT_EQ(o().organizeScopeTarget(), std::nullopt);
        EXPECT_FALSE(o().smartOrganizeRunning());
        // Still 0 after each refusal: a refused start does not count as a run.
        EXPECT_EQ(o().organizeGeneration(), 0);
    }

    // Even a proposal without groups blocks a start. It is removed again so that the last check
    // meets only the progress, which blocks by itself with no task behind it.
    OrganizeTesting::setOrganizeProposal(o(), OrganizeProposal{});
    EXPECT_EQ(start(), "已有整理方案在审阅栏待确认，先应用或取消它");
    OrganizeTesting::setOrganizeProposal(o(), std::nullopt);
    OrganizeTesting::setOrganizeProgress(o(), OrganizeProgress{});
    EXPECT_EQ(start(), "整理正在进行中");
}

TEST_F(OrganizeRunTest, FilesWithSeveralCardsInTheScopeAreLeftOut)
{
    const QString ref0 = addRef("/f/twice.png", "ok", "image");
    const QString t1 = addCard(ref0, {}, 0, 0), t2 = addCard(ref0, {}, 200, 0);
    const QString single = typed("/f/one.png", {}, 400, 0);
    settledRows();

    // Both cards of the one file are in scope, so the file is left out and none remains; the state
    // stays as if nothing had started.
    start(std::nullopt, QSet<QString>{t1, t2});
    EXPECT_EQ(c().canvasUndoHint(), "范围内的文件都有多张卡片，没有整理。请先选中要整理的卡片。");
    EXPECT_TRUE(o().organizeMultiReferenceSkippedRefIds().isEmpty());
    EXPECT_EQ(o().organizeScopeTarget(), std::nullopt);
    EXPECT_EQ(o().organizeProgress(), std::nullopt);
    settle();

    // One of its cards among the chosen ones: the file takes part.
    EXPECT_EQ(start(std::nullopt, QSet<QString>{t1, single}), "正在给选中的 2 张卡片分组，方案就绪后到审阅栏查看");
    settle();
    ASSERT_TRUE(o().organizeProposal());
    // A pending proposal would refuse the next start.
    o().cancelProposal();

    EXPECT_EQ(start(), "正在整理，方案就绪后到审阅栏查看");
    EXPECT_EQ(o().organizeMultiReferenceSkippedRefIds(), QSet<QString>{ref0});
    // The whole space holds both cards of twice.png, so that file is skipped and only one.png
    // counts.
    EXPECT_EQ(o().organizeProgress()->total, 1);
    settle();
}

TEST_F(OrganizeRunTest, APausedRunKeepsItsPlaceAndGoesOnAndACancelledOneLeavesNothing)
{
    typed("/f/a.png"), typed("/f/b.pdf", {}, 300, 0);
    settledRows();

    start();
    const OrganizeProgress started = *o().organizeProgress();
    // Paused before events are served, so the run has made no headway and the progress must equal
    // the snapshot.
    o().pauseOrganize();
    EXPECT_TRUE(o().organizePaused());
    EXPECT_FALSE(o().smartOrganizeRunning());
    EXPECT_EQ(o().organizeProgress(), started);
    EXPECT_EQ(start(), "整理正在进行中");
    QCoreApplication::processEvents();
    EXPECT_EQ(o().organizeProposal(), std::nullopt) << "a paused run proposes nothing";

    o().resumeOrganize();
    EXPECT_FALSE(o().organizePaused());
    settle();
    ASSERT_TRUE(o().organizeProposal());
    o().cancelProposal();

    start();
    // Progress and scope are cleared within the call; the event passes after it give a late result
    // the chance to arrive, and none may.
    o().cancelOrganize();
    EXPECT_EQ(o().organizeProgress(), std::nullopt);
    EXPECT_EQ(o().organizeScopeTarget(), std::nullopt);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(o().organizeProposal(), std::nullopt);
}

TEST_F(OrganizeRunTest, AQuotaTopUpStaysWhateverTheRelaySaysAfterAndALateReportIsIgnored)
{
    typed("/f/a.png");
    settledRows();
    start();
    settle();
    o().cancelProposal();
    OrganizeTesting::setOrganizeQuotaRecoveryReason(o(), BuiltinQuotaRecoveryReason::TopupRequired);
    // No run is left to pause or cancel here, and neither call may wipe the planted reason; the
    // next start does.
    o().pauseOrganize();
    o().cancelOrganize();
    EXPECT_EQ(o().organizeQuotaRecoveryReason(), BuiltinQuotaRecoveryReason::TopupRequired);
    start();
    EXPECT_EQ(o().organizeQuotaRecoveryReason(), std::nullopt) << "a fresh run forgets it";
    settle();
}

TEST_F(OrganizeRunTest, AnUnreadableLanguageAnchorEndsTheRunAndSaysSo)
{
    typed("/f/a.png");
    settledRows();
    // Changed before the start, so the run meets it. The run ends by itself and has to leave
    // neither progress nor scope behind.
    execute("UPDATE app_meta SET value = 'xx' WHERE key = 'language_anchor'");

    start();
    settle();

    EXPECT_EQ(o().organizeProposal(), std::nullopt);
    EXPECT_EQ(o().organizeProgress(), std::nullopt);
    EXPECT_EQ(o().organizeScopeTarget(), std::nullopt);
    EXPECT_EQ(c().lastCommandMessage(), "空间数据暂时无法写入，命令已取消，请稍后重试");
    EXPECT_EQ(c().canvasUndoHint(), "空间数据暂时无法写入，命令已取消，请稍后重试");
}

} // namespace
} // namespace zelvo::test
