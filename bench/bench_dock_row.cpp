// The tool dock's row, offscreen: one wave layout of 20 slots (goal under 10 µs), the width fit's search over 13
// items, the classification of a drag of 1,000 paths beside `stat` of the same paths (its physical limit), a query
// served from the drag's memo (no system call), and the longest GUI-thread turn while the pointer sweeps a dock of
// 20 icons laid out and painted by the wave (goal under 16 ms). Rounds: ZELVO_BENCH_ROUNDS; paths:
// ZELVO_BENCH_DRAG_PATHS.

#include "bench/bench_figures.h"
#include "bench/bench_turn_probe.h"

#include "app/dock/app_dock_drag_context.h"
#include "app/dock/app_dock_wave_layout.h"
#include "app/dock/app_dock_width_fit.h"

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <vector>

using namespace zelvo;

namespace {

using DockSpec = AppDockWaveLayout::SlotSpec;

/// Room for the wave on each side of the resting row, and the inset of the row in the dock's frame.
constexpr double kDockBenchOverhang = 13 + 4;

/// Where the timed loops leave their results, so that none is optimised away.
volatile double dockBenchSink = 0;

void dockBenchPrint(const char *what, const std::vector<double> &values, const char *unit)
{
    std::printf("  %-46s p50 %9.3f %s, p95 %9.3f %s, worst %9.3f %s\n", what, bench::median(values), unit,
                bench::percentile(values, 0.95), unit, bench::percentile(values, 1.0), unit);
}

/// Pinned icons, the divider, the suggested icons and the overflow button, as the dock makes its specs.
QList<DockSpec> dockBenchRow(int pinned, int dynamic)
{
    QList<DockSpec> specs;
    for (int i = 0; i < pinned; ++i)
        specs.append({DockSpec::Kind::Icon, AppDockWidthFit::iconWidth});
    specs.append({DockSpec::Kind::Fixed, AppDockWidthFit::dividerWidth});
    for (int i = 0; i < dynamic; ++i)
        specs.append({DockSpec::Kind::Icon, AppDockWidthFit::iconWidth});
    specs.append({DockSpec::Kind::Fixed, AppDockWidthFit::overflowWidth});
    return specs;
}

/// The dock's fit: drop suggested icons, then pinned ones, until the board fits the window less its margins.
AppDockWidthFit::Counts dockBenchFit(int pinned, int dynamic, bool hasOverflowItems, double availableWidth)
{
    AppDockWidthFit::Counts counts{pinned, dynamic};
    bool showsOverflow = hasOverflowItems;
    if (availableWidth <= 0)
        return counts;
    while (availableWidth - 28 < AppDockWidthFit::boardWidth(counts.pinned, counts.dynamic, showsOverflow)) {
        if (counts.dynamic > 0)
            --counts.dynamic;
        else if (counts.pinned > 0)
            --counts.pinned;
        else
            return {};
        showsOverflow = true;
    }
    return counts;
}

/// A dock row of icons that follows the pointer: lays out the wave on every move and paints the board and icons.
class DockBenchRow final : public QWidget
{
public:
    explicit DockBenchRow(QList<DockSpec> specs) : m_specs(std::move(specs))
    {
        setMouseTracking(true);
        m_resting = AppDockWaveLayout::layout(m_specs, std::nullopt, 0);
        resize(int(m_resting.runWidth + 2 * kDockBenchOverhang), 64);
        for (int i = 0; i < 8; ++i) {
            QPixmap pixmap(88, 88);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor::fromHsv(i * 45, 160, 220));
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(4, 4, 80, 80), 18, 18);
            m_icons.append(QIcon(pixmap));
        }
    }
    int paints = 0;

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        m_pointer = event->position().x() - kDockBenchOverhang;
        update();
    }
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        const AppDockWaveLayout::Layout live = AppDockWaveLayout::layout(m_specs, m_pointer, m_pointer ? 1 : 0);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double centre = width() / 2.0;
        const double left = centre - live.runWidth / 2;
        QPainterPath board;
        board.addRoundedRect(QRectF(left - 4, 38 - 30, live.runWidth + 8, 60), 16, 16);
        painter.fillPath(board, QColor(240, 240, 242));
        for (qsizetype i = 0; i < live.slots.size(); ++i) {
            const AppDockWaveLayout::Slot &slot = live.slots[i];
            const QRectF frame(left + slot.centerX - slot.width / 2, 38 - slot.width / 2, slot.width, slot.width);
            if (m_specs[i].kind == DockSpec::Kind::Icon)
                m_icons[i % m_icons.size()].paint(&painter, frame.toAlignedRect());
            else
                painter.fillRect(QRectF(frame.center().x() - 1, 38 - 16, 2, 32), QColor(200, 200, 204));
        }
    }

private:
    QList<DockSpec> m_specs;
    AppDockWaveLayout::Layout m_resting;
    std::optional<double> m_pointer;
    QList<QIcon> m_icons;
};

void dockBenchWave(int rounds)
{
    const QList<DockSpec> specs = dockBenchRow(10, 8);
    const double run = AppDockWaveLayout::layout(specs, std::nullopt, 0).runWidth;
    constexpr int calls = 2000;
    std::vector<double> perCall;
    for (int round = 0; round < rounds; ++round) {
        const auto start = bench::Clock::now();
        for (int i = 0; i < calls; ++i)
            dockBenchSink = dockBenchSink + AppDockWaveLayout::layout(specs, run * i / calls, 1).runWidth;
        perCall.push_back(bench::secondsSince(start) * 1e6 / calls);
    }
    std::printf("wave layout: %lld slots (18 icons, divider, overflow), pointer across the row\n",
                qlonglong(specs.size()));
    dockBenchPrint("one layout (goal under 10 us)", perCall, "us");
}

