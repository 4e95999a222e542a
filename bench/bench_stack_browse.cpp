// Browsing a large stack and a full calendar day: a collapsed group of 5,000 cards opened in the stack browse panel
// (open time, then one frame per scroll step: p50, p95 and the worst, the tiles alive and made, the thumbnail
// requests), and a calendar day of 1,000 files refreshed in the day drawer (p50, p95, worst). Every GUI turn should
// stay under 16 ms. Sizes: ZELVO_BENCH_MEMBERS, ZELVO_BENCH_DAY_ITEMS, ZELVO_BENCH_ROUNDS.

#include "bench/bench_figures.h"
#include "bench/bench_turn_probe.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/stack_browse_view.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnail_generator.h"

#include <QApplication>
#include <QFile>
#include <QScrollBar>

#include <atomic>
#include <cstdio>
#include <vector>

using namespace zelvo;
using bench::percentile;

namespace {

/// Answers every thumbnail at once with a small grey picture and counts the requests.
class CountingThumbnails final : public ThumbnailGenerator
{
public:
    // Atomic, so the count stays right even if requests come from a thread other than the one that
    // prints it.
    std::atomic<int> requests{0};
    // The completion runs before this call returns and the request itself is ignored, so no file
    // is read and no decoding time enters the figures.
    void generate(const ThumbnailRequest &, Completion completion) override
    {
        ++requests;
        QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        completion(image);
    }
};

// Only the record is built. Nothing is created at the path, which is enough because
// CountingThumbnails never opens it.
FileRefRecord benchRef(const QString &id)
{
    FileRefRecord ref;
    ref.id = id;
    ref.currentPath = QStringLiteral("/bench/%1.jpg").arg(id);
    ref.originalPath = ref.currentPath;
    return ref;
}

// Card i is "s<i>" and points to reference "rs<i>". The same string must be the key in refsById,
// or the card has no file record to be looked up.
CanvasSnapshot stackSnapshot(int members)
{
    CanvasSnapshot snapshot;
    GroupRecord stack;
    stack.id = QStringLiteral("stack");
    stack.name = QStringLiteral("stack");
    stack.x = 100;
    stack.y = 100;
    stack.w = 300;
    stack.h = 220;
    stack.collapsed = true;
    snapshot.groups.append(stack);
    for (int i = 0; i < members; ++i) {
        CardRecord card;
        card.id = QStringLiteral("s%1").arg(i);
        card.fileRefId = QStringLiteral("rs%1").arg(i);
        card.groupId = stack.id;
        // The x positions repeat every ten cards, so card 23 lies at 123 and card 30 at 120 again.
        // The cards overlap heavily and only zOrder tells their stacking apart.
        card.x = 120 + i % 10;
        card.y = 140;
        card.zOrder = i;
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId, benchRef(card.fileRefId));
    }
    return snapshot;
}

// Every card goes into one slot, so the whole load falls on a single day.
CanvasSnapshot calendarSnapshot(int items)
{
    CanvasSnapshot snapshot;
    GroupRecord block;
    block.id = QStringLiteral("cal");
    block.name = QStringLiteral("cal");
    block.kind = GroupRecord::Kind::Calendar;
    block.w = 1200;
    block.h = 700;
    BlockConfig config;
    // The dereference needs a parsed value, so the literal must remain a valid date.
    config.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Week,
                                                 *CalendarDay::fromRawValue(u"2026-03-02"));
    // Must match the slot given to the cards below. If the two dates differ, the focused day is
    // not the one that holds the files.
    config.calendar->focusedSlot = QStringLiteral("2026-03-03");
    block.blockConfig = config;
    snapshot.groups.append(block);
    for (int i = 0; i < items; ++i) {
        CardRecord card;
        card.id = QStringLiteral("d%1").arg(i);
        card.fileRefId = QStringLiteral("rd%1").arg(i);
        card.groupId = block.id;
        card.slot = QStringLiteral("2026-03-03");
        card.slotOrder = i;
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId, benchRef(card.fileRefId));
    }
    return snapshot;
}

// The 1.0 percentile is the largest sample, which is why it is printed as the worst.
void printTimes(const char *what, const std::vector<double> &times)
{
    std::printf("%s: p50 %.2f ms, p95 %.2f ms, worst %.2f ms over %zu turns\n", what, percentile(times, 0.5),
                percentile(times, 0.95), percentile(times, 1.0), times.size());
}

} // namespace

