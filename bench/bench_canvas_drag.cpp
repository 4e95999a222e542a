// Dragging on a 10,000-card canvas, through real pointer events on the shown view: one card dragged out of its
// group into the next one (snapping and group gravity on the way), 50 selected cards dragged together, and a group
// of about 300 cards dragged by its title bar. For each pointer move it prints the GUI-thread cost of one turn (the
// event, the animation tick, and the frame: the repaint of what the turn made dirty, as the event loop paints it;
// median, p95 and max; target under 16 ms), the event and the frame apart, the share of the view a frame painted,
// the frames drawn during the drag, and the time from the release to the settled snapshot with its frames.
// Sizes: ZELVO_BENCH_CARDS, ZELVO_BENCH_ROUNDS (pointer moves per drag), ZELVO_BENCH_SELECTED (cards in the
// selection dragged together, 50 by default). ZELVO_BENCH_FULL_REPAINT=1 repaints the whole view each frame instead
// (the cost of a frame while the viewport moves too). ZELVO_BENCH_ONLY=selected runs the selection's drag alone
// (for a profile of it).
//
// The delegate allows edits (the default one answers as an archived space, where no drag starts), and a drag
// leaving the view is kept by a recording starter rather than run as a system drag. A drag that never starts is
// an error: the figures would then measure a press that waits for its threshold.

#include "bench/bench_canvas_doubles.h"
#include "bench/bench_figures.h"
#include "bench/bench_space.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_drag_session.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/pointer_session.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "tests/kit/canvas_view/canvas_drop_reading.h"

#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPaintEvent>

#include <cstdio>
#include <ctime>
#include <functional>
#include <variant>
#include <vector>

using namespace zelvo;
using bench::percentile;

namespace {

class DragBenchThumbnails final : public ThumbnailGenerator
{
public:
    void generate(const ThumbnailRequest &, Completion) override {}
};

/// Keeps the reported moves so that the bench can hand back the snapshot a store would.
class DragBenchDelegate final : public bench::GestureAllowingDelegate
{
public:
    QList<CardMove> moves;
    QList<GroupFrame> groups;
    int reports = 0;

    // The drops run the space's move commands; their arguments carry the moves.
    nlohmann::json runCommand(CanvasView &, const QString &id, const nlohmann::json &arguments) override
    {
        if (id != u"applyCardMoves" && id != u"applyGroupMoves" && id != u"dropSelection")
            return nullptr;
        moves = testing_canvas_view::dropMoves(arguments);
        if (id != u"applyCardMoves")
            groups = testing_canvas_view::dropGroupFrames(arguments);
        ++reports;
        return nullptr;
    }
};

/// Keeps a drag that leaves the view instead of running a system drag.
class DragBenchStarter final : public CanvasDragSessionStarting
{
public:
    int started = 0;
    void start(CanvasView &, const CanvasDragRequest &, std::function<void()> done) override
    {
        ++started;
        done();
    }
};

/// Counts what the view's paints cover.
class DragBenchPaintMeter final : public QObject
{
public:
    qint64 paintedPixels = 0;
    int paints = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region())
                paintedPixels += qint64(rect.width()) * rect.height();
        }
        return false;
    }
};

struct DragFigures
{
    std::vector<double> events; ///< The pointer move's own handling.
    std::vector<double> frames; ///< The animation tick and the repaint after a move.
    std::vector<double> painted; ///< The share of the view each of those frames painted.
    std::vector<double> turns;  ///< The move, the animation tick and the repaint: one GUI turn.
    std::vector<double> turnsCpu; ///< The same turns in the thread's CPU time, which a busy machine does not inflate.
    int dragFrames = 0;         ///< Ticks during the drag that had an animation to run.
    double release = 0;         ///< From the release to the settled snapshot, its frames included.
    double releaseTurn = 0;     ///< The release, the snapshot applied and the first frame after it.
    double releaseEvent = 0;    ///< The release's own handling (the drop).
    double applied = 0;         ///< The snapshot the store hands back applied to the view.
    std::vector<double> settle; ///< Each frame after the release.
    std::vector<double> settleCpu; ///< The same frames in the thread's CPU time.
};

struct DragBench
{
    CanvasView &view;
    CanvasController &controller;
    AnimationDriver &driver;
    ManualMediaClock &clock;
    DragBenchDelegate &delegate;
    DragBenchPaintMeter &meter;
    bool fullRepaint = false;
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

