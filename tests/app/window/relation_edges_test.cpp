// The edges between related files as the window draws them: a real coordinator on a temporary database whose
// relation pass reads real files, the real canvas view with its controller, wired as the host wires them, and what
// the view paints in the gap between two cards.

#include "app/window/session_canvas_delegate.h"
#include "kit/base/named_pools.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/association_edge_layer.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/selection/selection.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QWidget>

namespace zelvo {
namespace {

class RelationEdgesTest : public test::CoordinatorFixture
{
protected:
    /// Two files of the same bytes and one of other bytes, each with a card in a row: the duplicates at x 40 and
    /// 440, the other file at 840.
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        const QString first = work.writeFile("a.txt", "the same bytes in both files\n");
        const QString second = work.writeFile("copy of a.txt", "the same bytes in both files\n");
        const QString other = work.writeFile("other.txt", "something else entirely, longer\n");
        FileRefStore store(queue, sessionId);
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        const auto refs = store.reuseOrCreateRefs(QStringList{first, second, other},
                                                  FileRefStore::ImportScope::FilesAndDirectories);
        refA = refs.at(0).id;
        refB = refs.at(1).id;
        refC = refs.at(2).id;
        cardA = addCard(refA, {}, 40, 100);
        cardB = addCard(refB, {}, 440, 100);
        cardC = addCard(refC, {}, 840, 100);
    }

    /// The host's order: the view sized, its controller made, then the coordinator attached to the view's port.
    std::shared_ptr<SessionCoordinator> attach()
    {
        view.resize(1200, 500);
        controller = std::make_unique<CanvasController>(view);
        auto coordinator = open();
        view.delegate = SessionCanvasDelegate::forCoordinator(*coordinator);
        coordinator->attach(view.port());
        view.setViewport(1.0, QPointF(0, 0));
        return coordinator;
    }

    /// Runs the space's relation pass over the real files and waits until the view holds what it found.
    void scan(SessionCoordinator &coordinator)
    {
        const qint64 before = coordinator.related().relationScanGeneration();
        coordinator.related().scheduleRelationScan();
        ASSERT_TRUE(waitFor([&] {
            return coordinator.related().relationScanGeneration() > before
                && !coordinator.related().relationScanFlow().task();
        }));
    }

    template <typename Predicate>
    static bool waitFor(Predicate done)
    {
        QDeadlineTimer deadline(10000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }

    /// Whether the view paints a line in the gap between the cards at x 40 and 440 (cards are 160 wide, so x 260
    /// to 380 lies between them): the background and its dot grid are light, an edge's stroke is not.
    bool paintsBetweenTheDuplicates()
    {
        QCoreApplication::processEvents();
        const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int dark = 0;
        for (int x = 260; x < 380; ++x) {
            for (int y = 60; y < 400; ++y)
                dark += qGray(image.pixel(x, y)) < 170 ? 1 : 0;
        }
        return dark >= 8;
    }

    test::TempDir work;
    QString refA, refB, refC, cardA, cardB, cardC;
    std::shared_ptr<ManualMediaClock> mediaClock = std::make_shared<ManualMediaClock>();
    AnimationDriver driver{mediaClock};
    QWidget window;
    CanvasView view{std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes,
                                                 std::make_shared<test::FakeThumbnailGenerator>()),
                    &driver, &window};
    std::unique_ptr<CanvasController> controller;
};

TEST_F(RelationEdgesTest, ASelectedDuplicateFoundAfterOpeningDrawsItsEdge)
{
    const auto coordinator = attach();
    scan(*coordinator);
    ASSERT_EQ(coordinator->publisher().snapshot().relationGroups.size(), 1) << "the pass found the two copies";
    EXPECT_FALSE(paintsBetweenTheDuplicates()) << "nothing in focus: no edge";

    view.port()->setSelection({cardA}, false);
    const QString group = coordinator->publisher().snapshot().relationGroups.first().group.id;
    ASSERT_TRUE(controller->edges().assertedClusterBuilds().contains(group));
    EXPECT_TRUE(controller->edges().assertedClusterBuilds().value(group).visible);
    EXPECT_TRUE(waitFor([&] { return paintsBetweenTheDuplicates(); })) << "the dashed edge joins the two copies";

    // The card of the other file has no relation: selecting it shows no edge.
    view.port()->setSelection({cardC}, false);
    EXPECT_FALSE(controller->edges().assertedClusterBuilds().value(group).visible);
    EXPECT_FALSE(paintsBetweenTheDuplicates());

    // The related-files panel previews the group: its edge shows with nothing of it selected.
    view.port()->setSelection({}, false);
    view.port()->setRelatedFilesPreview({}, {group});
    EXPECT_TRUE(controller->edges().assertedClusterBuilds().value(group).visible);
    EXPECT_TRUE(waitFor([&] { return paintsBetweenTheDuplicates(); }));
}

TEST_F(RelationEdgesTest, ADuplicateKnownWhenTheSpaceOpensDrawsItsEdgeForTheSelectedCopy)
{
    {
        // An earlier opening of the space found them.
        const auto first = open();
        scan(*first);
    }
    NamedPools::drain();
    QCoreApplication::processEvents();
    const auto coordinator = attach();
    ASSERT_EQ(coordinator->publisher().snapshot().relationGroups.size(), 1);
    view.port()->setSelection({cardB}, false);
    EXPECT_TRUE(waitFor([&] { return paintsBetweenTheDuplicates(); }));
}

TEST_F(RelationEdgesTest, ShowingAllAssociationsDrawsEveryLinkWithoutASelection)
{
    const QString link = addAssociation(refA, refB);
    const auto coordinator = attach();
    ASSERT_NE(controller->edges().edgeLayer(link), nullptr);
    EXPECT_FALSE(paintsBetweenTheDuplicates());

    coordinator->selection().toggleShowAllAssociations();
    EXPECT_FALSE(controller->edges().edgeLayer(link)->isHidden());
    EXPECT_TRUE(paintsBetweenTheDuplicates()) << "the link's line runs between its two cards";

    coordinator->selection().toggleShowAllAssociations();
    EXPECT_FALSE(paintsBetweenTheDuplicates());
}

} // namespace
} // namespace zelvo
