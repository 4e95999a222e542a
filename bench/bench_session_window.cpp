// The session window on a space of 10,000 cards in 300 groups (offscreen, CPU): from opening the space (the
// coordinator reads it from the database) to the first painted frame of the window, and the time of one window
// resize with its island layout (p50, p95, worst) while the trailing column, the dock, the command bar and a notice
// are shown. Sizes: ZELVO_BENCH_CARDS, ZELVO_BENCH_GROUPS, ZELVO_BENCH_RESIZES. No peer tool draws this window, so no
// ratio is printed.

#include "bench/bench_figures.h"
#include "bench/bench_space.h"

#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/session_window.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "tests/kit/coordinator/coordinator_field_access.h"

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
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

class BenchModel final : public SessionWindowModel
{
public:
    std::shared_ptr<SessionCoordinator> coordinator() const override { return open; }
    std::optional<QString> editingWorkspaceID() const override { return {}; }
    void setEditingWorkspaceID(const std::optional<QString> &) override {}
    std::shared_ptr<ThumbnailCache> thumbnailCache() const override { return thumbnails; }
    void newWorkspace(const QString &) override {}

    std::shared_ptr<SessionCoordinator> open;
    std::shared_ptr<ThumbnailCache> thumbnails;
};

void showIsland(CanvasArea &area, CanvasArea::Island island, QSize size)
{
    QWidget *slot = area.island(island);
    slot->setMinimumSize(size);
    slot->show();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10000);
    const int groups = bench::intFromEnvironment("ZELVO_BENCH_GROUPS", 300);
    const int resizes = bench::intFromEnvironment("ZELVO_BENCH_RESIZES", 200);
    const int opens = 5;

    QTemporaryDir folder;
    const auto queue = DatabaseQueue::open(folder.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*queue);
    auto start = bench::Clock::now();
    // Documents of a square aspect in named groups: one kind of card face, and group titles to draw.
    const QString space = bench::writeSpaces(queue,
                                             {.cards = cards, .groups = groups, .groupName = QStringLiteral("组 %1"),
                                              .mixedFileTypes = false, .aspectRatio = 1.0},
                                             {QStringLiteral("大空间")})
                              .value(0);
    std::printf("session window: %d cards in %d groups, 1440x900 offscreen (space written in %.0f ms)\n", cards,
                groups, bench::secondsSince(start) * 1000);

    BenchModel model;
    model.thumbnails =
        std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, std::make_shared<SilentThumbnails>());

    // Open to first frame: a fresh window each time, so no parked canvas helps.
    std::vector<double> openTimes;
    std::vector<double> firstFrames;
    QImage frame(QSize(1440, 900), QImage::Format_ARGB32_Premultiplied);
    for (int run = 0; run < opens; ++run) {
        auto window = std::make_unique<SessionWindow>(model);
        window->resize(1440, 900);
        window->show();
        QCoreApplication::processEvents();
        start = bench::Clock::now();
        model.open = SessionCoordinator::create(queue, space, QDateTime::currentDateTimeUtc(), {}, std::nullopt);
        const double opened = bench::secondsSince(start);
        window->refresh();
        QPainter painter(&frame);
        window->render(&painter);
        painter.end();
        const double painted = bench::secondsSince(start);
        openTimes.push_back(opened * 1000);
        firstFrames.push_back(painted * 1000);
        if (run == 0)
            std::printf("  attached cards after the first frame: %lld\n",
                        qint64(window->canvasArea()->host()->canvasView()->attachedCardIds().size()));
        model.open.reset();
        window.reset();
        QCoreApplication::processEvents();
    }
    std::printf("  open to first painted frame: median %.1f ms, best %.1f ms (of which the coordinator's read: "
                "median %.1f ms)\n",
                bench::median(firstFrames), *std::min_element(firstFrames.begin(), firstFrames.end()),
                bench::median(openTimes));

    // Resizes: the island layout runs on each, with the canvas culling for its new size.
    auto window = std::make_unique<SessionWindow>(model);
    model.open = SessionCoordinator::create(queue, space, QDateTime::currentDateTimeUtc(), {}, std::nullopt);
    window->refresh();
    window->resize(1440, 900);
    window->show();
    CanvasArea &area = *window->canvasArea();
    showIsland(area, CanvasArea::Island::Controls, {320, 44});
    showIsland(area, CanvasArea::Island::Inspector, {320, 520});
    showIsland(area, CanvasArea::Island::AppDock, {560, 64});
    showIsland(area, CanvasArea::Island::CommandBar, {520, 44});
    window->identityIsland()->setMinimumSize(260, 44);
    window->identityIsland()->show();
    ViewRequestsTesting::setExternalImportError(model.open->viewRequests(), QStringLiteral("无法导入 3 个文件"));
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();

    std::vector<double> layouts;
    std::vector<double> layoutAndPaint;
    const QSize sizes[] = {{1440, 900}, {1180, 760}, {1680, 1050}, {1000, 700}, {1320, 840}};
    for (int i = 0; i < resizes; ++i) {
        const QSize size = sizes[i % std::size(sizes)];
        start = bench::Clock::now();
        window->resize(size);
        // Layout requests are posted; run them (and nothing else) before stopping the clock.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        layouts.push_back(bench::secondsSince(start) * 1000);
        QPainter painter(&frame);
        window->render(&painter);
        painter.end();
        layoutAndPaint.push_back(bench::secondsSince(start) * 1000);
    }
    std::printf("  window resize with island layout (%d resizes): p50 %.2f ms, p95 %.2f ms, worst %.2f ms\n", resizes,
                bench::median(layouts), bench::percentile(layouts, 0.95),
                *std::max_element(layouts.begin(), layouts.end()));
    std::printf("  resize, layout and a full repaint: p50 %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                bench::median(layoutAndPaint), bench::percentile(layoutAndPaint, 0.95),
                *std::max_element(layoutAndPaint.begin(), layoutAndPaint.end()));
    model.open.reset();
    window.reset();
    return 0;
}
