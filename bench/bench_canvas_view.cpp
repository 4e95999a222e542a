// The canvas view on a space of 10,000 cards in 300 groups (offscreen, CPU): the first apply, the first frame, an
// apply after moving one card, frame times over a scripted pan and then zoom, driven as gestures are (p50, p95,
// worst; wall and GUI-thread CPU; the pan and the zoom apart) with the number of cards attached meanwhile, the
// frames that follow once the gesture settles (until every face is drawn at its resolution) and those at rest after
// them, where a frame's time goes (the same viewports drawn by views that hold only the background, only the groups,
// only the cards), the card faces cached and resident memory after each pan and zoom and after parking two such
// spaces, a parked space shown again, and the GUI-thread stalls of parking (a space left mid-search, every card
// dimmed), retiring and releasing: the parking and retiring calls themselves and the longest event-loop turn while
// their layers are freed (and the older space forgets its thumbnails) in slices.
// Targets: a full-screen frame under 16 ms at p95, no stall over 16 ms.
// Sizes: ZELVO_BENCH_CARDS, ZELVO_BENCH_GROUPS, ZELVO_BENCH_FRAMES. No peer tool draws this canvas, so no ratio is
// printed.

#include "bench/bench_figures.h"
#include "bench/bench_space.h"

#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/canvas_parking.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_face_cache.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnail_generator.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

class SilentThumbnails final : public ThumbnailGenerator
{
public:
    void generate(const ThumbnailRequest &, Completion) override {}
};

CanvasSnapshot makeSpace(const QString &prefix, int cards, int groups)
{
    return bench::makeSnapshot(prefix, {.cards = cards, .groups = groups});
}

/// The viewport of frame `f` of `frames`: a pan across the first rows of groups, then a zoom out to a quarter and
/// back.
std::pair<double, QPointF> scriptedViewport(int f, int frames)
{
    const double t = double(f) / frames;
    const double scale = t < 0.5 ? 1.0 : 1.0 - 0.75 * std::sin((t - 0.5) * 2 * 3.14159265);
    return {scale, QPointF(-t * 12000 * scale, -t * 3000 * scale)};
}

bool isPanFrame(int f, int frames)
{
    return 2 * f < frames;
}

/// Moves the view to frame `f` of the script the way input does: a pinch about the top-left corner, then the pan
/// that remains (both mark the viewport as moving under a gesture). Without `gesture`, the viewport is set directly,
/// as a restored viewport is: every frame then draws every face it needs, as all frames did before pacing.
void stepGesture(CanvasView &view, int f, int frames, bool gesture = true)
{
    const auto [scale, translation] = scriptedViewport(f, frames);
    if (!gesture) {
        view.setViewport(scale, translation);
        return;
    }
    if (scale != view.viewportScale())
        view.zoom(scale, QPointF());
    view.pan(translation - view.translation());
}

double frameMs(CanvasView &view, QImage &image)
{
    const QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    QPainter painter(&image);
    view.render(&painter, QRectF(image.rect()), image.rect());
    painter.end();
    return double(timer.nsecsElapsed()) / 1e6;
}

struct FrameFigures
{
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<double> attached;

    /// Draws one frame of `view` into `image` and keeps its times and the cards attached.
    void measure(CanvasView &view, QImage &image)
    {
        const double cpuStart = bench::threadCpuMilliseconds();
        wall.push_back(frameMs(view, image));
        cpu.push_back(bench::threadCpuMilliseconds() - cpuStart);
        attached.push_back(double(view.attachedCardIds().size()));
    }

    void print(const char *what, int space) const
    {
        const auto slow = std::count_if(wall.begin(), wall.end(), [](double ms) { return ms > 16; });
        std::printf("space %d: %s over %zu frames: wall p50 %.2f ms, p95 %.2f ms, worst %.2f ms, %d over 16 ms "
                    "(target p95 < 16 ms); GUI-thread CPU p50 %.2f ms, p95 %.2f ms; attached cards mean %.0f, "
                    "max %.0f\n",
                    space + 1, what, wall.size(), bench::percentile(wall, 0.5), bench::percentile(wall, 0.95),
                    bench::percentile(wall, 1.0), int(slow), bench::percentile(cpu, 0.5), bench::percentile(cpu, 0.95),
                    std::accumulate(attached.begin(), attached.end(), 0.0) / double(std::max<size_t>(1, attached.size())),
                    attached.empty() ? 0.0 : *std::max_element(attached.begin(), attached.end()));
    }
};

