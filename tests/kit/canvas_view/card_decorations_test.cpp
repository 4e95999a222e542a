// A card's decorations (its selection ring, tile name tag, peer and dock outlines, link port) are drawn over a copy of
// the face beneath them: selecting or clearing a card paints no face again, and what shows is what painting the whole
// card into one face shows, pixel for pixel.

#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_face_cache.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/kit/canvas_view/canvas_view_frames.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>

#include <functional>
#include <memory>

namespace zelvo {
namespace {

using testing_canvas_view::differingShare;
using testing_canvas_view::fileRef;
using testing_canvas_view::fixedMeasurer;
using testing_canvas_view::ManualDriver;
using Interaction = CardLayer::InteractionState;

const char *lookName(Appearance appearance)
{
    return appearance == Appearance::Dark ? "dark" : "light";
}

/// One card drawn through an item of its own: whole, as a card without decorations is, or with its decorations apart,
/// as the canvas view draws cards.
struct DecoratedCard
{
    DecoratedCard(ManualDriver &manual, bool apart)
        : layer(std::make_shared<CardLayer>(QStringLiteral("c"), QStringLiteral("quarterly report.pdf"),
                                            &manual.driver, fixedMeasurer())),
          item(layer.get(), [raw = layer.get()](QPainter &painter) { raw->paint(painter); }, 40, true)
    {
        item.setFaceCache(faces);
        if (apart) {
            CardLayer *raw = layer.get();
            item.setDecorationApartPainters(
                [raw](QPainter &painter) {
                    raw->paintShadow(painter);
                    raw->paintBeneathDecorations(painter);
                },
                [raw](QPainter &painter) { raw->paintDecorations(painter); });
        }
    }

    /// The card on a canvas of its look, moved between whole pixels and zoomed by `scale`, at `opacity` (dimmed by a
    /// search below one), as the scene hands the item a painter.
    QImage render(qreal scale, qreal opacity)
    {
        QImage image(QSize(420, 380), QImage::Format_ARGB32_Premultiplied);
        image.fill(resolvedForDrawing(DesignTokens::Colors::canvasBackground()));
        QPainter painter(&image);
        painter.translate(41.25, 37.5);
        painter.scale(scale, scale);
        painter.setOpacity(opacity);
        item.paint(&painter, nullptr, nullptr);
        return image;
    }

