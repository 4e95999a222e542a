// Cards of one look and size share the start of their faces (the shadow and the body under the title): it is drawn
// once into the face cache and each new face is a copy of it with the card's own rest drawn over it. What shows is
// what drawing each whole card into its face shows, pixel for pixel, and a card whose start differs gets its own.

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/card_face_cache.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <memory>

namespace zelvo {
namespace {

using testing_canvas_view::fileRef;
using testing_canvas_view::fixedMeasurer;
using testing_canvas_view::ManualDriver;
using Interaction = CardLayer::InteractionState;

/// One card drawn through an item of its own into `faces`, as the canvas view draws cards (its decorations apart),
/// with the shared start or without it.
struct DrawnCard
{
    DrawnCard(ManualDriver &manual, std::shared_ptr<CardFaceCache> cache, const QString &title, bool sharedStart)
        : faces(std::move(cache)),
          layer(std::make_shared<CardLayer>(QStringLiteral("c"), title, &manual.driver, fixedMeasurer())),
          item(layer.get(), [raw = layer.get()](QPainter &painter) { raw->paint(painter); }, 40, true)
    {
        item.setFaceCache(faces);
        CardLayer *raw = layer.get();
        item.setDecorationApartPainters(
            [raw](QPainter &painter) {
                raw->paintShadow(painter);
                raw->paintBeneathDecorations(painter);
            },
            [raw](QPainter &painter) { raw->paintDecorations(painter); });
        if (sharedStart) {
            item.setSharedStartPainters([raw] { return raw->sharedFaceStart(); },
                                        [raw](QPainter &painter) { raw->paintFaceStart(painter); },
                                        [raw](QPainter &painter) { raw->paintAfterFaceStart(painter); },
                                        [raw](QPainter &painter) { raw->paintBeneathAfterFaceStart(painter); });
        }
    }

    /// The card on a canvas of its look, off whole pixels and zoomed by `scale`, as the scene hands the item a
    /// painter.
    QImage render(qreal scale)
    {
        QImage image(QSize(420, 380), QImage::Format_ARGB32_Premultiplied);
        image.fill(resolvedForDrawing(DesignTokens::Colors::canvasBackground()));
        QPainter painter(&image);
        painter.translate(41.25, 37.5);
        painter.scale(scale, scale);
        item.paint(&painter, nullptr, nullptr);
        return image;
    }