int main(int argc, char **argv)
{
    // Qt reads the platform when QApplication is constructed, so this has to come first. It
    // replaces a value set by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Where the file does not exist the line is left out. Its text brings its own newline, so the
    // format has none.
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    const int members = bench::intFromEnvironment("ZELVO_BENCH_MEMBERS", 5000, 50);
    const int dayItems = bench::intFromEnvironment("ZELVO_BENCH_DAY_ITEMS", 1000, 10);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_ROUNDS", 200, 10);

    // The manual clock starts at 0 and nothing in main moves it forward.
    AnimationDriver driver(std::make_shared<ManualMediaClock>(0));
    auto generator = std::make_shared<CountingThumbnails>();
    // Both parts below share this cache and its generator, so the request counter runs on from one
    // to the other.
    auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);

    // The stack.
    {
        CanvasView view(cache, &driver);
        view.resize(1600, 1000);
        view.show();
        view.apply(stackSnapshot(members), {}, {}, false);
        // Declared after the view it refers to, so it is destroyed before it.
        CanvasController controller(view);
        // Handles what showing and applying have queued, so that the timing of the opening starts
        // with that work done.
        QCoreApplication::processEvents();
        auto start = bench::Clock::now();
        view.stackBrowse().open(QStringLiteral("stack"));
        StackBrowseView *panel = view.stackBrowse().panel();
        // repaint draws at once, where update would only queue a paint event. The measured time
        // therefore includes the first drawing.
        panel->repaint();
        QCoreApplication::processEvents();
        std::printf("open a stack of %d cards: %.1f ms\n", members, bench::secondsSince(start) * 1000);

        StackBrowseGrid *grid = panel->grid();
        QScrollBar *bar = grid->verticalScrollBar();
        // At least 1, or the loop below would not advance when the range is shorter than the
        // rounds. A maximum of 30,000 with 200 rounds gives steps of 150 and 201 frames; a maximum
        // of 100 gives steps of 1 and 101 frames.
        const int step = std::max(1, bar->maximum() / rounds);
        std::vector<double> frames;
        qsizetype mostLive = 0;
        // The maximum is read again at each step, so a range that changes during scrolling is
        // followed. A maximum of 0 still gives one frame.
        for (int value = 0; value <= bar->maximum(); value += step) {
            start = bench::Clock::now();
            bar->setValue(value);
            grid->viewport()->repaint();
            QCoreApplication::processEvents();
            frames.push_back(bench::secondsSince(start) * 1000);
            // Counted after the frame's time is taken, so the bookkeeping is not part of it.
            mostLive = std::max<qsizetype>(mostLive, grid->liveIndices().size());
        }
        printTimes("scroll the grid, one frame per step", frames);
        // Read before the wait below, so that the later requests can be told apart by subtraction.
        // It counts from the generator's creation, the opening included.
        const int duringScroll = generator->requests.load();
        // At rest the tiles in view ask for what they still lack.
        const auto rest = bench::Clock::now();
        while (bench::secondsSince(rest) < 3 * StackBrowseGrid::thumbnailRequestRestMs / 1000.0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The request total is read again here. With 300 before the wait and 340 now, 40 were made
        // at rest.
        std::printf("tiles: at most %lld alive, %lld made, %lld pooled; thumbnail requests: %d for %d members "
                    "(%d while scrolling, %d once at rest)\n",
                    qlonglong(mostLive), qlonglong(grid->createdTileCount()), qlonglong(grid->pooledTileCount()),
                    generator->requests.load(), members, duringScroll, generator->requests.load() - duringScroll);
        view.stackBrowse().close(false);
    }

    // The calendar day.
    {
        // A fresh view, made after the stack's view is gone, so the two parts share only the cache
        // and the driver.
        CanvasView view(cache, &driver);
        view.resize(1600, 1000);
        view.show();
        const CanvasSnapshot snapshot = calendarSnapshot(dayItems);
        auto start = bench::Clock::now();
        view.apply(snapshot, {}, {}, false);
        QCoreApplication::processEvents();
        std::printf("apply a calendar with a day of %d files: %.1f ms (%lld rows)\n", dayItems,
                    bench::secondsSince(start) * 1000, qlonglong(view.calendarDrawer()->rows().size()));
        std::vector<double> refreshes;
        QCoreApplication::processEvents();
        // Created once the events left by the apply are handled, so that work does not count
        // towards its longest turn.
        bench::TurnProbe probe;
        QCoreApplication::processEvents();
        std::vector<double> refreshesCpu;
        // Capped at 100, so the default of 200 rounds gives 100 refreshes here.
        for (int i = 0; i < std::min(rounds, 100); ++i) {
            start = bench::Clock::now();
            const double cpu = bench::threadCpuMilliseconds();
            // The same snapshot each time: the figure is the cost of a refresh whose contents have
            // not changed.
            view.updateCalendarDrawer(snapshot);
            view.calendarDrawer()->repaint();
            refreshes.push_back(bench::secondsSince(start) * 1000);
            refreshesCpu.push_back(bench::threadCpuMilliseconds() - cpu);
            // Outside both timings, so events queued by the refresh do not add to its own samples.
            QCoreApplication::processEvents();
        }
        printTimes("refresh the day drawer", refreshes);
        // On a busy machine the wall time is partly the wait for a core; the thread's CPU time is the work itself.
        printTimes("refresh the day drawer, its GUI-thread CPU", refreshesCpu);
        std::printf("refresh the day drawer: longest GUI-thread turn %.2f ms (goal < 16 ms)\n",
                    probe.longestMilliseconds());
    }
    return 0;
}