void dockBenchFitSearch(int rounds)
{
    constexpr int widths = 1200;
    std::vector<double> perSearch;
    for (int round = 0; round < rounds; ++round) {
        const auto start = bench::Clock::now();
        for (int width = 0; width < widths; ++width) {
            const AppDockWidthFit::Counts counts = dockBenchFit(6, 7, false, width);
            dockBenchSink = dockBenchSink + counts.pinned + counts.dynamic;
        }
        perSearch.push_back(bench::secondsSince(start) * 1e6 / widths);
    }
    std::printf("width fit: 13 items (6 pinned, 7 suggested), window widths 0 to %d px\n", widths - 1);
    dockBenchPrint("one fit search", perSearch, "us");
}

bool dockBenchClassify(int rounds, int pathCount)
{
    QTemporaryDir root;
    if (!root.isValid())
        return false;
    QByteArray list;
    QList<QByteArray> paths;
    for (int i = 0; i < pathCount; ++i) {
        // Half folders, half files: every path is read, none stops the classification early.
        const QString path = root.filePath(QStringLiteral("item-%1%2").arg(i, 4, 10, QChar(u'0')).arg(i % 2 ? ".txt" : ""));
        if (i % 2) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
        } else if (!QDir().mkdir(path)) {
            return false;
        }
        paths.append(QFile::encodeName(path));
        list += QUrl::fromLocalFile(path).toEncoded() + "\r\n";
    }
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), list);

    std::vector<double> classifyMs, statMs;
    AppDockDragContext::Payload payload = AppDockDragContext::Payload::Unreadable;
    for (int round = 0; round < rounds; ++round) {
        auto start = bench::Clock::now();
        payload = AppDockDragContext::computeSnapshot(mime).payload;
        classifyMs.push_back(bench::secondsSince(start) * 1e3);
        start = bench::Clock::now();
        int folders = 0;
        for (const QByteArray &path : paths) {
            struct stat status = {};
            if (::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode))
                ++folders;
        }
        statMs.push_back(bench::secondsSince(start) * 1e3);
        if (folders != (pathCount + 1) / 2)
            return false;
    }
    std::printf("drag classification: %d paths (%d folders, %d files) -> %s\n", pathCount, (pathCount + 1) / 2,
                pathCount / 2, qPrintable(AppDockDragContext::payloadName(payload)));
    dockBenchPrint("classify the drag", classifyMs, "ms");
    dockBenchPrint("stat of the same paths", statMs, "ms");
    std::printf("  %-46s %9.2f x\n", "classification / stat (p50)", bench::median(classifyMs) / bench::median(statMs));

    // The moves of one drag: served from the memo. A folder taken away under the drag is not seen, which shows that
    // no query reads the disk.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    const AppDockDragContext::Snapshot entered = AppDockDragContext::current(enter);
    if (!QDir().rmdir(QFile::decodeName(paths.first())))
        return false;
    QDragMoveEvent move(QPoint(12, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    constexpr int hits = 20000;
    std::vector<double> hitNs;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        const auto start = bench::Clock::now();
        for (int i = 0; i < hits; ++i)
            same = same && AppDockDragContext::current(move).payload == entered.payload;
        hitNs.push_back(bench::secondsSince(start) * 1e9 / hits);
    }
    dockBenchPrint("a query of the same drag (memo hit)", hitNs, "ns");
    std::printf("  %-46s %s\n", "memo hit read the disk", same ? "no" : "yes");
    return same;
}

void dockBenchSweep(int rounds)
{
    DockBenchRow row(dockBenchRow(10, 10));
    row.show();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    std::vector<double> sweepTurns, moveMs;
    constexpr int steps = 240;
    for (int round = 0; round < rounds; ++round) {
        bench::TurnProbe probe;
        for (int step = 0; step <= steps; ++step) {
            // Across the row and back, one pointer movement per turn of the event loop.
            const double x = row.width() * (step <= steps / 2 ? step : steps - step) / (steps / 2.0);
            const QPointF point(x, 38);
            const auto start = bench::Clock::now();
            QCoreApplication::postEvent(&row, new QMouseEvent(QEvent::MouseMove, point, row.mapToGlobal(point),
                                                              Qt::NoButton, Qt::NoButton, Qt::NoModifier));
            QCoreApplication::processEvents();
            moveMs.push_back(bench::secondsSince(start) * 1e3);
        }
        sweepTurns.push_back(probe.longestMilliseconds());
    }
    std::printf("pointer sweep: 20 icons, %d movements a sweep, %d paints in all\n", steps + 1, row.paints);
    dockBenchPrint("a movement, its layout and paint", moveMs, "ms");
    dockBenchPrint("longest GUI turn of a sweep (goal under 16 ms)", sweepTurns, "ms");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_ROUNDS", 20);
    const int pathCount = bench::intFromEnvironment("ZELVO_BENCH_DRAG_PATHS", 1000, 2);
    dockBenchWave(rounds);
    dockBenchFitSearch(rounds);
    if (!dockBenchClassify(rounds, pathCount)) {
        std::fprintf(stderr, "the drag classification could not be measured\n");
        return 1;
    }
    dockBenchSweep(rounds);
    return 0;
}
