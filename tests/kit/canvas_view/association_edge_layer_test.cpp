/*
 * Checks how one edge between two canvas frames is routed, styled, reused and painted, and how
 * relation groups become star-shaped lists of edges. The layer tests build an edge without a
 * driver, hand its update() the two frames and flags, then read back the line, arrow, chip and
 * outline, or paint them into an image. Colours follow the appearance in force during update(), so
 * tests that compare colour or ink hold an AppearanceScope around that call. The projection tests
 * need no layer and compare ordered edge ids.
 */
#include "canvas_view_fixtures.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/asserted_relation_edge.h"
#include "kit/canvas_view/association_edge_layer.h"
#include "kit/vocabulary/design_tokens.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zelvo {
namespace {

using Direction = AssociationRecord::Direction;
using Style = AssociationEdgeLayer::LineStyle;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// An anchor is where the ray from the rect's centre through the target leaves the border. For (60,
// -100) the offset from the centre (50, 25) is (10, -125); the top is reached at 25/125 = 0.2 of
// it, which gives (52, 0). A target at the centre itself has no direction, so the centre comes
// back.
TEST(AssociationEdgeGeometry, Anchors)
{
    const QRectF rect(0, 0, 100, 50);
    struct Case
    {
        const char *name;
        QPointF toward;
        QPointF anchor;
    };
    const Case cases[] = {
        {"centre", QPointF(50, 25), QPointF(50, 25)},
        {"right, dy = 0", QPointF(300, 25), QPointF(100, 25)},
        {"below, dx = 0", QPointF(50, 300), QPointF(50, 50)},
        {"diagonal hits the top", QPointF(60, -100), QPointF(52, 0)},
        {"point inside still reaches the border", QPointF(60, 25), QPointF(100, 25)},
    };
    for (const Case &c : cases) {
        const QPointF a = AssociationEdgeLayer::anchor(rect, c.toward);
        EXPECT_NEAR(a.x(), c.anchor.x(), 1e-9) << c.name;
        EXPECT_NEAR(a.y(), c.anchor.y(), 1e-9) << c.name;
    }
}

TEST(AssociationEdgeGeometry, ControlPointsBendBelowTheChord)
{
    struct Case
    {
        double length;
        double bend;
    };
    // The bend is a tenth of the chord's length, capped at 28: 100 gives 10, 280 just reaches the
    // cap and 1000 stays at it. The control points sit a quarter and three quarters along the
    // chord.
    for (const Case c : {Case{100, 10}, Case{280, 28}, Case{1000, 28}}) {
        const auto [c1, c2] = AssociationEdgeLayer::bezierControls(QPointF(0, 0), QPointF(c.length, 0));
        EXPECT_DOUBLE_EQ(c1.y(), c.bend) << c.length; // a left-to-right edge sags (y points down)
        EXPECT_DOUBLE_EQ(c2.y(), c.bend) << c.length;
        EXPECT_DOUBLE_EQ(c1.x(), c.length * 0.25);
        EXPECT_DOUBLE_EQ(c2.x(), c.length * 0.75);
    }
    // Ends that coincide leave a chord of length zero with no direction to normalise. A plain
    // division by that length would give NaN, which would then spread into the path and its
    // bounds.
    const auto [c1, c2] = AssociationEdgeLayer::bezierControls(QPointF(5, 5), QPointF(5, 5));
    EXPECT_TRUE(std::isfinite(c1.x()) && std::isfinite(c2.y()));
    const QPainterPath arrow = AssociationEdgeLayer::arrowPath(QPointF(5, 5), QPointF(5, 5));
    EXPECT_TRUE(std::isfinite(arrow.boundingRect().width()));
}

TEST(AssociationEdgeLayer, StylesArrowsChipsAndOutline)
{
    // The expected colours below are resolved for the light look, so the updates in the loop must
    // run under the same look.
    AppearanceScope light(Appearance::Light);
    namespace Colors = DesignTokens::Colors;
    const QColor accent = Colors::accent().resolve(Appearance::Light);
    QColor dimmedColour = Colors::statusMissing().resolve(Appearance::Light);
    dimmedColour.setAlphaF(0.5);
    const QColor secondary = Colors::textSecondary().resolve(Appearance::Light);
    // The frames face each other at the same height, so the line runs from (100, 50) to (400, 50).
    // These are the two possible arrow tips: Forward points at the second frame, Backward at the
    // first.
    const QRectF from(0, 0, 100, 100);
    const QRectF to(400, 0, 100, 100);
    struct Case
    {
        const char *name;
        Style style;
        Direction direction;
        std::optional<QString> label;
        bool dimmed;
        bool selected;
        QColor colour;
        qreal width;
        std::optional<QPointF> arrowTip;
        bool chip;
        bool outline;
    };
    // Selection and dimming interact differently by style: a selected manual edge keeps the accent
    // even when dimmed, while a selected asserted edge keeps the dimmed colour. In both styles
    // selection alone widens the line from 1.5 to 2. A chip needs a manual edge and a label that
    // is not empty.
    const Case cases[] = {
        {"manual forward", Style::Manual, Direction::Forward, "关联", false, false, accent, 1.5, QPointF(400, 50), true,
         true},
        {"manual backward", Style::Manual, Direction::Backward, std::nullopt, false, false, accent, 1.5,
         QPointF(100, 50), false, true},
        {"manual none, empty label", Style::Manual, Direction::None, QString(""), false, false, accent, 1.5,
         std::nullopt, false, true},
        {"selected dimmed manual keeps the accent", Style::Manual, Direction::None, std::nullopt, true, true, accent, 2,
         std::nullopt, false, true},
        {"dimmed manual", Style::Manual, Direction::None, std::nullopt, true, false, dimmedColour, 1.5, std::nullopt,
         false, true},
        {"asserted ignores direction and label", Style::Asserted, Direction::Forward, "x", false, false, secondary,
         1.5, std::nullopt, false, false},
        {"selected dimmed asserted stays dimmed", Style::Asserted, Direction::None, std::nullopt, true, true,
         dimmedColour, 2, std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        // A new layer for each row, so nothing routed for one case can be carried into the next.
        AssociationEdgeLayer layer("a", c.style, nullptr, testing_canvas_view::fixedMeasurer());
        layer.update(from, to, c.label, c.direction, c.dimmed, c.selected);
        EXPECT_EQ(layer.lineColor(), c.colour) << c.name;
        EXPECT_EQ(layer.lineWidth(), c.width) << c.name;
        EXPECT_EQ(layer.arrow().has_value(), c.arrowTip.has_value()) << c.name;
        // EXPECT does not stop the test, so a missing arrow reported above would otherwise be
        // dereferenced here. The arrow path starts at its tip, which makes element 0 the point to
        // compare.
        if (c.arrowTip && layer.arrow())
            EXPECT_EQ(layer.arrow()->elementAt(0), *c.arrowTip) << c.name;
        EXPECT_EQ(layer.labelFrame().has_value(), c.chip) << c.name;
        EXPECT_EQ(layer.hitTestPath().has_value(), c.outline) << c.name;
    }
}

TEST(AssociationEdgeLayer, ChipSitsOnTheCurveMiddleAndOutlineIsTenWide)
{
    AssociationEdgeLayer layer("a", Style::Manual, nullptr, testing_canvas_view::fixedMeasurer());
    layer.update(QRectF(0, 0, 100, 100), QRectF(400, 0, 100, 100), QString("ab"), Direction::None, false, false);
    // From (100, 50) to (400, 50): bend 28, middle 21 below the chord; chip (12 + 12) × (13 + 5).
    ASSERT_TRUE(layer.labelFrame());
    // A tenth of the 300 long chord would be 30, so the cap of 28 applies. Halfway along a cubic
    // curve the two control points together weigh 3/4, hence 28 × 0.75 = 21 and a middle at (250,
    // 71), on which the chip is centred.
    EXPECT_EQ(*layer.labelFrame(), QRectF(250 - 12, 71 - 9, 24, 18));
    const QPointF onCurve(250, 71);
    // The curve is level at its middle, so a vertical offset is also the distance from the line.
    // Five units on either side make the outline ten wide.
    EXPECT_TRUE(layer.hitTestPath()->contains(onCurve + QPointF(0, 4.9)));
    EXPECT_FALSE(layer.hitTestPath()->contains(onCurve + QPointF(0, 5.1)));
    // This point lies about 8 above the curve, beyond the outline's reach of 5, so the layer can
    // contain it only because the chip counts as part of the edge.
    EXPECT_TRUE(layer.contains(layer.labelFrame()->topLeft() + QPointF(1, 1)));
    EXPECT_LT(distance(layer.linePath().pointAtPercent(0), QPointF(100, 50)), 1e-9);
}

TEST(AssociationEdgeLayer, TheSameRouteAgainKeepsTheDrawnEdgeAndAnyChangeRoutesAnew)
{
    AssociationEdgeLayer layer("a", Style::Manual, nullptr, testing_canvas_view::fixedMeasurer());
    const QRectF from(0, 0, 100, 100);
    struct Case
    {
        const char *name;
        QRectF to;
        std::optional<QString> label;
        Direction direction;
        bool dimmed;
        bool selected;
        Appearance look;
        bool routed;
    };
    const QRectF right(400, 0, 100, 100);
    const QRectF lower = right.translated(0, 50);
    // The rows run in order on one layer, and each is judged against the state the row before left
    // behind. Moving or inserting a row changes what its neighbours prove. Each routed row after
    // the first alters a single input.
    const Case cases[] = {
        {"the first route", right, QString("ab"), Direction::None, false, false, Appearance::Light, true},
        {"the same again", right, QString("ab"), Direction::None, false, false, Appearance::Light, false},
        {"another end", lower, QString("ab"), Direction::None, false, false, Appearance::Light, true},
        {"another label", lower, QString("abc"), Direction::None, false, false, Appearance::Light, true},
        {"an arrow", lower, QString("abc"), Direction::Forward, false, false, Appearance::Light, true},
        {"dimmed", lower, QString("abc"), Direction::Forward, true, false, Appearance::Light, true},
        {"selected", lower, QString("abc"), Direction::Forward, true, true, Appearance::Light, true},
        {"the same again", lower, QString("abc"), Direction::Forward, true, true, Appearance::Light, false},
        {"in the dark look", lower, QString("abc"), Direction::Forward, true, true, Appearance::Dark, true},
    };
    for (const Case &c : cases) {
        const quint64 before = layer.contentGeneration();
        const QPainterPath line = layer.linePath();
        const QColor colour = layer.lineColor();
        {
            // The look is not an argument of update(), yet a change of it must route anew because
            // the colours depend on it. The last row repeats the row before it except for this
            // scope.
            AppearanceScope look(c.look);
            layer.update(from, c.to, c.label, c.direction, c.dimmed, c.selected);
        }
        EXPECT_EQ(layer.contentGeneration() != before, c.routed) << c.name;
        if (!c.routed) {
            EXPECT_EQ(layer.linePath(), line) << c.name;
            EXPECT_EQ(layer.lineColor(), colour) << c.name;
        }
    }
    // The layer must still hold the inputs of the last row: a forward arrow, the label and the
    // selected width.
    EXPECT_TRUE(layer.arrow().has_value());
    EXPECT_EQ(layer.labelText(), QString("abc"));
    EXPECT_EQ(layer.lineWidth(), 2);
}

/// The edge painted into an image of `size` whose top left shows the canvas point `corner`, zoomed by `scale`.
QImage edgeSeenFrom(const AssociationEdgeLayer &layer, QPointF corner, QSize size, qreal scale)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Ink is later measured as darkness against white, so the background has to be white for an
    // empty pixel to count as 0.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    // Scaling comes first, so this offset is in canvas units and a canvas point p lands on pixel
    // (p - corner) × scale. The position is added because the layer paints relative to it, whereas
    // its line path is in canvas coordinates.
    painter.translate(layer.position() - corner);
    layer.paint(painter);
    return image;
}

TEST(AssociationEdgeLayer, ALongLineLeavingTheViewShowsWithinItAsDrawnWhole)
{
    AppearanceScope light(Appearance::Light);
    // From the top left to far below and right: the view shows a little of it.
    AssociationEdgeLayer layer("a", Style::Manual, nullptr, testing_canvas_view::fixedMeasurer());
    // The line runs from about (160, 152) to (5200, 3448), some 6020 units. At 0.98 of it about
    // 120 units remain, so that view also takes in the arrow.
    layer.update(QRectF(0, 0, 160, 200), QRectF(5200, 3400, 160, 200), std::nullopt, Direction::Forward, false,
                 false);
    const QRectF line = layer.linePath().controlPointRect();
    for (const qreal scale : {1.0, 0.45}) {
        // Views centred near the start, the middle and the end of the line.
        for (const qreal along : {0.01, 0.5, 0.98}) {
            SCOPED_TRACE(testing::Message() << "zoom " << scale << ", view at " << along << " of the line");
            const QSize view(300, 200);
            // Half the view in canvas units: at zoom 0.45 the 300 × 200 pixels cover about 667 ×
            // 444 units.
            const QPointF corner = layer.linePath().pointAtPercent(along) - QPointF(150, 100) / scale;
            // The whole canvas the line crosses, drawn at once, and the part of it that the small view shows.
            const QPointF margin = QPointF(view.width(), view.height()) / scale;
            // A margin of one whole view on each side keeps the cut inside the large image, even
            // for views centred close to an end of the line.
            const QPointF origin = line.topLeft() - margin;
            const QSize whole = ((line.size() + 2 * QSizeF(margin.x(), margin.y())) * scale).toSize();
            const QImage all = edgeSeenFrom(layer, origin, whole, scale);
            // The cut can start only on a whole pixel. The small view is therefore drawn from this
            // rounded position and not from the exact corner; otherwise the two images could
            // differ by part of a pixel everywhere.
            const QPoint at = ((corner - origin) * scale).toPoint();
            const QImage expected = all.copy(QRect(at, view));
            const QImage seen = edgeSeenFrom(layer, origin + QPointF(at) / scale, view, scale);
            ASSERT_FALSE(expected == QImage(view, QImage::Format_ARGB32_Premultiplied)) << "the line crosses the view";
            // The curve is flattened per piece, so its smoothed edge may move by a fraction of a pixel: every inked
            // pixel of each has ink beside it in the other, and both hold about as much ink.
            const auto ink = [](const QImage &image, int x, int y) {
                // Runs from 0 for white to 255 for black. Pixels outside the image count as empty,
                // so neighbours can be looked up at the borders.
                return image.rect().contains(x, y) ? 255 - qGray(image.pixel(x, y)) : 0;
            };
            // Counts the clearly inked pixels of a, 64 or more, that have no ink of at least 16 in
            // b among the same pixel and its eight neighbours. The lower second threshold accepts
            // ink that smoothing has spread more thinly. The count is one-sided, so it has to be
            // taken in both directions.
            const auto strayPixels = [&ink, view](const QImage &a, const QImage &b) {
                int stray = 0;
                for (int y = 0; y < view.height(); ++y) {
                    for (int x = 0; x < view.width(); ++x) {
                        if (ink(a, x, y) < 64)
                            continue;
                        bool near = false;
                        for (int dy = -1; dy <= 1 && !near; ++dy) {
                            for (int dx = -1; dx <= 1 && !near; ++dx)
                                near = ink(b, x + dx, y + dy) >= 16;
                        }
                        stray += !near;
                    }
                }
                return stray;
            };
            qint64 expectedInk = 0;
            qint64 seenInk = 0;
            int inked = 0;
            for (int y = 0; y < view.height(); ++y) {
                for (int x = 0; x < view.width(); ++x) {
                    expectedInk += ink(expected, x, y);
                    seenInk += ink(seen, x, y);
                    inked += ink(expected, x, y) >= 64;
                }
            }
            // Two almost empty images would pass the comparisons below without proving anything.
            EXPECT_GT(inked, 20) << "the view shows a stretch of the line";
            EXPECT_EQ(strayPixels(expected, seen), 0) << "the line drawn whole shows where the view's does not";
            // The reverse direction catches ink that the small view adds, such as a piece drawn in
            // the wrong place.
            EXPECT_EQ(strayPixels(seen, expected), 0);
            // The neighbour test tolerates a line that is slightly too thick or too thin; the
            // total ink, held to within 5 %, does not.
            EXPECT_NEAR(double(seenInk), double(expectedInk), 0.05 * double(expectedInk));
        }
    }
}

// Builds a group whose members keep the order given, duplicates included. A role left empty stays
// unset, which differs from having any of the named roles.
RelationGroupWithMembers relation(const QString &id, RelationGroupRecord::Status status, const QString &key,
                                  QList<std::pair<QString, std::optional<RelationMemberRecord::Role>>> members)
{
    RelationGroupWithMembers group;
    group.group.id = id;
    group.group.status = status;
    group.group.naturalKey = key;
    for (const auto &[ref, role] : members) {
        RelationMemberRecord member;
        member.groupId = id;
        member.refId = ref;
        member.role = role;
        group.members.append(member);
    }
    return group;
}

// Keeps the order of the edges, so comparing the ids also checks their sequence.
QStringList edgeIds(const QList<AssertedRelationEdge> &edges)
{
    QStringList ids;
    for (const AssertedRelationEdge &edge : edges)
        ids.append(edge.id);
    return ids;
}

TEST(AssertedRelationEdgeProjection, StarsFromTheHub)
{
    using S = RelationGroupRecord::Status;
    using R = RelationMemberRecord::Role;
    struct Case
    {
        const char *name;
        RelationGroupWithMembers group;
        QSet<QString> visible;
        QStringList edges;
    };
    // Ids read group:hub:member. The hub is the visible primary, else the visible latest, else the
    // smallest visible ref whatever the order of the list. With z hidden, members c, z, b leave b
    // and c, so b becomes the hub and the one edge is g:b:c. Hidden members get no edge, and fewer
    // than two visible ones leave nothing to join.
    const Case cases[] = {
        {"proposed draws nothing", relation("g", S::Proposed, "k", {{"a", {}}, {"b", {}}}), {"a", "b"}, {}},
        {"dismissed draws nothing", relation("g", S::Dismissed, "k", {{"a", {}}, {"b", {}}}), {"a", "b"}, {}},
        {"confirmed like asserted", relation("g", S::Confirmed, "k", {{"b", {}}, {"a", {}}}), {"a", "b"}, {"g:a:b"}},
        {"one visible member", relation("g", S::Asserted, "k", {{"a", {}}, {"b", {}}}), {"a"}, {}},
        {"latest is the hub", relation("g", S::Asserted, "k", {{"a", R::Superseded}, {"c", R::Latest}, {"b", {}}}),
         {"a", "b", "c"}, {"g:c:a", "g:c:b"}},
        {"hidden latest: smallest visible ref", relation("g", S::Asserted, "k",
                                                         {{"c", R::Superseded}, {"z", R::Latest}, {"b", {}}}),
         {"b", "c"}, {"g:b:c"}},
        {"primary before latest", relation("g", S::Asserted, "k",
                                           {{"raw", R::Primary}, {"a", R::Latest}, {"xmp", R::Sidecar}}),
         {"raw", "a", "xmp"}, {"g:raw:a", "g:raw:xmp"}},
        {"duplicate refs count once", relation("g", S::Asserted, "k", {{"a", {}}, {"a", {}}, {"b", {}}}),
         {"a", "b"}, {"g:a:b"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(edgeIds(AssertedRelationEdgeProjection::make({c.group}, c.visible)), c.edges) << c.name;
}

TEST(AssertedRelationEdgeProjection, GroupsOrderedByNaturalKeyStably)
{
    using S = RelationGroupRecord::Status;
    const QList<RelationGroupWithMembers> groups{
        relation("g2", S::Asserted, "b", {{"x", {}}, {"y", {}}}),
        relation("g1", S::Asserted, "a", {{"x", {}}, {"y", {}}}),
        relation("g3", S::Asserted, "b", {{"x", {}}, {"y", {}}}),
        relation("g0", S::Asserted, "é", {{"x", {}}, {"y", {}}}), // NFC "é" sorts after every ASCII key
        relation("g4", S::Asserted, "e\u0301", {{"x", {}}, {"y", {}}}),
    };
    const auto edges = AssertedRelationEdgeProjection::make(groups, {"x", "y"});
    // Groups with equal keys keep the order given, as g2 and g3 do. The decomposed key of g4 has
    // to be normalised to equal that of g0: compared raw, it starts with a plain "e" and would put
    // g4 before g0.
    EXPECT_EQ(edgeIds(edges), QStringList({"g1:x:y", "g2:x:y", "g3:x:y", "g0:x:y", "g4:x:y"}));
    EXPECT_EQ(AssertedRelationEdgeProjection::make(groups, {"x", "y"}), edges) << "same inputs, same ids and order";
}

} // namespace
} // namespace zelvo
