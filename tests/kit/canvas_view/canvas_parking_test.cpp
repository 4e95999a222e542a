#include "kit/canvas_view/canvas_parking.h"

#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace zelvo {
namespace {

using testing_canvas_view::fileRef;
using testing_canvas_view::ManualDriver;

CanvasSnapshot spaceOf(int count)
{
    CanvasSnapshot snapshot;
    for (int i = 0; i < count; ++i) {
        CardRecord card;
        card.id = QStringLiteral("c%1").arg(i);
        card.x = (i % 4) * 180;
        card.y = (i / 4) * 160;
        card.fileRefId = QStringLiteral("r%1").arg(i);
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId, fileRef(card.fileRefId, QStringLiteral("/tmp/f%1.txt").arg(i)));
    }
    return snapshot;
}

TEST(CanvasParkingTest, ParkedLayersComeBackWithoutNewThumbnailRequests)
{
    ManualDriver manual;
    auto generator = std::make_shared<test::FakeThumbnailGenerator>();
    auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    const CanvasSnapshot snapshot = spaceOf(6);

    CanvasView first(cache, &manual.driver);
    first.resize(800, 600);
    first.apply(snapshot, {}, {}, false);
    ASSERT_EQ(generator->calls.size(), 6u);
    for (size_t i = 0; i < generator->calls.size(); ++i)
        generator->answer(i, test::picture(8, 8));
    test::deliverPending();
    first.cardLayer("c0")->setInteraction(CardLayer::InteractionState::Selected, true);

    const CanvasView::PreparedCardLayers parked = first.takeLayersForParking();
    EXPECT_EQ(parked.size(), 6);
    EXPECT_EQ(first.cardLayer("c0"), nullptr);
    EXPECT_TRUE(first.attachedCardIds().isEmpty());
    EXPECT_EQ(parked.value("c0")->currentInteraction(), CardLayer::InteractionState::Normal);

    CanvasView second(cache, &manual.driver);
    second.resize(800, 600);
    second.apply(snapshot, {}, {}, false, parked);
    EXPECT_EQ(second.cardLayer("c3"), parked.value("c3").get());
    EXPECT_TRUE(second.thumbnailRequestLog().isEmpty());
    EXPECT_EQ(generator->calls.size(), 6u);
    EXPECT_TRUE(second.cardLayer("c3")->hasThumbnail());
    EXPECT_EQ(second.attachedCardIds().size(), 6);
}

TEST(CanvasParkingTest, ParkingAnEmptyOrRetiredViewHandsNothingOver)
{
    ManualDriver manual;
    CanvasView view(std::make_shared<ThumbnailCache>(), &manual.driver);
    view.resize(400, 300);
    EXPECT_TRUE(view.takeLayersForParking().isEmpty());
    view.apply(spaceOf(2), {}, {}, false);
    view.retire();
    EXPECT_TRUE(view.takeLayersForParking().isEmpty());
}

TEST(CanvasParkingTest, LotKeepsTwoSpacesAndOnlyTheNewestKeepsThumbnails)
{
    ManualDriver manual;
    auto generator = std::make_shared<test::FakeThumbnailGenerator>();
    auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    const int database = 0;
    CanvasParkingLot lot(2);
    std::vector<std::weak_ptr<CardLayer>> firstSpace;

    // Three spaces shown one after another in one view, each parked when left.
    CanvasView view(cache, &manual.driver);
    view.resize(800, 600);
    for (const QString space : {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}) {
        const size_t before = generator->calls.size();
        view.apply(spaceOf(3), {}, {}, false);
        for (size_t i = before; i < generator->calls.size(); ++i)
            generator->answer(i, test::picture(8, 8));
        test::deliverPending();
        CanvasView::PreparedCardLayers layers = view.takeLayersForParking();
        if (space == QLatin1String("s1")) {
            for (const auto &layer : std::as_const(layers))
                firstSpace.push_back(layer);
        }
        lot.park(&database, space, spaceOf(3), quint64(1), std::move(layers));
    }
    EXPECT_EQ(lot.parkedSessionIds(), (QStringList{"s2", "s3"}));
    EXPECT_FALSE(lot.retainsThumbnails("s2"));
    EXPECT_TRUE(lot.retainsThumbnails("s3"));
    for (int turn = 0; turn < 10; ++turn)
        QCoreApplication::processEvents();
    for (const auto &layer : firstSpace)
        EXPECT_TRUE(layer.expired());

    // The newest comes back with its layers and images: no new requests.
    std::optional<CanvasParkingLot::Parked> parked = lot.take(&database, "s3");
    ASSERT_TRUE(parked.has_value());
    CanvasView back(cache, &manual.driver);
    back.resize(800, 600);
    back.apply(parked->snapshot, {}, {}, false, parked->layers);
    EXPECT_EQ(back.cardLayer("c1"), parked->layers.value("c1").get());
    EXPECT_TRUE(back.thumbnailRequestLog().isEmpty());

    // The older one forgot its images: coming back asks again, and answers from before are void.
    std::optional<CanvasParkingLot::Parked> older = lot.take(&database, "s2");
    ASSERT_TRUE(older.has_value());
    EXPECT_FALSE(older->layers.value("c0")->hasThumbnail());
    CanvasView again(cache, &manual.driver);
    again.resize(800, 600);
    again.apply(older->snapshot, {}, {}, false, older->layers);
    EXPECT_EQ(again.cardLayer("c0"), older->layers.value("c0").get());
    EXPECT_EQ(again.thumbnailRequestLog().size(), 3);
}

TEST(CanvasParkingTest, ReleaseFreesLayersLaterInSlices)
{
    ManualDriver manual;
    QHash<QString, std::shared_ptr<CardLayer>> layers;
    std::vector<std::weak_ptr<CardLayer>> watched;
    for (int i = 0; i < canvasReleaseBatchSize * 2 + 5; ++i) {
        auto layer = std::make_shared<CardLayer>(QStringLiteral("c%1").arg(i), QStringLiteral("t"), &manual.driver);
        watched.push_back(layer);
        layers.insert(layer->cardId(), layer);
    }
    releaseCardLayersInBatches(std::move(layers));
    const auto alive = [&] {
        return std::count_if(watched.begin(), watched.end(), [](const auto &w) { return !w.expired(); });
    };
    EXPECT_EQ(alive(), canvasReleaseBatchSize * 2 + 5); // nothing inside the call
    for (int turn = 0; turn < 20 && alive() > 0; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(alive(), 0);
}

} // namespace
} // namespace zelvo