    std::shared_ptr<CardFaceCache> faces = CardFaceCache::make();
    std::shared_ptr<CardLayer> layer;
    LayerItem item;
};

struct DecorationCase
{
    const char *name;
    /// What the card is before it is decorated.
    std::function<void(CardLayer &)> prepare;
    std::function<void(CardLayer &)> decorate;
};

const FileRefRecord &decoratedCardFile()
{
    static const FileRefRecord ref = fileRef(QStringLiteral("r"), QStringLiteral("/a/quarterly report.pdf"));
    return ref;
}

void applyPlainCard(CardLayer &layer)
{
    layer.apply(decoratedCardFile(), CardRecord::DisplayMode::Normal, false, false, std::nullopt, false, std::nullopt);
}

const DecorationCase decorationCases[] = {
    {"selection ring", applyPlainCard, [](CardLayer &l) { l.setInteraction(Interaction::Selected, true); }},
    {"ring and link port", applyPlainCard,
     [](CardLayer &l) {
         l.setInteraction(Interaction::Selected, true);
         l.setPortVisible(true);
     }},
    {"peer outline", applyPlainCard, [](CardLayer &l) { l.setAssociationPeer(true); }},
    {"ring and dock outline", applyPlainCard,
     [](CardLayer &l) {
         l.setAppDockCoverageEmphasis(true);
         l.setInteraction(Interaction::Selected, true);
     }},
    {"ring over overlap peeks",
     [](CardLayer &l) {
         applyPlainCard(l);
         l.setOverlapCount(3);
     },
     [](CardLayer &l) { l.setInteraction(Interaction::Selected, true); }},
    {"ring over a missing file's card",
     [](CardLayer &l) {
         FileRefRecord missing = decoratedCardFile();
         missing.status = FileRefRecord::Status::Missing;
         l.apply(missing, CardRecord::DisplayMode::Normal, false, false, std::nullopt, false, std::nullopt);
     },
     [](CardLayer &l) { l.setInteraction(Interaction::Selected, true); }},
    {"calendar row ring",
     [](CardLayer &l) {
         l.apply(decoratedCardFile(), CardRecord::DisplayMode::Normal, false, true, std::nullopt, false,
                 std::nullopt);
     },
     [](CardLayer &l) { l.setInteraction(Interaction::Selected, true); }},
    {"tile with its name tag and ring",
     [](CardLayer &l) {
         l.apply(decoratedCardFile(), CardRecord::DisplayMode::Normal, false, false, std::nullopt, true,
                 QStringLiteral("1:05"));
     },
     [](CardLayer &l) {
         l.setTileNameTagVisible(true);
         l.setInteraction(Interaction::Selected, true);
     }},
};

TEST(CardDecorationsTest, DecorationsDrawnOverTheFaceShowWhatTheWholeCardDrawnAtOnceShows)
{
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        const AppearanceScope look(appearance);
        for (const DecorationCase &c : decorationCases) {
            for (const qreal scale : {1.0, 0.3, 2.0}) {
                for (const qreal opacity : {1.0, DesignTokens::Colors::searchDimAlpha}) {
                    SCOPED_TRACE(testing::Message() << c.name << ", " << lookName(appearance) << ", zoom " << scale
                                                    << ", opacity " << opacity);
                    ManualDriver manual;
                    DecoratedCard apart(manual, true);
                    c.prepare(*apart.layer);
                    const QImage plain = apart.render(scale, opacity);
                    ASSERT_EQ(apart.item.faceRenderCount(), 1);

                    c.decorate(*apart.layer);
                    const QImage decorated = apart.render(scale, opacity);
                    DecoratedCard whole(manual, false);
                    c.prepare(*whole.layer);
                    c.decorate(*whole.layer);
                    EXPECT_TRUE(decorated == whole.render(scale, opacity)) << "drawn as the whole card is";
                    EXPECT_FALSE(decorated == plain) << "the decorations show";
                    EXPECT_EQ(apart.item.faceRenderCount(), 1) << "the face beneath is kept";
                    EXPECT_EQ(apart.item.decorationRenderCount(), 1);

                    // Shown again, the decorated face is copied as it is.
                    EXPECT_TRUE(apart.render(scale, opacity) == decorated);
                    EXPECT_EQ(apart.item.decorationRenderCount(), 1);

                    // Without them, the card is what it was, from the face it kept.
                    apart.layer->setInteraction(Interaction::Normal, true);
                    apart.layer->setPortVisible(false);
                    apart.layer->setAssociationPeer(false);
                    apart.layer->setAppDockCoverageEmphasis(false);
                    apart.layer->setTileNameTagVisible(false);
                    EXPECT_FALSE(apart.layer->hasDecorations());
                    EXPECT_TRUE(apart.render(scale, opacity) == plain);
                    EXPECT_EQ(apart.item.faceRenderCount(), 1);
                    EXPECT_FALSE(apart.layer->decoratedFaceSlot()->hasFace()) << "its bytes leave the cache";
                }
            }
        }
    }
}

TEST(CardDecorationsTest, AChangeBeneathOrOfTheDecorationsShowsWhileTheyStay)
{
    const struct
    {
        const char *change;
        std::function<void(CardLayer &)> make;
        /// Whether the face beneath the decorations is painted again.
        bool beneath;
    } cases[] = {
        {"the title", [](CardLayer &l) { l.setTitle(QStringLiteral("a much longer title than before.pdf")); }, true},
        {"hovered while selected", [](CardLayer &l) { l.setInteraction(Interaction::Hover, true); }, true},
        {"a link port joins the ring", [](CardLayer &l) { l.setPortVisible(true); }, false},
        {"a peer outline joins the ring", [](CardLayer &l) { l.setAssociationPeer(true); }, false},
        {"the link pill", [](CardLayer &l) { l.applyAssociationCount(3); }, true},
    };
    const AppearanceScope look(Appearance::Light);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        ManualDriver manual;
        DecoratedCard apart(manual, true);
        DecoratedCard whole(manual, false);
        for (CardLayer *layer : {apart.layer.get(), whole.layer.get()}) {
            applyPlainCard(*layer);
            layer->setInteraction(Interaction::Selected, true);
        }
        const QImage before = apart.render(1, 1);
        ASSERT_TRUE(before == whole.render(1, 1));
        const int renders = apart.item.faceRenderCount();
        c.make(*apart.layer);
        c.make(*whole.layer);
        const QImage after = apart.render(1, 1);
        EXPECT_FALSE(after == before) << "the change shows";
        EXPECT_TRUE(after == whole.render(1, 1));
        EXPECT_EQ(apart.item.faceRenderCount(), renders + (c.beneath ? 1 : 0));
    }
}

