// Pictures of the audit views in light and dark, checked against reviewed images in golden/: the plan page with rows
// and the selected file's detail, the preflight with a collision and a file-set notice, a result with failures, a
// published error, the move dialog's three steps and the history dock with canvas and landed rows.
// ZELVO_UPDATE_GOLDEN=1 rewrites them; with ZELVO_SCREENSHOT_DIR set, every picture is also kept there.

#include "tests/app/audit/audit_views_fixture.h"

#include "app/audit/audit_dock_view.h"
#include "app/audit/history_dock_view.h"
#include "app/audit/move_files_panel.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/database/database_error.h"
#include "tests/kit/coordinator/audit_testing.h"
#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"

#include <QDir>
#include <QImage>

namespace zelvo::test {
namespace {

// Draws the audit dock, the move dialog and the history dock, and compares each picture with its
// golden image. A test writes its rows, opens the space, then runs a light and a dark round,
// building fresh views in each. State reaches a view through real audit calls or the AuditTesting
// setters, followed by refresh() where the view is already showing. check() then waits for
// background work, grabs the view and compares it. Both rounds share one coordinator, so a round
// that changes audit state puts it back before it ends.
class AuditViewsScreenshotTest : public AuditViewsFixture
{
protected:
    /// The views fill in from what workers answer (a plan's counts, a preview) and from work scheduled on the clock:
    /// a picture is taken once all of it has come in, however slowly the workers ran.
    void settleBackgroundWork()
    {
        // Draining the pools and running the events feed each other: an answer taken in by
        // settle() can start another task. The loop therefore repeats until the pools are idle
        // twice in a row with events run in between. After 50 rounds it returns without failing,
        // and the comparison that follows has the last word.
        for (int round = 0; round < 50; ++round) {
            NamedPools::drain(5000);
            clock->advance(std::chrono::milliseconds(0));
            settle();
            // A task that ended while the events ran has posted its answer: one more round takes it in.
            if (NamedPools::isIdle()) {
                clock->advance(std::chrono::milliseconds(0));
                settle();
                if (NamedPools::isIdle())
                    return;
            }
        }
    }

