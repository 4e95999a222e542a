// Selection, hit testing and edges on a 10,000-card canvas with 500 associations and 200 relation clusters: the hit
// test of one mouse move (p50, p95), a marquee over about 2,000 visible cards, hovering a card whose file has 50
// associations (the edges shown and the peers outlined, then hidden again), and a selection change of 500 cards in
// view on the shown view, as one GUI turn: the change and the frame that paints it (median, p95, longest; selecting
// and clearing apart). Sizes: ZELVO_BENCH_CARDS, ZELVO_BENCH_ROUNDS. No peer tool hit-tests this canvas, so there is
// no ratio to print.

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
#include <QFile>
#include <QSet>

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

QString selectionBenchLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

/// Selects 500 cards in view and clears them again, `rounds` times each, on the shown view: each change and the
/// frame after it (the scene's dirty items gathered, the window painted), as the event loop runs them in one turn.
void measureSelectionChange(CanvasView &view, CanvasController &controller, int cards, int rounds)
{
    // At 0.45 about 28 × 17 cards fill the view: the first 500 of them in rows of 28.
    const double scale = 0.45;
    view.setViewport(scale, QPointF(10, 10));
    controller.syncWithView();
    QSet<QString> chosen;
    for (int row = 0; chosen.size() < 500 && row * columns < cards; ++row) {
        for (int column = 0; column < 28 && chosen.size() < 500; ++column)
            chosen.insert(QStringLiteral("c%1").arg(row * columns + column));
    }
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    std::vector<double> selecting, clearing, all;
    for (int i = 0; i < rounds; ++i) {
        for (const bool select : {true, false}) {
            const auto start = bench::Clock::now();
            controller.selection().setSelection(select ? chosen : QSet<QString>(), false);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
            const double ms = bench::secondsSince(start) * 1000;
            (select ? selecting : clearing).push_back(ms);
            all.push_back(ms);
        }
    }
    std::printf("selection change of %lld cards in view, change and frame: median %.2f ms, p95 %.2f ms, longest "
                "%.2f ms (selecting median %.2f, p95 %.2f; clearing median %.2f, p95 %.2f), load %s\n",
                qlonglong(chosen.size()), percentile(all, 0.5), percentile(all, 0.95),
                *std::max_element(all.begin(), all.end()), percentile(selecting, 0.5), percentile(selecting, 0.95),
                percentile(clearing, 0.5), percentile(clearing, 0.95), qPrintable(selectionBenchLoad()));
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

    // Shown, so that a frame paints.
    view.show();
    measureSelectionChange(view, controller, cards, std::min(rounds, 20));
    return 0;
}