TEST(CardDecorationsTest, ALayerPaintsWholeWhatItsTwoPartsPaint)
{
    ManualDriver manual;
    const AppearanceScope look(Appearance::Light);
    CardLayer layer(QStringLiteral("c"), QStringLiteral("notes.txt"), &manual.driver, fixedMeasurer());
    applyPlainCard(layer);
    layer.setInteraction(Interaction::Selected, true);
    layer.setPortVisible(true);
    const auto draw = [&layer](const std::function<void(QPainter &)> &paint) {
        QImage image(QSize(240, 220), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(30.5, 30.25);
        paint(painter);
        return image;
    };
    const QImage whole = draw([&layer](QPainter &painter) { layer.paint(painter); });
    const QImage parts = draw([&layer](QPainter &painter) {
        layer.paintShadow(painter);
        layer.paintBeneathDecorations(painter);
        layer.paintDecorations(painter);
    });
    EXPECT_TRUE(whole == parts);
    const QImage beneath = draw([&layer](QPainter &painter) {
        layer.paintShadow(painter);
        layer.paintBeneathDecorations(painter);
    });
    EXPECT_FALSE(whole == beneath) << "the ring and port are the decorations";
}

/// A view over three cards, drawn into an image as a frame of the screen is, with its controller's selection.
struct SelectionFacesView
{
    explicit SelectionFacesView(Appearance appearance, qreal scale)
    {
        view.appearanceOverride = appearance;
        view.resize(640, 300);
        faces->setStaleFrameWindowMs(10 * 60 * 1000);
        view.setFaceCache(faces);
        CanvasSnapshot snapshot;
        int index = 0;
        for (const QString id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            CardRecord card;
            card.id = id;
            card.x = 30 + 200 * index;
            card.y = 40;
            card.zOrder = index++;
            card.fileRefId = QStringLiteral("r-") + id;
            snapshot.cards.append(card);
            snapshot.refsById.insert(card.fileRefId,
                                     fileRef(card.fileRefId, QStringLiteral("/tmp/") + id + QStringLiteral(".txt")));
        }
        view.apply(snapshot, {}, {}, false);
        view.setViewport(scale, QPointF(3, 2));
        controller = std::make_unique<CanvasController>(view);
    }

    QImage frame() { return testing_canvas_view::viewFrame(view); }
    QImage directFrame() { return testing_canvas_view::directViewFrame(view); }
    int faceRenders() const
    {
        int renders = 0;
        for (const char *id : {"a", "b", "c"})
            renders += view.cardItem(QString::fromLatin1(id))->faceRenderCount();
        return renders;
    }
    /// The card's rectangle on screen.
    QRectF onScreen(const QString &id) const
    {
        const QRectF frame = view.cardLayer(id)->modelFrame();
        return QRectF(view.viewPoint(frame.topLeft()), view.viewPoint(frame.bottomRight()));
    }
    QRect cardArea(const QString &id) const { return onScreen(id).adjusted(-6, -6, 6, 6).toAlignedRect(); }

    ManualDriver manual;
    std::shared_ptr<ThumbnailCache> thumbnails = std::make_shared<ThumbnailCache>(
        ThumbnailCache::defaultBudgetBytes, std::make_shared<test::FakeThumbnailGenerator>());
    std::shared_ptr<CardFaceCache> faces = CardFaceCache::make();
    CanvasView view{thumbnails, &manual.driver};
    std::unique_ptr<CanvasController> controller;
};

/// The smallest rectangle holding every pixel of `area` that differs between the two images.
QRect differingBox(const QImage &a, const QImage &b, const QRect &area)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.rect().contains(x, y) && a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST(CardDecorationsTest, SelectingAndClearingCardsInTheViewPaintsNoFace)
{
    const QSet<QString> chosen{QStringLiteral("a"), QStringLiteral("b")};
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        for (const qreal scale : {1.0, 0.3}) {
            SCOPED_TRACE(testing::Message() << lookName(appearance) << ", zoom " << scale);
            SelectionFacesView t(appearance, scale);
            const QImage plain = t.frame();
            const QImage plainDirect = t.directFrame();
            const int renders = t.faceRenders();
            ASSERT_EQ(renders, 3);

            t.controller->selection().setSelection(chosen, false);
            const QImage selected = t.frame();
            EXPECT_EQ(t.faceRenders(), renders);
            EXPECT_GT(differingShare(selected, plain, t.cardArea("a")), 0.05) << "the ring shows";
            // The ring and its tint cover the card and nothing beside it: at zoom 1 the card lies on whole pixels;
            // zoomed out, its face is placed at the whole pixel nearest.
            const int reach = int(12 * scale);
            const QRect ring =
                differingBox(plain, selected, t.cardArea("a").adjusted(-reach, -reach, reach, reach));
            const QRect card = t.onScreen("a").toAlignedRect();
            const int slack = scale == 1.0 ? 0 : 1;
            EXPECT_LE(qAbs(ring.left() - card.left()), slack) << ring.left() << " against " << card.left();
            EXPECT_LE(qAbs(ring.top() - card.top()), slack) << ring.top() << " against " << card.top();
            EXPECT_LE(qAbs(ring.right() - card.right()), slack) << ring.right() << " against " << card.right();
            EXPECT_LE(qAbs(ring.bottom() - card.bottom()), slack) << ring.bottom() << " against " << card.bottom();
            // The ring is where the card is: at zoom 1 the selected card differs from its direct painting (placed
            // between whole pixels, on a few edges) no more than the plain card differs from its own. Zoomed out, a
            // face's rounding to whole pixels moves the thin ring by a good share of its width: there the faces are
            // held to the whole card's face, pixel for pixel, above.
            if (scale == 1.0) {
                const double plainOff = differingShare(plain, plainDirect, t.cardArea("a"));
                EXPECT_LT(differingShare(selected, t.directFrame(), t.cardArea("a")), plainOff + 0.01)
                    << "the plain card is off its direct painting by " << plainOff;
            }
            EXPECT_TRUE(selected.copy(t.cardArea("c")) == plain.copy(t.cardArea("c"))) << "c is not selected";

            // A view whose cards were selected before its first frame shows the same pixels.
            SelectionFacesView fresh(appearance, scale);
            fresh.controller->selection().setSelection(chosen, false);
            EXPECT_TRUE(fresh.frame() == selected);

            t.controller->selection().setSelection({}, false);
            EXPECT_TRUE(t.frame() == plain);
            EXPECT_EQ(t.faceRenders(), renders);
        }
    }
}

} // namespace
} // namespace zelvo