/// Turns the event loop for longer than a gesture takes to settle.
void letGestureSettle(QApplication &app)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300)
        app.processEvents(QEventLoop::AllEvents, 10);
}

/// Turns the event loop until every sliced release (and the lot's sliced forgetting of thumbnails) has ended; the
/// longest turn.
double runReleases(QApplication &app, const CanvasParkingLot *lot = nullptr)
{
    double longest = 0;
    QElapsedTimer turn;
    // Queued hand-overs first, then the slices, which run a pause apart with idle turns between them.
    int idleSpins = 0;
    const auto pending = [lot] {
        return pendingSlicedReleases() > 0 || (lot && lot->pendingThumbnailForgets() > 0);
    };
    for (int spins = 0; spins < 1000000 && (idleSpins < 50 || pending()); ++spins) {
        turn.start();
        const bool worked = app.eventDispatcher()->processEvents(QEventLoop::AllEvents);
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        idleSpins = worked ? 0 : idleSpins + 1;
    }
    return longest;
}

/// Where a frame goes: the scripted viewports drawn by views holding only the background, only the groups and only
/// the cards (with faces cached apart, so the full view's faces stay as they were).
void printPhases(const std::shared_ptr<ThumbnailCache> &cache, AnimationDriver &driver, const CanvasSnapshot &full,
                 QSize screen, int frames)
{
    CanvasSnapshot groupsOnly = full;
    groupsOnly.cards.clear();
    CanvasSnapshot cardsOnly = full;
    cardsOnly.groups.clear();
    for (CardRecord &card : cardsOnly.cards)
        card.groupId.reset();
    struct Phase
    {
        const char *name;
        CanvasSnapshot snapshot;
        FrameFigures figures;
    };
    Phase phases[] = {{"background", CanvasSnapshot(), {}}, {"groups", groupsOnly, {}}, {"cards", cardsOnly, {}}};
    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    for (Phase &phase : phases) {
        CanvasView view(cache, &driver);
        view.setFaceCache(CardFaceCache::make());
        view.resize(screen);
        view.apply(phase.snapshot, {}, {}, false);
        frameMs(view, image);
        for (int f = 0; f < frames; ++f) {
            stepGesture(view, f, frames);
            phase.figures.measure(view, image);
        }
    }
    std::printf("where a frame goes (views holding one part only), p50/p95 wall | CPU:");
    for (const Phase &phase : phases) {
        const FrameFigures &f = phase.figures;
        std::printf(" %s %.2f/%.2f | %.2f/%.2f ms;", phase.name, bench::percentile(f.wall, 0.5),
                    bench::percentile(f.wall, 0.95), bench::percentile(f.cpu, 0.5), bench::percentile(f.cpu, 0.95));
    }
    std::printf("\n");
}

