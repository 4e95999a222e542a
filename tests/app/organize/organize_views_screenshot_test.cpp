// Pictures of the organize views in the audit dock, light and dark, checked against reviewed images in golden/: the
// strip while files are understood, while grouping and paused, and a split's proposal that fell back after a failed
// call, with nested rows and every note. ZELVO_UPDATE_GOLDEN=1 rewrites them; with ZELVO_SCREENSHOT_DIR set, every
// picture is also kept there.

#include "app/organize/organize_views.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "tests/app/audit/audit_views_fixture.h"
#include "tests/kit/coordinator/organize_testing.h"
#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"

#include <QDir>
#include <QImage>

namespace zelvo::test {
namespace {

class OrganizeViewsScreenshotTest : public AuditViewsFixture
{
protected:
    // The comparison is the last step, so the picture is already stored when it fails, and a
    // mismatch does not stop the pictures that follow.
    void check(QWidget &view, const QString &name)
    {
        // Pending updates have to reach the dock before it is drawn, or the picture would show the
        // state before the last change.
        settle();
        view.repaint();
        const QImage picture = view.grab().toImage();
        const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
        }
        EXPECT_TRUE(matchesGoldenImage(
            picture, sourceFilePath(QStringLiteral("tests/app/organize/golden/") + name + QStringLiteral(".png"))))
            << name.toStdString();
    }
    // This dereferences the coordinator, so a test may call it only after openSpace().
    Organize &o() { return organize(*coordinator); }
};

// No run is started. The progress and the paused flag are set directly, so the pictures do not
// depend on timing or on a model.
TEST_F(OrganizeViewsScreenshotTest, TheStripUnderstandingGroupingAndPaused)
{
    openSpace();
    installOrganizeViews(viewServices);
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        AuditDockView dock(coordinator, viewServices);
        dock.resize(300, 240);
        dock.show();
        OrganizeTesting::setOrganizePaused(o(), false);
        OrganizeTesting::setOrganizeProgress(o(), OrganizeProgress{OrganizePhase::Understanding, 12, 40, {}});
        check(dock, QStringLiteral("organize_understanding_") + look);
        OrganizeTesting::setOrganizeProgress(o(), OrganizeProgress{OrganizePhase::Organizing, 0, 1, {}});
        check(dock, QStringLiteral("organize_grouping_") + look);
        // The paused picture returns to the understanding phase first, because only that phase
        // shows a count, here 12/40.
        OrganizeTesting::setOrganizeProgress(o(), OrganizeProgress{OrganizePhase::Understanding, 12, 40, {}});
        OrganizeTesting::setOrganizePaused(o(), true);
        check(dock, QStringLiteral("organize_paused_") + look);
        // Progress and pause live in the coordinator, which outlasts this pass's dock. They are
        // cleared so that the next look starts without a run.
        OrganizeTesting::setOrganizeProgress(o(), std::nullopt);
        OrganizeTesting::setOrganizePaused(o(), false);
        settle();
    }
}

TEST_F(OrganizeViewsScreenshotTest, AProposalWithItsFallbackReasonNestedRowsAndEveryNote)
{
    const QString parent = group(QStringLiteral("旅行"));
    // These two subgroups already exist under the group being split, which gives the dissolve note
    // something to name.
    group(QStringLiteral("旧照片"), parent);
    group(QStringLiteral("旧票据"), parent);
    QString refA, refB, refC, refD;
    file("a.jpg", parent, &refA);
    file("b.jpg", parent, &refB);
    file("c.pdf", parent, &refC);
    file("d.txt", parent, &refD);
    openSpace();
    installOrganizeViews(viewServices);
    // The scope, the truncated count and the skipped files are state of the coordinator and not
    // part of the proposal, so each is set on its own.
    OrganizeTesting::setOrganizeScopeTarget(o(), OrganizeScopeTarget{SubdivideTarget{parent, "旅行", std::nullopt}});
    OrganizeTesting::setOrganizeTruncatedCount(o(), 12);
    OrganizeTesting::setOrganizeMultiReferenceSkippedRefIds(o(), {refD});
    OrganizeProposal proposal;
    // The rows go three levels deep. Files repeated in nested groups count once: p has refA and
    // gets refB from p1, so it shows 2, and p1 also shows 2 because p2 only repeats refB. The
    // empty name and the very long one test the field's two extremes in a narrow dock.
    proposal.groups = {{"p", "照片", {refA}, std::nullopt, std::nullopt},
                       {"p1", "海边", {refA, refB}, QString("p"), std::nullopt},
                       {"p2", "", {refB}, QString("p1"), std::nullopt},
                       {"q", "票据与行程单，以及其他很长的名字", {refC}, std::nullopt, std::nullopt}};
    proposal.unsorted = {refD};
    proposal.origin = OrganizeProposal::RuleFallback{OrganizeProposal::FallbackReason::ModelCallFailed};
    // The text is far longer than a dock 300 wide can show on one line, so the picture records how
    // the reason is fitted in.
    proposal.fallbackError = ModelProviderError::network(
        QStringLiteral("connection refused while reaching the model service at its configured address; the request "
                       "was retried twice and then given up, so the grouping by file type stands in"));
    OrganizeTesting::setOrganizeProposal(o(), proposal);

    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The first proposal's hint shows in both looks.
        viewServices.onboarding->setProposalHintSeen(false);
        // The proposal was set before this dock exists, so the dock has to take it from the
        // coordinator's present state and can't wait for a change to be announced.
        AuditDockView dock(coordinator, viewServices);
        dock.resize(300, 760);
        dock.show();
        check(dock, QStringLiteral("organize_proposal_") + look);
    }
}

} // namespace
} // namespace zelvo::test
