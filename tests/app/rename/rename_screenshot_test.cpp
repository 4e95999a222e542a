// Pictures of the inspector's rename pages in light and dark, checked against reviewed images in golden/: the name
// field of one card, the template over three cards of ten, a proposal with every note, the skipped and failed
// counts and a shut gate, the model's progress (its spinner left out: it turns) and an error.
// ZELVO_UPDATE_GOLDEN=1 rewrites them; with ZELVO_SCREENSHOT_DIR set, every picture is also kept there.

#include "app/details/details_panel.h"
#include "app/rename/rename_panel_views.h"
#include "app/rename/rename_proposal_view.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/session_coordinator_types.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/renaming_testing.h"
#include "tests/support/golden_image.h"
#include "tests/support/pool_drain.h"
#include "tests/support/source_folder.h"

#include <QDir>
#include <QImage>

namespace zelvo::test {
namespace {

class RenameScreenshotTest : public CoordinatorFixture
{
protected:
    void TearDown() override
    {
        coordinator.reset();
        processEvents();
        CoordinatorFixture::TearDown();
    }

    void check(QWidget &view, const QString &name, const GoldenImageCheck &options = {})
    {
        // The panel fits its island on later turns, and the previews are read on workers: wait until its size
        // holds still with nothing left on the pools.
        QSize last;
        for (int stable = 0, round = 0; stable < 3 && round < 200; ++round) {
            drainPoolsServingEvents();
            processEvents();
            stable = view.size() == last ? stable + 1 : 0;
            last = view.size();
        }
        view.repaint();
        const QImage picture = view.grab().toImage();
        const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
        }
        EXPECT_TRUE(matchesGoldenImage(
            picture, sourceFilePath(QStringLiteral("tests/app/rename/golden/") + name + QStringLiteral(".png")), options))
            << name.toStdString();
    }

    /// Shows each state in a panel of its own, light and dark.
    void eachLook(const std::function<void(QWidget &panel, const QString &look)> &shoot)
    {
        InspectorServices services;
        services.clock = clock;
        installRenameInspectorViews(services);
        for (const bool dark : {false, true}) {
            const ScopedAppearance appearance(dark);
            auto island = std::make_unique<QWidget>();
            island->resize(292, 900);
            auto *panel = new InspectorPanel(coordinator, services, island.get());
            island->show();
            processEvents();
            shoot(*panel, dark ? QStringLiteral("dark") : QStringLiteral("light"));
        }
    }

    Renaming &renaming() { return coordinator->renaming(); }

    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(RenameScreenshotTest, TheNameFieldAndTheTemplate)
{
    const QString card = addCard(addRef("/w/Quarterly report (final) 2024-03.pdf"));
    QSet<QString> chosen;
    for (int i = 0; i < 10; ++i) {
        const QString id = addCard(addRef(QStringLiteral("/w/IMG_20%1.jpg").arg(41 + i), "ok", "image"));
        if (i < 3)
            chosen.insert(id);
    }
    coordinator = open();
    processEvents();
    eachLook([&](QWidget &panel, const QString &look) {
        RenamingTesting::setRenameInput(renaming(), RenameInput::manual(card));
        check(panel, "rename_manual_" + look);
        RenamingTesting::setRenameInput(renaming(), std::nullopt);
        processEvents();
        RenamingTesting::setRenameInput(renaming(), RenameInput::byTemplate(chosen));
        check(panel, "rename_template_" + look);
        RenamingTesting::setRenameInput(renaming(), std::nullopt);
        processEvents();
    });
}

TEST_F(RenameScreenshotTest, TheModelsProgressAndAnError)
{
    addCard(addRef("/w/a.txt"));
    coordinator = open();
    processEvents();
    eachLook([&](QWidget &panel, const QString &look) {
        RenamingTesting::setRenameProgress(renaming(), true);
        processEvents();
        GoldenImageCheck turning;
        if (QWidget *spinner = panel.findChild<QWidget *>("inspector.renameProgress.spinner"))
            turning.excluded.append(QRectF(QRect(spinner->mapTo(&panel, QPoint(0, 0)), spinner->size())));
        turning.note = QStringLiteral("the spinner turns");
        check(panel, "rename_progress_" + look, turning);
        RenamingTesting::setRenameProgress(renaming(), false);
        RenamingTesting::setRenameError(renaming(), QStringLiteral("“a.txt” 已被移到回收站，无法重命名"));
        check(panel, "rename_error_" + look);
        RenamingTesting::setRenameError(renaming(), std::nullopt);
        processEvents();
    });
}

TEST_F(RenameScreenshotTest, AProposalWithEveryNote)
{
    coordinator = open();
    processEvents();
    RenameProposalViewState state;
    state.proposal = RenameProposal{
        {{"r1", "IMG_2041.jpg", "海边日落.jpg"},
         {"r2", "scan 0042.pdf", "发票.pdf"},
         {"r3", "a very long original file name that does not fit.txt", "notes.txt"},
         {"r4", "todo.txt", "待办/清单.txt"}},
        {{"r5", SkippedReason::MissingPlaceholder}, {"r6", SkippedReason::NotSuggested}}};
    state.resolved = {{"r1", RenameResolver::WillLand{"海边日落.jpg", false}},
                      {"r2", RenameResolver::WillLand{"发票 2.pdf", true}},
                      {"r3", RenameResolver::Skipped{}},
                      {"r4", RenameResolver::WillLand{"待办_清单.txt", false}}};
    state.applyFailedCount = 1;
    for (const bool dark : {false, true}) {
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        RenameProposalView view{RenameViewActions{}};
        view.setAutoFillBackground(true);
        view.setState(state);
        view.resize(292, view.sizeHint().height());
        view.show();
        check(view, "rename_proposal_" + look);
        // The space starts placing new files: "全部应用" waits.
        RenameProposalViewState shut = state;
        shut.gate = ActionAvailability::unavailable(QStringLiteral("正在放入新文件"));
        view.setState(shut);
        check(view, "rename_proposal_shut_" + look);
    }
}

} // namespace
} // namespace zelvo::test
