// Edges and selection visuals drawn offscreen through the layers and scene items, in light and dark, against
// reviewed images in golden/ (edges_selection.*.png): a selected card, a hovered card, a peer, a manual edge with an
// arrow, a selected edge, a dimmed edge, a relation cluster from its background image and one dynamic edge. Cards
// carry no titles, so the images do not depend on the fonts installed. Set ZELVO_UPDATE_GOLDEN=1 to rewrite them
// after a deliberate change, and look at them before committing.

#include "canvas_view_fixtures.h"

#include "tests/support/golden_image.h"
#include "tests/support/source_folder.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/association_edge_layer.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/relation_cluster_edge_layer.h"
#include "kit/vocabulary/design_tokens.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zelvo {
namespace {

class Root final : public QGraphicsItem
{
public:
    QRectF boundingRect() const override { return QRectF(); }
    void paint(QPainter *, const QStyleOptionGraphicsItem *, QWidget *) override {}
};

QImage drawGallery(Appearance appearance)
{
    AppearanceScope scope(appearance);
    testing_canvas_view::ManualDriver manual;
    QGraphicsScene scene;
    auto *root = new Root;
    scene.addItem(root);
    // Layers are declared before the items that read them, so the items go first.
    std::vector<std::unique_ptr<CardLayer>> cards;
    std::vector<std::unique_ptr<AssociationEdgeLayer>> edges;
    std::vector<std::unique_ptr<LayerItem>> items;
    auto card = [&](const QString &id, QPointF at, CardLayer::InteractionState state, bool peer) -> CardLayer & {
        auto layer = std::make_unique<CardLayer>(id, QString(), &manual.driver, testing_canvas_view::fixedMeasurer());
        layer->setCardGeometry(120, 70);
        layer->setPosition(at);
        layer->setZPosition(10);
        layer->refreshAppearance();
        layer->setInteraction(state, true);
        layer->setAssociationPeer(peer);
        CardLayer *raw = layer.get();
        items.push_back(std::make_unique<LayerItem>(raw, [raw](QPainter &p) { raw->paint(p); }, 40, false, root));
        cards.push_back(std::move(layer));
        return *cards.back();
    };
    using S = CardLayer::InteractionState;
    const CardLayer &a = card("a", QPointF(40, 40), S::Selected, false);
    const CardLayer &b = card("b", QPointF(360, 40), S::Normal, true);
    const CardLayer &c = card("c", QPointF(40, 300), S::Hover, false);
    const CardLayer &d = card("d", QPointF(360, 300), S::Normal, false);
    const CardLayer &e = card("e", QPointF(620, 170), S::Normal, true);

    auto edge = [&](const CardLayer &from, const CardLayer &to, AssociationRecord::Direction direction, bool dimmed,
                    bool selected) {
        auto layer = std::make_unique<AssociationEdgeLayer>("e", AssociationEdgeLayer::LineStyle::Manual,
                                                             &manual.driver, testing_canvas_view::fixedMeasurer());
        layer->update(from.modelFrame(), to.modelFrame(), std::nullopt, direction, dimmed, selected);
        AssociationEdgeLayer *raw = layer.get();
        items.push_back(std::make_unique<LayerItem>(raw, [raw](QPainter &p) { raw->paint(p); }, 4, false, root));
        edges.push_back(std::move(layer));
    };
    edge(a, b, AssociationRecord::Direction::Forward, false, false);
    edge(a, c, AssociationRecord::Direction::Backward, false, true);
    edge(b, d, AssociationRecord::Direction::None, true, false);

    // The cluster draws its static edge from a rendered image and the moving one as a path.
    AssertedClusterEdgeLayer cluster("cl", &manual.driver, [](std::function<void()> work) { work(); });
    auto segment = [](const CardLayer &from, const CardLayer &to) {
        const QPointF p0 = AssociationEdgeLayer::anchor(from.modelFrame(), to.modelFrame().center());
        const QPointF p3 = AssociationEdgeLayer::anchor(to.modelFrame(), from.modelFrame().center());
        const auto [c1, c2] = AssociationEdgeLayer::bezierControls(p0, p3);
        return AssertedEdgeSegment{p0, c1, c2, p3, false};
    };
    cluster.setStaticSegments({segment(d, e)});
    cluster.setDynamicSegments({segment(c, d)});
    cluster.viewport = AssertedClusterEdgeLayer::Viewport{QRectF(0, 0, 800, 420), 1, 1};
    cluster.renderIfNeeded();
    QCoreApplication::processEvents();
    LayerItem clusterItem(&cluster, [&cluster](QPainter &p) { cluster.paint(p); }, 4, false, root);

    QImage image(800, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(DesignTokens::Colors::canvasBackground().resolve(appearance));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    scene.render(&painter, QRectF(0, 0, 800, 420), QRectF(0, 0, 800, 420));
    painter.end();
    clusterItem.setParentItem(nullptr);
    return image;
}

TEST(EdgeSelectionGallery, MatchesTheReviewedImages)
{
    for (const auto &[appearance, name] : {std::pair{Appearance::Light, "light"}, std::pair{Appearance::Dark, "dark"}}) {
        const QImage actual = drawGallery(appearance).convertToFormat(QImage::Format_ARGB32);
        const QString path =
            test::sourceFilePath(QStringLiteral("tests/kit/canvas_view/golden/edges_selection.%1.png").arg(name));
        EXPECT_TRUE(test::matchesGoldenImage(actual, path)) << name;
    }
}

} // namespace
} // namespace zelvo
