// Pictures of the inspector's organize pages in light and dark, checked against reviewed images in golden/: the
// overview of a space with nested groups, destinations and ungrouped cards, and the review with new files in two
// folders, a scan note, placement suggestions and the unmatched note. ZELVO_UPDATE_GOLDEN=1 rewrites them; with
// ZELVO_SCREENSHOT_DIR set, every picture is also kept there.

#include "app/details/details_panel.h"
#include "app/organize/organize_panel_views.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/watch_and_ingest_testing.h"
#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"

#include <QDir>
#include <QImage>

namespace zelvo::test {
namespace {

class OrganizeScreenshotTest : public CoordinatorFixture
{
protected:
    // The coordinator is released first and the events are then processed, so that work queued by
    // its end runs before the base fixture takes down what it stands on.
    void TearDown() override
    {
        coordinator.reset();
        processEvents();
        CoordinatorFixture::TearDown();
    }

    void check(QWidget &view, const QString &name)
    {
        // The panel fits its island on later turns: wait until its size holds still.
        QSize last;
        // Three rounds in a row with an unchanged size count as settled, and any change starts the
        // count again. The first round can't match, because a default QSize is -1 by -1. After 200
        // rounds the loop gives up and the picture is taken as it is.
        for (int stable = 0, round = 0; stable < 3 && round < 200; ++round) {
            processEvents();
            stable = view.size() == last ? stable + 1 : 0;
            last = view.size();
        }
        view.repaint();
        const QImage picture = view.grab().toImage();
        const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR");
        // The picture is saved before it is compared, so it is also there when the comparison
        // fails.
        if (!dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            picture.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
        }
        // A mismatch is recorded without ending the test, so the remaining pictures are still
        // taken and checked.
        EXPECT_TRUE(matchesGoldenImage(
            picture, sourceFilePath(QStringLiteral("tests/app/organize/golden/") + name + QStringLiteral(".png"))))
            << name.toStdString();
    }

    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(OrganizeScreenshotTest, TheOverviewAndTheReview)
{
    const QString work = group("Work");
    const QString drafts = group("Drafts", work);
    const QString photos = group("Photos 2024");
    const QString reports = group("Quarterly reports");
    // Destinations and the action are written straight into the database, and this has to happen
    // before open() so that the coordinator loads them with the rest.
    execute("UPDATE groups SET suggested_dest = ? WHERE id = ?", {QString("/data/archive/Work"), work});
    execute("UPDATE groups SET suggested_dest = ? WHERE id = ?", {QString("/home/me/Pictures/Holidays"), photos});
    execute("UPDATE groups SET action = 'keep' WHERE id = ?", {reports});
    // Work gets three cards of its own and one more through Drafts, so its overview total is 4.
    // Photos 2024 has 4 as well, the reports group has 1, and the two cards added without a group
    // below stay ungrouped.
    for (int i = 0; i < 3; ++i)
        addCard(addRef(QStringLiteral("/w/work%1.txt").arg(i)), work);
    addCard(addRef("/w/draft.txt"), drafts);
    for (int i = 0; i < 4; ++i)
        addCard(addRef(QStringLiteral("/w/photo%1.jpg").arg(i), "ok", "image"), photos);
    const QString report = addCard(addRef("/w/q1.pdf"), reports);
    const QString looseA = addCard(addRef("/Users/me/Desktop/invoice march.pdf"));
    const QString looseB = addCard(addRef("/Users/me/Desktop/IMG_2041.png", "ok", "image"));
    Q_UNUSED(report);
    coordinator = open();
    processEvents();
    InspectorServices services;
    services.clock = clock;
    installOrganizeInspectorViews(services);

    for (const bool dark : {false, true}) {
        // The appearance is set before any widget is built and lasts for the whole pass. The
        // island is declared after it and is therefore destroyed first, together with the panel it
        // owns.
        const ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        auto island = std::make_unique<QWidget>();
        island->resize(292, 900);
        auto *panel = new InspectorPanel(coordinator, services, island.get());
        island->show();
        processEvents();
        check(*panel, "overview_" + look);

        // The review's data is put in only after the overview has been pictured, so the overview
        // shows nothing pending.
        WatchAndIngestTesting::setPendingNewFilePaths(
            coordinator->watching(),
            {"/Users/me/Inbox/scan 0042.pdf", "/Users/me/Inbox/Budget.xlsx", "/Users/me/Inbox/notes/todo.txt"});
        WatchAndIngestTesting::setNewFileScanTruncated(coordinator->watching(), true);
        // The suggestion refers to a loose card and uses that card's id as its own. Its target is
        // an existing group, given by id, with the name to be shown set separately.
        AggregationSuggestion toPhotos;
        toPhotos.id = looseB;
        toPhotos.cardId = looseB;
        toPhotos.filePath = "/Users/me/Desktop/IMG_2041.png";
        toPhotos.displayName = "IMG_2041.png";
        toPhotos.placement = AggregationSuggestion::ExistingGroup{photos};
        toPhotos.targetGroupName = "Photos 2024";
        // The copy saves repeating the type's other fields. Each field set on the first suggestion
        // is overwritten here, since a forgotten one would describe the wrong file.
        AggregationSuggestion toWork = toPhotos;
        toWork.id = looseA;
        toWork.cardId = looseA;
        toWork.filePath = "/Users/me/Desktop/invoice march.pdf";
        toWork.displayName = "invoice march.pdf";
        toWork.placement = AggregationSuggestion::ExistingGroup{work};
        toWork.targetGroupName = "Work";
        relocationSuggestions(*coordinator).ingestSuggestions({toPhotos, toWork});
        panel->setScene(InspectorScene::Review);
        panel->refresh();
        processEvents();
        check(*panel, "review_" + look);

        // Both passes share one coordinator. Without this clearing, the dark overview would be
        // taken with the light pass's new files, scan note and suggestions still present.
        relocationSuggestions(*coordinator).ignoreAllSuggestions();
        WatchAndIngestTesting::setPendingNewFilePaths(coordinator->watching(), {});
        WatchAndIngestTesting::setNewFileScanTruncated(coordinator->watching(), false);
        panel->setScene(InspectorScene::Organize);
        processEvents();
    }
}

} // namespace
} // namespace zelvo::test