    /// `varying`: object names of parts whose text differs between runs (temporary paths, today's dates).
    void check(QWidget &view, const QString &name, const QStringList &varying = {})
    {
        settleBackgroundWork();
        view.repaint();
        const QImage picture = view.grab().toImage();
        const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
        // An unset variable and an empty one both read as empty here, so neither writes a copy.
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
        }
        GoldenImageCheck options;
        // The excluded rectangles are in the view's own coordinates: mapTo carries the part's top
        // left corner up to the view. A name that finds no widget excludes nothing, so that area
        // is compared like the rest.
        for (const QString &part : varying) {
            if (const QWidget *widget = view.findChild<QWidget *>(part))
                options.excluded.append(QRectF(QRect(widget->mapTo(&view, QPoint(0, 0)), widget->size())));
        }
        options.note = QStringLiteral("the temporary path and the file's dates are left out");
        // An EXPECT lets the test go on after a mismatch, so one run reports every picture that
        // differs.
        EXPECT_TRUE(matchesGoldenImage(picture,
                                       sourceFilePath(QStringLiteral("tests/app/audit/golden/") + name
                                                      + QStringLiteral(".png")),
                                       options))
            << name.toStdString();
    }
    // Builds a draft row by hand from fixed ids and paths; the fields not set here keep their
    // defaults.
    static PlanBuilder::DraftItem item(const QString &ref, const QString &from, const QString &to,
                                       std::vector<PlanBuilder::Issue> issues = {}, bool overwrite = false)
    {
        PlanBuilder::DraftItem draftItem;
        draftItem.fileRefId = ref;
        draftItem.fromPath = from;
        draftItem.toPath = to;
        draftItem.issues = std::move(issues);
        draftItem.overwrite = overwrite;
        return draftItem;
    }
};

TEST_F(AuditViewsScreenshotTest, AuditDockPages)
{
    const QString projects = group(QStringLiteral("项目"));
    const QString photos = group(QStringLiteral("照片"), projects);
    group(QStringLiteral("合同"), projects);
    QString cardId;
    file("report.pdf", projects, nullptr, &cardId);
    file("photo.jpg", photos);
    // The action is written straight to the database, so it has to come before openSpace() makes
    // the coordinator from these rows.
    execute("UPDATE groups SET action = 'keep' WHERE name = ?", {QStringLiteral("合同")});
    openSpace();
    // The detail part of the plan page needs a selected card; the id was handed out by file()
    // above.
    coordinator->selection().selectCards({cardId});
    audit().openAuditSession();

    for (const bool dark : {false, true}) {
        // The look is set before the dock is built and, being declared first, is undone only after
        // the dock is destroyed. No dock lives through a change of appearance.
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        AuditDockView dock(coordinator, viewServices);
        dock.resize(300, 760);
        dock.show();
        // The selected card is a real file in a temporary folder, so the two labels that show its
        // path and facts are kept out of the comparison.
        check(dock, QStringLiteral("audit_plan_") + look,
              {QStringLiteral("auditDock.detail.path"), QStringLiteral("auditDock.detail.facts")});

        using Issue = PlanBuilder::Issue;
        // A handwritten draft under /data gives the same text on every run. It holds one row that
        // needs a new folder, one renamed from photo.jpg to "photo 2.jpg" because of a collision,
        // and one skipped row.
        PlanBuilder::Draft draft;
        draft.items = {item("r1", "/data/项目/report.pdf", "/data/out/项目/report.pdf",
                            {Issue::of(Issue::Kind::WillCreateDirectory)}),
                       item("r2", "/data/photo.jpg", "/data/out/照片/photo 2.jpg",
                            {Issue::renamedToAvoidCollision("/data/out/照片/photo.jpg")})};
        draft.skippedItems = {item("r3", "/data/notes.txt", "/data/out/notes.txt")};
        RelationPrecheck::Notices notices;
        RelationPrecheck::FileSetNotice set;
        set.setId = QStringLiteral("set");
        set.primaryName = QStringLiteral("photo.jpg");
        set.explain = QStringLiteral("sidecar");
        set.createdBy = QStringLiteral("rule");
        set.followed = {{QStringLiteral("r4"), QStringLiteral("photo.xmp")}};
        notices.fileSets = {set};
        notices.duplicateGroupsInScope = 1;
        // The policy is keyed by file reference: r3 is the skipped row of the draft above.
        AuditTesting::setConflictPolicies(audit(), {{QStringLiteral("r3"), PlanBuilder::ConflictPolicy::Skip}});
        AuditTesting::setPreflightRelationNotices(audit(), notices);
        AuditTesting::setPreflightDraft(audit(), draft);
        dock.refresh();
        check(dock, QStringLiteral("audit_preflight_") + look);

        // The draft is taken away before the result goes in, so the next picture shows the result
        // instead of the preflight.
        AuditTesting::setPreflightDraft(audit(), std::nullopt);
        AuditTesting::setApplyResultSummary(audit(), ApplyResultSummary{2, 1, 1});
        AuditTesting::setApplyFailures(audit(), {ApplyFailure{QStringLiteral("f"), QStringLiteral("photo.jpg"),
                                                              QStringLiteral("权限不足")}});
        AuditTesting::setApplyCompletions(
            audit(), {ApplyCompletion{QStringLiteral("c"), QStringLiteral("report.pdf"), QDir::homePath() + "/a/report.pdf",
                                      QDir::homePath() + "/out/项目/report.pdf"}});
        dock.refresh();
        check(dock, QStringLiteral("audit_result_") + look);
        // The coordinator outlives the loop's round. Without these resets the dark round's first
        // picture would start from the light round's result instead of the plan page.
        AuditTesting::setApplyResultSummary(audit(), std::nullopt);
        AuditTesting::setApplyFailures(audit(), {});
        AuditTesting::setApplyCompletions(audit(), {});
        AuditTesting::setPreflightRelationNotices(audit(), std::nullopt);
        AuditTesting::setConflictPolicies(audit(), {});
        settle();
    }
}

// The error a failed build or apply published, in danger colour above the footer.
TEST_F(AuditViewsScreenshotTest, AuditDockError)
{
    const QString docs = group(QStringLiteral("文档"));
    file("a.txt", docs);
    openSpace();
    audit().openAuditSession();
    // A database another program writes: the dock shows what to do, not SQLite's words.
    constexpr int sqliteBusyCode = 5;
    // The error is wrapped as an exception pointer and goes through ReportedError::from, so the
    // picture shows the text that conversion gives. It is set once before the loop and nothing
    // clears it, so both looks show the same error.
    AuditTesting::setAuditError(
        audit(), ReportedError::from(std::make_exception_ptr(DatabaseError(sqliteBusyCode, "database is locked"))));
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        AuditDockView dock(coordinator, viewServices);
        dock.resize(300, 520);
        dock.show();
        check(dock, dark ? QStringLiteral("audit_error_dark") : QStringLiteral("audit_error_light"));
    }
}