    std::shared_ptr<CardFaceCache> faces;
    std::shared_ptr<CardLayer> layer;
    LayerItem item;
};

FileRefRecord cardFile(const QString &path)
{
    return fileRef(QStringLiteral("r-") + path, path);
}

void applyFile(CardLayer &layer, const QString &path)
{
    layer.apply(cardFile(path), CardRecord::DisplayMode::Normal, false, false, std::nullopt, false, std::nullopt);
}

struct StartCase
{
    const char *name;
    std::function<void(CardLayer &)> prepare;
    /// Whether the card's start is one cards alike share.
    bool shared;
};

const StartCase startCases[] = {
    {"document", [](CardLayer &l) { applyFile(l, QStringLiteral("/a/quarterly report.pdf")); }, true},
    {"photo", [](CardLayer &l) { applyFile(l, QStringLiteral("/a/beach.jpg")); }, true},
    {"missing file",
     [](CardLayer &l) {
         FileRefRecord missing = cardFile(QStringLiteral("/a/gone.txt"));
         missing.status = FileRefRecord::Status::Missing;
         l.apply(missing, CardRecord::DisplayMode::Normal, false, false, std::nullopt, false, std::nullopt);
     },
     true},
    {"pending move",
     [](CardLayer &l) {
         l.apply(cardFile(QStringLiteral("/a/notes.md")), CardRecord::DisplayMode::Normal, true, false, std::nullopt,
                 false, std::nullopt);
     },
     true},
    {"dimmed by a search",
     [](CardLayer &l) {
         applyFile(l, QStringLiteral("/a/notes.md"));
         l.setSearchDimmed(true);
     },
     true},
    {"hovered",
     [](CardLayer &l) {
         applyFile(l, QStringLiteral("/a/notes.md"));
         l.setInteraction(Interaction::Hover, true);
     },
     true},
    {"selected, with pills",
     [](CardLayer &l) {
         applyFile(l, QStringLiteral("/a/notes.md"));
         l.applySpaceCount(3);
         l.applyAssociationCount(2);
         l.setInteraction(Interaction::Selected, true);
     },
     true},
    {"calendar row",
     [](CardLayer &l) {
         l.apply(cardFile(QStringLiteral("/a/plan.txt")), CardRecord::DisplayMode::Normal, false, true, std::nullopt,
                 false, std::nullopt);
     },
     true},
    {"overlap peeks",
     [](CardLayer &l) {
         applyFile(l, QStringLiteral("/a/notes.md"));
         l.setOverlapCount(3);
     },
     false},
    {"thumbnail",
     [](CardLayer &l) {
         applyFile(l, QStringLiteral("/a/beach.jpg"));
         QImage picture(QSize(120, 90), QImage::Format_ARGB32_Premultiplied);
         picture.fill(QColor(40, 120, 200));
         l.setThumbnail(picture);
     },
     false},
};

TEST(CardFaceStartTest, AFaceFromTheSharedStartShowsWhatTheWholeCardDrawnAtOnceShows)
{
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const AppearanceScope look(appearance);
        for (const StartCase &c : startCases) {
            for (const qreal scale : {1.0, 0.3, 2.0}) {
                SCOPED_TRACE(testing::Message() << c.name << ", " << (appearance == Appearance::Dark ? "dark" : "light")
                                                << ", zoom " << scale);
                ManualDriver manual;
                const auto faces = CardFaceCache::make();
                DrawnCard first(manual, faces, QStringLiteral("quarterly report.pdf"), true);
                DrawnCard second(manual, faces, QStringLiteral("a title of its own, longer than the first.pdf"),
                                 true);
                c.prepare(*first.layer);
                c.prepare(*second.layer);
                const QImage firstDrawn = first.render(scale);
                const QImage secondDrawn = second.render(scale);

                DrawnCard firstWhole(manual, CardFaceCache::make(), QStringLiteral("quarterly report.pdf"), false);
                DrawnCard secondWhole(manual, CardFaceCache::make(),
                                      QStringLiteral("a title of its own, longer than the first.pdf"), false);
                c.prepare(*firstWhole.layer);
                c.prepare(*secondWhole.layer);
                EXPECT_TRUE(firstDrawn == firstWhole.render(scale)) << "the first card, as drawn whole";
                EXPECT_TRUE(secondDrawn == secondWhole.render(scale)) << "the second card, as drawn whole";
                EXPECT_FALSE(firstDrawn == secondDrawn) << "each shows its own title";

                // Alike cards draw the start once between them; a card's own start is drawn with the rest.
                EXPECT_EQ(faces->sharedStartsKept(), c.shared ? 1 : 0);
                EXPECT_EQ(first.item.sharedStartUseCount() + second.item.sharedStartUseCount(), c.shared ? 2 : 0);
            }
        }
    }
}

TEST(CardFaceStartTest, ACardWhoseStartDiffersDrawsItsOwn)
{
    ManualDriver manual;
    const auto faces = CardFaceCache::make();
    DrawnCard document(manual, faces, QStringLiteral("report.pdf"), true);
    DrawnCard photo(manual, faces, QStringLiteral("beach.jpg"), true);
    DrawnCard notes(manual, faces, QStringLiteral("notes.pdf"), true);
    applyFile(*document.layer, QStringLiteral("/a/report.pdf"));
    applyFile(*photo.layer, QStringLiteral("/a/beach.jpg"));
    applyFile(*notes.layer, QStringLiteral("/a/notes.pdf"));
    const QImage documentDrawn = document.render(1);
    photo.render(1);
    const QImage notesDrawn = notes.render(1);
    EXPECT_EQ(faces->sharedStartsKept(), 2) << "the two documents share theirs, the photo has another";

    // Another size is another start.
    notes.layer->setCardGeometry(200, 150);
    DrawnCard wholeResized(manual, CardFaceCache::make(), QStringLiteral("notes.pdf"), false);
    applyFile(*wholeResized.layer, QStringLiteral("/a/notes.pdf"));
    wholeResized.layer->setCardGeometry(200, 150);
    const QImage resized = notes.render(1);
    EXPECT_TRUE(resized == wholeResized.render(1));
    EXPECT_FALSE(resized == notesDrawn);
    EXPECT_EQ(faces->sharedStartsKept(), 3);

    // A change after the start (the rim of a hovered card) shows over the same start.
    document.layer->setInteraction(Interaction::Hover, true);
    const QImage documentHovered = document.render(1);
    EXPECT_FALSE(documentHovered == documentDrawn);
    DrawnCard whole(manual, CardFaceCache::make(), QStringLiteral("report.pdf"), false);
    applyFile(*whole.layer, QStringLiteral("/a/report.pdf"));
    whole.layer->setInteraction(Interaction::Hover, true);
    EXPECT_TRUE(documentHovered == whole.render(1));
    EXPECT_EQ(faces->sharedStartsKept(), 3);

    // They go with the cache's faces.
    faces->clear();
    EXPECT_EQ(faces->sharedStartsKept(), 0);
}

TEST(CardFaceStartTest, TheCacheKeepsABoundedFewStarts)
{
    const auto faces = CardFaceCache::make();
    for (int i = 0; i < CardFaceCache::sharedStartCount + 5; ++i) {
        QPixmap pixmap(QSize(4, 4));
        pixmap.fill(Qt::transparent);
        faces->storeSharedStart({QByteArray::number(i), nullptr}, pixmap);
    }
    EXPECT_EQ(faces->sharedStartsKept(), CardFaceCache::sharedStartCount);
    EXPECT_EQ(faces->sharedStart(QByteArray::number(0)), nullptr) << "the oldest went first";
    EXPECT_NE(faces->sharedStart(QByteArray::number(CardFaceCache::sharedStartCount + 4)), nullptr);

    // Beyond the byte budget the least recently used go, but never the one just kept.
    QPixmap large(QSize(3000, 3000));
    large.fill(Qt::transparent);
    faces->storeSharedStart({QByteArray("large"), nullptr}, large);
    EXPECT_NE(faces->sharedStart(QByteArray("large")), nullptr);
    EXPECT_EQ(faces->sharedStartsKept(), 1);
}

} // namespace
} // namespace zelvo
