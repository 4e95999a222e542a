#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/view_link_testing.h"

#include "kit/coordinator/core/canvas_preparation.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"

#include <QSignalSpy>

namespace zelvo::test {
namespace {

using Field = ViewLink::Field;

/// A lot whose layers nobody ever builds or releases: the tests only move entries in and out.
class InertLayerService final : public CanvasLayerService
{
public:
    PreparedCardLayers prepareNewCardLayers(const CanvasSnapshot &, const std::optional<QRectF> &) override
    {
        return {};
    }
    void forgetThumbnail(CardLayer &) override {}
    void releasePreparedLayers(PreparedCardLayers) override {}
};

class ViewLinkTest : public CoordinatorFixture
{
};

// The link's observed fields notify on its own signal once per change, not for an equal write; the coordinator
// folds them into its coalesced `changed`.
TEST_F(ViewLinkTest, ObservedFieldsNotifyOnlyOnChange)
{
    const auto coordinator = open();
    ViewLink &link = coordinator->viewLink();
    QSignalSpy spy(&link, &ViewLink::fieldChanged);
    ViewLinkTesting::setCanvasScale(link, 1.0);
    EXPECT_EQ(spy.count(), 0);
    ViewLinkTesting::setCanvasScale(link, 1.5);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Field>(), Field::canvasScale);
    spy.clear();
    ViewLinkTesting::setCanvasScale(link, 1.5);
    EXPECT_EQ(spy.count(), 0);
    ViewLinkTesting::setPreparedAttachmentLayers(link, {{"A", nullptr}});
    EXPECT_EQ(spy.count(), 0);

    EXPECT_TRUE(ViewLink::isObserved(Field::canvasView));
    EXPECT_FALSE(ViewLink::isObserved(Field::preparedAttachmentLayers));
    EXPECT_EQ(ViewLink::fieldName(Field::viewportSaveTask), "viewportSaveTask");
}

// A space's parked layers come back only when it holds no prepared ones; the answer says whether they brought any.
TEST_F(ViewLinkTest, ParkedLayersAreAdoptedOnlyWithoutPreparedOnes)
{
    struct Case
    {
        const char *name;
        QStringList prepared;
        std::optional<QStringList> parked;
        bool adopted;
        QStringList layersAfter;
        bool entryLeft;
    };
    const std::vector<Case> cases = {
        {"nothing parked", {}, std::nullopt, false, {}, false},
        {"parked layers come back", {}, QStringList{"B"}, true, {"B"}, false},
        {"prepared layers win and the entry stays", {"A"}, QStringList{"B"}, false, {"A"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto coordinator = open();
        CanvasPreparationLot lot(2, std::make_shared<InertLayerService>());
        ViewLink &link = coordinator->viewLink();
        PreparedCardLayers prepared;
        for (const QString &id : c.prepared)
            prepared.insert(id, nullptr);
        link.adoptPreparedLayers(prepared);
        if (c.parked) {
            PreparedCardLayers parked;
            for (const QString &id : *c.parked)
                parked.insert(id, nullptr);
            const SnapshotPublisher &publisher = coordinator->publisher();
            lot.park(queue.get(), sessionId, publisher.snapshot(), publisher.snapshotStamp(), parked);
        }

        EXPECT_EQ(link.adoptParkedLayers(lot), c.adopted);
        EXPECT_EQ(link.preparedAttachmentLayers().keys(), c.layersAfter);
        EXPECT_EQ(!lot.entries().isEmpty(), c.entryLeft);
    }
}

} // namespace
} // namespace zelvo::test