FrameFigures runScript(CanvasView &view, QImage &image, int frames, bool gesture, FrameFigures *zoom)
{
    FrameFigures pan;
    for (int f = 0; f < frames; ++f) {
        stepGesture(view, f, frames, gesture);
        (isPanFrame(f, frames) ? pan : *zoom).measure(view, image);
    }
    return pan;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10000);
    const int groups = bench::intFromEnvironment("ZELVO_BENCH_GROUPS", 300);
    const int frames = bench::intFromEnvironment("ZELVO_BENCH_FRAMES", 120);
    const QSize screen(2560, 1600);

    AnimationDriver driver(std::make_shared<ManualMediaClock>(0));
    const auto cache =
        std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, std::make_shared<SilentThumbnails>());
    CanvasParkingLot lot(2);
    const double baseline = bench::residentMegabytes();
    std::printf("canvas view: %d cards in %d groups, %dx%d offscreen\n", cards, groups, screen.width(),
                screen.height());

    double longestParking = 0;
    double longestReleasing = 0;
    for (int space = 0; space < 2; ++space) {
        const QString prefix = QStringLiteral("S%1").arg(space);
        CanvasSnapshot snapshot = makeSpace(prefix, cards, groups);
        auto view = std::make_unique<CanvasView>(cache, &driver);
        view->resize(screen);
        QImage image(screen, QImage::Format_ARGB32_Premultiplied);

        auto start = bench::Clock::now();
        view->apply(snapshot, {}, {}, false);
        const double firstApply = bench::secondsSince(start) * 1000;
        const double firstFrame = frameMs(*view, image);

        snapshot.cards[cards / 2].x += 40;
        start = bench::Clock::now();
        view->apply(snapshot, {}, {}, false);
        const double moveOne = bench::secondsSince(start) * 1000;

        FrameFigures zoom;
        const FrameFigures pan = runScript(*view, image, frames, true, &zoom);
        // The gesture ends: the frames that follow draw what it left scaled or outlined, until nothing changes.
        letGestureSettle(app);
        FrameFigures settled;
        for (int f = 0; f < 200; ++f) {
            const auto before = std::make_pair(view->faceCache().faceCount(), view->faceCache().usedBytes());
            settled.measure(*view, image);
            const bool worked = app.eventDispatcher()->processEvents(QEventLoop::AllEvents);
            if (!worked && before == std::make_pair(view->faceCache().faceCount(), view->faceCache().usedBytes()))
                break;
        }
        // At rest at the zoom the script ends on (between steps of two): what any repaint costs from then on.
        FrameFigures resting;
        for (int f = 0; f < 20; ++f)
            resting.measure(*view, image);
        std::printf("space %d: first apply %.1f ms, first frame %.1f ms, apply after moving one card %.1f ms\n",
                    space + 1, firstApply, firstFrame, moveOne);
        pan.print("pan", space);
        zoom.print("zoom", space);
        settled.print("frames after the gesture settles", space);
        const QString restingName = QStringLiteral("frames at rest at %1x").arg(view->viewportScale(), 0, 'f', 3);
        resting.print(qPrintable(restingName), space);
        const CardFaceCache &faces = view->faceCache();
        std::printf("space %d: card faces cached: %d, %.1f MB of a %.0f MB budget; resident memory %.0f MB\n",
                    space + 1, faces.faceCount(), double(faces.usedBytes()) / (1 << 20),
                    double(faces.budgetBytes()) / (1 << 20), bench::residentMegabytes());

        if (space == 0) {
            printPhases(cache, driver, snapshot, screen, frames);
            // The same script without pacing, in a view with faces of its own: the figures before it.
            CanvasView unpaced(cache, &driver);
            unpaced.setFaceCache(CardFaceCache::make());
            unpaced.resize(screen);
            unpaced.apply(snapshot, {}, {}, false);
            frameMs(unpaced, image);
            FrameFigures unpacedZoom;
            runScript(unpaced, image, frames, false, &unpacedZoom).print("pan without pacing", space);
            unpacedZoom.print("zoom without pacing", space);
        }

        // The space is left mid-search: every card dimmed, a few hundred selected.
        for (const CardRecord &card : snapshot.cards) {
            CardLayer *layer = view->cardLayer(card.id);
            layer->setSearchDimmed(true);
            if (card.zOrder % 20 == 0)
                layer->setInteraction(CardLayer::InteractionState::Selected, true);
        }
        // The second space is cleaned in the parking call's place, as the call did before the view taking the
        // layers up again did it: the figure the call had.
        double eagerCleaning = 0;
        if (space == 1) {
            const double cleaningCpu = bench::threadCpuMilliseconds();
            for (const CardRecord &card : snapshot.cards) {
                CardLayer &layer = *view->cardLayer(card.id);
                if (layer.currentInteraction() != CardLayer::InteractionState::Normal)
                    layer.setInteraction(CardLayer::InteractionState::Normal, true);
                layer.setAssociationPeer(false);
                layer.setSearchDimmed(false);
                layer.setAppDockCoverageEmphasis(false);
                layer.setPortVisible(false);
            }
            eagerCleaning = bench::threadCpuMilliseconds() - cleaningCpu;
        }
        start = bench::Clock::now();
        double cpuStart = bench::threadCpuMilliseconds();
        CanvasView::PreparedCardLayers parked = view->takeLayersForParking();
        const double parking = bench::secondsSince(start) * 1000;
        const double parkingCpu = bench::threadCpuMilliseconds() - cpuStart;
        if (space == 1)
            std::printf("space 2: cleaning its %lld dimmed card layers (%lld selected) in the parking call, as "
                        "before: %.2f ms more GUI-thread CPU\n",
                        static_cast<long long>(parked.size()), static_cast<long long>((cards + 19) / 20),
                        eagerCleaning);
        const auto parkedCount = static_cast<long long>(parked.size());
        start = bench::Clock::now();
        cpuStart = bench::threadCpuMilliseconds();
        lot.park(&lot, prefix, snapshot, std::nullopt, std::move(parked));
        const double lotPark = bench::secondsSince(start) * 1000;
        const double lotParkCpu = bench::threadCpuMilliseconds() - cpuStart;
        start = bench::Clock::now();
        view.reset();
        const double viewEnd = bench::secondsSince(start) * 1000;
        const double parkTurn = runReleases(app, &lot);
        std::printf("space %d: parking %lld card layers: the view's call %.2f ms (CPU %.2f ms), the lot's %.2f ms "
                    "(CPU %.2f ms), the view's end %.2f ms, longest event-loop turn after them %.2f ms\n",
                    space + 1, parkedCount, parking, parkingCpu, lotPark, lotParkCpu, viewEnd, parkTurn);
        longestParking = std::max({longestParking, parking, lotPark, viewEnd, parkTurn});
    }
    std::printf("resident memory after parking two spaces: %.0f MB (%.0f MB above the start; card faces %.1f MB)\n",
                bench::residentMegabytes(), bench::residentMegabytes() - baseline,
                double(CardFaceCache::shared()->usedBytes()) / (1 << 20));

    auto start = bench::Clock::now();
    // The first space comes back (its parked layers in a new view), then its view retires: the retiring call only
    // takes the items out of the scene; items and layers go in slices.
    {
        std::optional<CanvasParkingLot::Parked> back = lot.take(&lot, QStringLiteral("S0"));
        auto view = std::make_unique<CanvasView>(cache, &driver);
        view->resize(screen);
        start = bench::Clock::now();
        view->apply(back->snapshot, {}, {}, false, back->layers);
        const double comeBack = bench::secondsSince(start) * 1000;
        back.reset();
        QImage image(screen, QImage::Format_ARGB32_Premultiplied);
        const double frame = frameMs(*view, image);
        start = bench::Clock::now();
        view->retire();
        const double retiring = bench::secondsSince(start) * 1000;
        view.reset();
        std::printf("space 1 shown again from its parked layers: apply %.1f ms, first frame %.1f ms; retiring its "
                    "view: %.2f ms on the GUI thread\n",
                    comeBack, frame, retiring);
        longestReleasing = std::max({longestReleasing, retiring, runReleases(app)});
    }
    // Dropping the other parked space releases its layers in slices.
    start = bench::Clock::now();
    lot.drop(QStringLiteral("S1"));
    const double dropping = bench::secondsSince(start) * 1000;
    longestReleasing = std::max({longestReleasing, dropping, runReleases(app)});
    std::printf("longest GUI-thread turn while parking (the calls and the slices after them): %.2f ms; while "
                "retiring and releasing: %.2f ms (target < 16 ms)\n",
                longestParking, longestReleasing);
    std::printf("resident memory after release: %.0f MB\n", bench::residentMegabytes());
    return 0;
}