TEST_F(AuditViewsScreenshotTest, MoveDialogSteps)
{
    const QString docs = group(QStringLiteral("文档"));
    file("a.txt", docs);
    file("b.txt", docs);
    const QString target = work.makeDir("Target");
    openSpace();
    // The move begun in the loop is a move of the selection, so the group is selected first.
    coordinator->selection().selectGroup(docs);
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        QWidget island;
        island.resize(320, 720);
        // The island owns the panel as its parent and deletes it at the end of each round.
        auto *host = new MoveFilesPanel(coordinator, viewServices, &island);
        island.show();
        settle();
        audit().beginSelectionMove();
        settle();
        // The panel makes its move view in answer to beginSelectionMove(), which is why events run
        // before this check and the pointer is used only after it.
        ASSERT_TRUE(host->moveView());
        check(*host->moveView(), QStringLiteral("move_choose_") + look);

        // This is a copy: the new folder counts only once updateSelectionMove() hands it back, and
        // that must happen before the preview is asked for.
        SelectionMove move = *audit().selectionMove();
        move.destinations.at(0).directory = target;
        audit().updateSelectionMove(move);
        audit().previewSelectionMove(PlanBuilder::FSProbe::live());
        // Both conditions are needed. The draft is dereferenced right below, and a preview that is
        // no longer loading does not by itself prove that there is one.
        settleUntil([&] { return !audit().preflightLoading() && audit().preflightDraft().has_value(); });
        // Paths differ between runs: the picture shows fixed ones.
        PlanBuilder::Draft draft = *audit().preflightDraft();
        // Only the folders are replaced and the file names stay: a.txt in the temporary Target
        // folder is shown as /data/Target/a.txt.
        for (PlanBuilder::DraftItem &draftItem : draft.items) {
            draftItem.fromPath = QStringLiteral("/data/文档/") + QFileInfo(draftItem.fromPath).fileName();
            draftItem.toPath = QStringLiteral("/data/Target/") + QFileInfo(draftItem.toPath).fileName();
        }
        AuditTesting::setPreflightDraft(audit(), draft);
        host->moveView()->refresh();
        check(*host->moveView(), QStringLiteral("move_confirm_") + look);

        AuditTesting::setPreflightDraft(audit(), std::nullopt);
        AuditTesting::setApplyResultSummary(audit(), ApplyResultSummary{1, 1, 0});
        AuditTesting::setApplyFailures(audit(), {ApplyFailure{QStringLiteral("f"), QStringLiteral("b.txt"),
                                                              QStringLiteral("目标位置已有同名文件")}});
        host->moveView()->refresh();
        check(*host->moveView(), QStringLiteral("move_result_") + look);
        AuditTesting::setApplyResultSummary(audit(), std::nullopt);
        AuditTesting::setApplyFailures(audit(), {});
        // Closing ends this round's move, so the dark round begins again at the choosing step.
        audit().closeAuditDock();
        settle();
    }
}

TEST_F(AuditViewsScreenshotTest, HistoryDock)
{
    const QString docs = group(QStringLiteral("文档"));
    file("a.txt", docs);
    openSpace();
    audit().setGroupDestination(docs, work.filePath("one"));
    // The clock moves only by hand. The first destination is set at the start, the apply follows
    // three minutes later and the second destination five minutes after the start, so the three
    // steps carry different times.
    clock->advance(std::chrono::minutes(3));
    audit().openAuditSession();
    audit().buildPreflight(PlanBuilder::FSProbe::live());
    // The preflight is built in the background, and applying has to wait until it has finished
    // loading.
    settleUntil([&] { return !audit().preflightLoading(); });
    QCoro::waitFor(audit().applyPreflight());
    audit().closeAuditDock();
    clock->advance(std::chrono::minutes(2));
    audit().setGroupDestination(docs, work.filePath("two"));
    settle();
    // The steps are recorded once, before the loop. The rounds only look at them, so nothing is
    // reset in between.
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        HistoryDockView dock(coordinator);
        dock.resize(300, 520);
        dock.show();
        check(dock, QStringLiteral("history_") + look);
    }
}

} // namespace
} // namespace zelvo::test