    bool dragging() const
    {
        const PointerSession &session = controller.pointerState().mouseSession;
        return std::holds_alternative<MouseSession::DraggingCards>(session)
               || std::holds_alternative<MouseSession::DraggingSelection>(session)
               || std::holds_alternative<MouseSession::DraggingGroup>(session);
    }

    /// One frame: the animation tick, then what the turn left dirty is painted, as the event loop does after a move
    /// (the scene gathers its dirty items in a posted call, the window paints in a posted update request).
    double frame(bool &animated, double *paintedShare = nullptr)
    {
        clock.advance(1.0 / 60);
        const qint64 before = meter.paintedPixels;
        const auto start = bench::Clock::now();
        animated = driver.isRunning();
        driver.tick();
        if (fullRepaint) {
            view.viewport()->repaint();
        } else {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
        }
        const double ms = bench::secondsSince(start) * 1000;
        if (paintedShare)
            *paintedShare = double(meter.paintedPixels - before) / (double(view.viewport()->width()) * view.viewport()->height());
        return ms;
    }

    /// Presses at `from` and moves `steps` times towards `to`; false when no drag is running at the end.
    bool drag(QPointF from, QPointF to, int steps, DragFigures &figures)
    {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            const QPointF at = from + (to - from) * (double(i) / steps);
            const auto start = bench::Clock::now();
            const double cpu = bench::threadCpuMilliseconds();
            send(QEvent::MouseMove, at, Qt::LeftButton);
            const double event = bench::secondsSince(start) * 1000;
            bool animated = false;
            double share = 0;
            const double tick = frame(animated, &share);
            figures.events.push_back(event);
            figures.frames.push_back(tick);
            figures.painted.push_back(share);
            figures.turns.push_back(event + tick);
            figures.turnsCpu.push_back(bench::threadCpuMilliseconds() - cpu);
            figures.dragFrames += animated ? 1 : 0;
        }
        // The first small moves may stay under the drag threshold; by the last one the drag must run.
        return dragging();
    }

    /// Releases at `at`, applies the snapshot the store would hand back and runs the animations to their end.
    void release(QPointF at, CanvasSnapshot &snapshot, DragFigures &figures)
    {
        const auto start = bench::Clock::now();
        send(QEvent::MouseButtonRelease, at, Qt::NoButton);
        figures.releaseEvent = bench::secondsSince(start) * 1000;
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
        const auto applyStart = bench::Clock::now();
        view.apply(snapshot, {}, {}, true);
        figures.applied = bench::secondsSince(applyStart) * 1000;
        bool applied = false;
        frame(applied);
        figures.releaseTurn = bench::secondsSince(start) * 1000;
        for (int i = 0; i < 240 && driver.isRunning(); ++i) {
            bool animated = false;
            const double cpu = bench::threadCpuMilliseconds();
            figures.settle.push_back(frame(animated));
            figures.settleCpu.push_back(bench::threadCpuMilliseconds() - cpu);
        }
        figures.release = bench::secondsSince(start) * 1000;
        delegate.moves.clear();
        delegate.groups.clear();
        controller.selection().setSelection({}, false);
        controller.syncWithView();
    }
};

void printFigures(const char *what, const DragFigures &figures)
{
    std::printf("%s: per pointer move GUI turn median %.2f ms, p95 %.2f ms, max %.2f ms (event alone median %.2f, "
                "p95 %.2f; frame alone median %.2f, p95 %.2f, painting %.0f%% of the view at the median; CPU median "
                "%.2f, p95 %.2f); %d animated frames in %zu moves; release to settled %.1f ms (%zu frames, p95 %.2f ms, max %.2f ms, CPU p95 %.2f ms; "
                "the release, the snapshot and the first frame %.2f ms: the release alone %.2f ms, the snapshot "
                "applied %.2f ms)\n",
                what, percentile(figures.turns, 0.5), percentile(figures.turns, 0.95),
                figures.turns.empty() ? 0.0 : *std::max_element(figures.turns.begin(), figures.turns.end()),
                percentile(figures.events, 0.5), percentile(figures.events, 0.95), percentile(figures.frames, 0.5),
                percentile(figures.frames, 0.95), 100 * percentile(figures.painted, 0.5),
                percentile(figures.turnsCpu, 0.5), percentile(figures.turnsCpu, 0.95), figures.dragFrames,
                figures.turns.size(), figures.release, figures.settle.size(), percentile(figures.settle, 0.95),
                figures.settle.empty() ? 0.0 : *std::max_element(figures.settle.begin(), figures.settle.end()),
                percentile(figures.settleCpu, 0.95), figures.releaseTurn, figures.releaseEvent, figures.applied);
}

