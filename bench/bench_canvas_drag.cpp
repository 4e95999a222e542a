// Dragging on a 10,000-card canvas: 50 selected cards dragged with snapping and group gravity, a group of about 300
// cards dragged, and the release up to the settled snapshot. Prints the GUI-thread time per drag event (p50, p95)
// and per animation frame after the release (target: under 16 ms each). Sizes: ZELVO_BENCH_CARDS,
// ZELVO_BENCH_ROUNDS.

#include "bench/bench_figures.h"
#include "bench/bench_space.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/thumbnail_cache.h"

#include <QApplication>
#include <QMouseEvent>

#include <cstdio>
#include <vector>

using namespace zelvo;
using bench::percentile;

namespace {

/// Keeps the reported moves so that the bench can hand back the snapshot a store would.
class DragBenchDelegate final : public CanvasViewDelegate
{
public:
    QList<CardMove> moves;
    QList<GroupFrame> groups;

    void didMoveCards(CanvasView &, const QList<CardMove> &) override {}
    void didMoveCards(CanvasView &, const QList<CardMove> &cardMoves, const QList<CardGroupChange> &,
                      const CanvasZIslandRaiseRequest &) override
    {
        moves = cardMoves;
    }
    void didMoveGroups(CanvasView &, const QList<GroupFrame> &frames, const QList<CardMove> &cardMoves,
                       const CanvasZIslandRaiseRequest &) override
    {
        groups = frames;
        moves = cardMoves;
    }
    void didChangeSelection(CanvasView &, const QSet<QString> &) override {}
    void didMoveCardToGroup(CanvasView &, const QString &, const std::optional<QString> &) override {}
    void didMoveGroup(CanvasView &, const QString &, const QRectF &) override {}
    void didChangeViewport(CanvasView &, const CanvasViewport &) override {}
    bool canSetGroupDisplayStyle(CanvasView &, const QString &) override { return true; }
    void didDropFiles(CanvasView &, const QList<QUrl> &, QPointF) override {}
    void didRequestGroupFor(CanvasView &, const QStringList &) override {}
    void didDoubleClickGroupTitle(CanvasView &, const QString &) override {}
};

struct DragBench
{
    CanvasView &view;
    AnimationDriver &driver;
    ManualMediaClock &clock;
    quint64 time = 1000;

    void send(QEvent::Type type, QPointF canvas, Qt::MouseButtons buttons)
    {
        const QPointF at = view.viewPoint(canvas);
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(time);
        time += 16;
        QCoreApplication::sendEvent(view.viewport(), &event);
    }

    /// Presses at `from`, moves `steps` times towards `to`, timing each move and one animation frame after it.
    void drag(QPointF from, QPointF to, int steps, std::vector<double> &events, std::vector<double> &frames)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            const QPointF at = from + (to - from) * (double(i) / steps);
            auto start = bench::Clock::now();
            send(QEvent::MouseMove, at, Qt::LeftButton);
            events.push_back(bench::secondsSince(start) * 1000);
            clock.advance(1.0 / 60);
            start = bench::Clock::now();
            driver.tick();
            frames.push_back(bench::secondsSince(start) * 1000);
        }
    }

    /// Releases at `at`, applies the snapshot the store would hand back and runs the animations to their end.
    double release(QPointF at, const DragBenchDelegate &delegate, CanvasSnapshot &snapshot,
                   std::vector<double> &frames)
    {
        const auto start = bench::Clock::now();
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
        QHash<QString, const CardMove *> moved;
        for (const CardMove &move : delegate.moves)
            moved.insert(move.cardId, &move);
        for (CardRecord &card : snapshot.cards) {
            if (const CardMove *move = moved.value(card.id)) {
                card.x = move->x;
                card.y = move->y;
            }
        }
        for (GroupRecord &group : snapshot.groups) {
            for (const CanvasViewDelegate::GroupFrame &frame : delegate.groups) {
                if (frame.groupId == group.id) {
                    group.x = frame.frame.x();
                    group.y = frame.frame.y();
                }
            }
        }
        view.apply(snapshot, {}, {}, true);
        for (int i = 0; i < 120 && driver.isRunning(); ++i) {
            clock.advance(1.0 / 60);
            const auto frame = bench::Clock::now();
            driver.tick();
            frames.push_back(bench::secondsSince(frame) * 1000);
        }
        return bench::secondsSince(start) * 1000;
    }
};

void printFigures(const char *what, const std::vector<double> &events, const std::vector<double> &frames,
                  double release, const std::vector<double> &settle)
{
    std::printf("%s: drag event p50 %.2f ms, p95 %.2f ms; frame p95 %.2f ms; release to settled %.1f ms "
                "(%zu frames, p95 %.2f ms)\n",
                what, percentile(events, 0.5), percentile(events, 0.95), percentile(frames, 0.95), release,
                settle.size(), settle.empty() ? 0.0 : percentile(settle, 0.95));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10000, 400);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_ROUNDS", 120, 10);

    // About 300 cards in each group.
    bench::SpaceShape shape;
    shape.cards = cards;
    shape.groups = std::max(1, cards / 300);
    CanvasSnapshot snapshot = bench::makeSnapshot(QStringLiteral("b"), shape);

    auto clock = std::make_shared<ManualMediaClock>(0);
    AnimationDriver driver(clock);
    CanvasView view(std::make_shared<ThumbnailCache>(), &driver);
    view.defersThumbnailRequestsUntilMounted = true;
    view.resize(2560, 1600);
    const auto delegate = std::make_shared<DragBenchDelegate>();
    view.delegate = delegate;
    view.apply(snapshot, {}, {}, false);
    view.show();
    CanvasController controller(view);
    // The first group fills the view at a zoom that shows its cards and its neighbours.
    const GroupRecord &first = snapshot.groups.first();
    const double scale = 0.5;
    view.setViewport(scale, QPointF(1280, 800) - QPointF(first.x + first.w / 2, first.y + first.h / 2) * scale);
    controller.syncWithView();
    DragBench bench{view, driver, *clock};

    // 50 cards of the first group selected and dragged towards its neighbour, snapping and pulled on the way.
    QSet<QString> selected;
    QString pressed;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId == first.id && selected.size() < 50) {
            selected.insert(card.id);
            if (pressed.isEmpty())
                pressed = card.id;
        }
    }
    controller.selection().setSelection(selected, false);
    const QPointF from = view.cardLayer(pressed)->modelFrame().center();
    std::vector<double> events, frames, settle;
    bench.drag(from, from + QPointF(first.w + 40, 30), rounds, events, frames);
    double release = bench.release(from + QPointF(first.w + 40, 30), *delegate, snapshot, settle);
    printFigures("50 selected cards", events, frames, release, settle);

    // The second group, about 300 cards, dragged by its title bar.
    controller.syncWithView();
    controller.selection().setSelection({}, false);
    const GroupRecord second = snapshot.groups.size() > 1 ? snapshot.groups[1] : first;
    const QPointF title(second.x + second.w / 2, second.y + 6);
    events.clear();
    frames.clear();
    settle.clear();
    delegate->moves.clear();
    bench.drag(title, title + QPointF(-300, 500), rounds, events, frames);
    release = bench.release(title + QPointF(-300, 500), *delegate, snapshot, settle);
    printFigures("a group of 300 cards", events, frames, release, settle);
    return 0;
}
