// Selection, hit testing and edges on a 10,000-card canvas with 500 associations and 200 relation clusters: the hit
// test of one mouse move (p50, p95), a marquee over about 2,000 visible cards, and hovering a card whose file has 50
// associations (the edges shown and the peers outlined, then hidden again). Sizes: ZELVO_BENCH_CARDS,
// ZELVO_BENCH_ROUNDS. No peer tool hit-tests this canvas, so there is no ratio to print.

#include "bench/bench_figures.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/hit_test.h"
#include "kit/canvas_view/marquee_selection.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/thumbnail_cache.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

using namespace zelvo;
using bench::percentile;

namespace {

constexpr double pitch = 200;
constexpr int columns = 100;

CanvasSnapshot makeSnapshot(int cards)
{
    CanvasSnapshot snapshot;
    for (int i = 0; i < cards; ++i) {
        CardRecord card;
        card.id = QStringLiteral("c%1").arg(i);
        card.fileRefId = QStringLiteral("r%1").arg(i);
        card.x = (i % columns) * pitch;
        card.y = (i / columns) * pitch;
        card.zOrder = i;
        snapshot.cards.append(card);
        FileRefRecord ref;
        ref.id = card.fileRefId;
        ref.currentPath = QStringLiteral("/bench/f%1.txt").arg(i);
        ref.originalPath = ref.currentPath;
        snapshot.refsById.insert(ref.id, ref);
    }
    // 50 associations from the hovered file r0, 450 spread over the rest.
    for (int i = 0; i < 500; ++i) {
        AssociationRecord link;
        link.id = QStringLiteral("a%1").arg(i);
        link.fromRefId = i < 50 ? QStringLiteral("r0") : QStringLiteral("r%1").arg((i * 37) % cards);
        link.toRefId = QStringLiteral("r%1").arg((i * 53 + 1) % cards);
        snapshot.associations.append(link);
    }
    for (int g = 0; g < 200; ++g) {
        RelationGroupWithMembers group;
        group.group.id = QStringLiteral("rel%1").arg(g);
        group.group.naturalKey = group.group.id;
        for (int m = 0; m < 4; ++m) {
            RelationMemberRecord member;
            member.groupId = group.group.id;
            member.refId = QStringLiteral("r%1").arg((g * 41 + m * 7) % cards);
            group.members.append(member);
        }
        snapshot.relationGroups.append(group);
    }
    return snapshot;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10000, 200);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_ROUNDS", 2000, 10);

    AnimationDriver driver(std::make_shared<ManualMediaClock>(0));
    CanvasView view(std::make_shared<ThumbnailCache>(), &driver);
    // No thumbnails: the figures are about hits and edges.
    view.defersThumbnailRequestsUntilMounted = true;
    view.resize(2560, 1600);
    const CanvasSnapshot snapshot = makeSnapshot(cards);
    auto start = bench::Clock::now();
    view.apply(snapshot, {}, {}, false);
    CanvasController controller(view);
    std::printf("apply + controller sync, %d cards: %.1f ms\n", cards, bench::secondsSince(start) * 1000);

    // One hit test per mouse move at random points over the whole canvas.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> x(0, columns * pitch), y(0, (cards / columns) * pitch);
    std::vector<double> hits;
    int found = 0;
    for (int i = 0; i < rounds; ++i) {
        const QPointF point(x(random), y(random));
        start = bench::Clock::now();
        found += CanvasHitTest::hitCard(controller.hitState(), point) != nullptr;
        hits.push_back(bench::secondsSince(start) * 1e6);
    }
    std::printf("hit test per mouse move: p50 %.1f µs, p95 %.1f µs (%d of %d moves over a card)\n",
                percentile(hits, 0.5), percentile(hits, 0.95), found, rounds);

    // A marquee over 50 × 40 cards.
    const QRectF marquee(-10, -10, 50 * pitch, 40 * pitch);
    std::vector<double> marquees;
    for (int i = 0; i < 50; ++i) {
        start = bench::Clock::now();
        MarqueeSelection::selectMarquee(controller.hitState(), controller.selection(),
                                        marquee.adjusted(0, 0, i % 2, 0));
        marquees.push_back(bench::secondsSince(start) * 1000);
    }
    std::printf("marquee over %lld cards: p50 %.2f ms, p95 %.2f ms\n",
                qlonglong(controller.selection().selection().size()), percentile(marquees, 0.5),
                percentile(marquees, 0.95));
    controller.selection().setSelection({}, false);

    // Hovering the card whose file has 50 associations, then leaving it.
    std::vector<double> hovers;
    qsizetype peers = 0;
    for (int i = 0; i < 100; ++i) {
        start = bench::Clock::now();
        controller.selection().hoveredCardId = QStringLiteral("c0");
        controller.edges().refreshAssociationEdges();
        hovers.push_back(bench::secondsSince(start) * 1000);
        peers = controller.edges().peerHighlightedCardIds().size();
        controller.edges().clearHover(true, false);
    }
    std::printf("hover over a card with 50 edges: p50 %.2f ms, p95 %.2f ms (%lld peers outlined)\n",
                percentile(hovers, 0.5), percentile(hovers, 0.95),
                qlonglong(peers));
    return 0;
}