QString machineLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(u' ', 0, 2);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10000, 400);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_ROUNDS", 120, 10);
    const int selectedCount = bench::intFromEnvironment("ZELVO_BENCH_SELECTED", 50, 2);
    const bool selectionOnly = qEnvironmentVariable("ZELVO_BENCH_ONLY") == u"selected";

    // About 300 cards in each group.
    bench::SpaceShape shape;
    shape.cards = cards;
    shape.groups = std::max(2, cards / 300);
    CanvasSnapshot snapshot = bench::makeSnapshot(QStringLiteral("b"), shape);

    auto clock = std::make_shared<ManualMediaClock>(0);
    AnimationDriver driver(clock);
    CanvasView view(std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes,
                                                     std::make_shared<DragBenchThumbnails>()),
                    &driver);
    view.defersThumbnailRequestsUntilMounted = true;
    view.resize(2560, 1600);
    const auto delegate = std::make_shared<DragBenchDelegate>();
    view.delegate = delegate;
    view.apply(snapshot, {}, {}, false);
    DragBenchPaintMeter meter;
    view.viewport()->installEventFilter(&meter);
    view.show();
    // Exposed, so that a repaint draws.
    QCoreApplication::processEvents();
    CanvasController controller(view);
    const auto starter = std::make_shared<DragBenchStarter>();
    controller.setDragSessionStarter(starter);
    // The first two groups side by side fill the view at a zoom that shows their cards.
    const GroupRecord first = snapshot.groups.first();
    const GroupRecord second = snapshot.groups[1];
    const double scale = 0.5;
    view.setViewport(scale, QPointF(1280, 800) - QPointF(second.x, first.y + first.h / 2) * scale);
    controller.syncWithView();
    DragBench bench{view, controller, driver, *clock, *delegate, meter};
    bench.fullRepaint = qEnvironmentVariableIntValue("ZELVO_BENCH_FULL_REPAINT") == 1;
    // Whatever the setup left to build or paint is done before the first drag.
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    std::printf("canvas drag: %d cards in %lld groups, %d moves per drag, %s, load %s\n", cards,
                qlonglong(snapshot.groups.size()), rounds,
                bench.fullRepaint ? "whole view repainted each frame" : "dirty regions painted each frame",
                qPrintable(machineLoad()));

    QStringList firstCards;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId == first.id)
            firstCards.append(card.id);
    }
    const auto centre = [&view](const QString &id) { return view.cardLayer(id)->modelFrame().center(); };
    const QPointF into = QPointF(second.x + 200, second.y + 200);
    int failed = 0;
    const auto run = [&](const char *what, QPointF from, QPointF to) {
        DragFigures figures;
        const int reports = delegate->reports;
        const bool started = bench.drag(from, to, rounds, figures);
        bench.release(to, snapshot, figures);
        if (!started || delegate->reports == reports) {
            std::printf("%s: the drag did not start or reported nothing\n", what);
            ++failed;
            return;
        }
        printFigures(what, figures);
    };

    // One card of the first group carried into the second.
    const QString single = firstCards.first();
    const QPointF across = into - centre(single);
    if (!selectionOnly)
        run("one card", centre(single), into);

    // Selected cards of the first group (50 by default), pressed on one of them and carried into the second.
    QSet<QString> selected;
    for (const QString &id : firstCards.mid(1, selectedCount))
        selected.insert(id);
    controller.selection().setSelection(selected, false);
    const QString pressed = firstCards.at(1);
    const QByteArray selectedName = QByteArray::number(qlonglong(selected.size())) + " selected cards";
    run(selectedName.constData(), centre(pressed), centre(pressed) + across);
    if (selectionOnly)
        return failed == 0 ? 0 : 1;

    // The second group, about 300 cards, dragged by its title bar down and to the left.
    const QPointF title(second.x + second.w / 2, second.y + 6);
    run("a group of 300 cards", title, title + QPointF(-300, 500));
    if (starter->started > 0)
        std::printf("(%d drags left the view and went out as files)\n", starter->started);
    return failed == 0 ? 0 : 1;
}
