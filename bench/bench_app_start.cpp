// The application's start on a database whose last space holds 10,000 cards (offscreen, CPU): from the start of the
// database opening (open, migration check and the recovery of interrupted plan runs, on their worker) through the
// launch model that reopens the last space to the first painted frame of the main window; then switching between
// two open spaces of that size (to the other space's first painted frame, the way back reusing parked layers).
// Beside the first painted frame: the first frame in which the canvas shows card faces (no stand-ins and no sign that
// the space is still being read), and the moment every visible card's thumbnail was asked for and answered (the
// fixture's files do not exist, so this measures the order and the pipeline, not decoding). Then, painting on, until
// the view has built the layers of the cards out of sight: when that was done and the longest wait between two
// frames meanwhile. With ZELVO_SCREENSHOT_DIR set, the first run's first frame showing the canvas is saved there.
// Medians of several runs. The process stays up between runs, so the page cache is warm: "cold" means a fresh
// database connection, model and window each time. Sizes: ZELVO_BENCH_CARDS, ZELVO_BENCH_GROUPS, ZELVO_BENCH_RUNS.
// The fixture database is built once and kept in <temp>/zelvo-bench-app-start. No peer tool starts this
// application, so no ratio is printed.

#include "bench/bench_figures.h"
#include "bench/bench_space.h"

#include "app/shell/app_model.h"
#include "app/shell/app_startup.h"
#include "app/shell/launch_model.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/session_window.h"
#include "kit/base/preferences.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_face_cache.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

/// Documents of a square aspect in named groups: one kind of card face, and group titles to draw.
bench::SpaceShape documentSpace(int cards, int groups)
{
    return {.cards = cards, .groups = groups, .groupName = QStringLiteral("组 %1"), .mixedFileTypes = false,
            .aspectRatio = 1.0};
}

struct Fixture
{
    QString databasePath;
    QString first;
    QString second;
};

/// The fixture database, built on the first run with these sizes and reused afterwards. The folder's name carries
/// the layout's version, so a fixture of an older layout is never measured.
Fixture fixture(int cards, int groups)
{
    const QString folder =
        QDir::temp().filePath(QStringLiteral("zelvo-bench-app-start/v2-%1-%2").arg(cards).arg(groups));
    QDir().mkpath(folder);
    Fixture result{QDir(folder).filePath(QStringLiteral("db.sqlite")), {}, {}};
    QFile ids(QDir(folder).filePath(QStringLiteral("spaces.txt")));
    if (QFile::exists(result.databasePath) && ids.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromUtf8(ids.readAll()).split(u'\n', Qt::SkipEmptyParts);
        if (lines.size() == 2) {
            result.first = lines[0];
            result.second = lines[1];
            return result;
        }
        ids.close();
    }
    QFile::remove(result.databasePath);
    const auto start = bench::Clock::now();
    {
        const QStringList spaces = bench::writeSpaces(DatabaseManager::makeQueue(result.databasePath),
                                                      documentSpace(cards, groups),
                                                      {QStringLiteral("甲"), QStringLiteral("乙")});
        result.first = spaces[0];
        result.second = spaces[1];
    }
    if (ids.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ids.write((result.first + u'\n' + result.second + u'\n').toUtf8());
    std::printf("  fixture written in %.0f ms: %s\n", bench::secondsSince(start) * 1000,
                qPrintable(result.databasePath));
    return result;
}

/// Runs the event loop until `done` holds; false after two minutes.
bool spinUntil(const std::function<bool()> &done)
{
    const auto start = bench::Clock::now();
    while (!done()) {
        if (bench::secondsSince(start) > 120)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            QThread::usleep(200);
    }
    return true;
}

/// Whether the window shows the space's canvas now.
bool showsSpace(const MainWindow &window, const QString &spaceId)
{
    SessionWindow *session = window.sessionWindow();
    CanvasArea *area = session ? session->canvasArea() : nullptr;
    CanvasHostView *host = area ? area->host() : nullptr;
    return host && SpaceParts(host->coordinator()).context().sessionId() == spaceId;
}

void paint(MainWindow &window, QImage &frame)
{
    QPainter painter(&frame);
    window.render(&painter);
}

/// The canvas of the window, once it shows a space.
CanvasView *canvasOf(const MainWindow &window)
{
    SessionWindow *session = window.sessionWindow();
    CanvasArea *area = session ? session->canvasArea() : nullptr;
    CanvasHostView *host = area ? area->host() : nullptr;
    return host ? host->canvasView() : nullptr;
}

/// The cards whose frames meet the visible part of the canvas.
QList<CardLayer *> visibleCards(const CanvasView &view)
{
    QList<CardLayer *> cards;
    const QRectF visible = view.visibleCanvasRect();
    for (const QString &id : view.attachedCardIds()) {
        CardLayer *layer = view.cardLayer(id);
        if (layer && !layer->isHidden() && layer->modelFrame().intersects(visible))
            cards.append(layer);
    }
    return cards;
}

/// Whether the next frame shows the canvas: a canvas not laid out yet draws nothing. Asked before painting, since
/// painting lays out what is pending after the frame was decided.
bool showsCanvas(const MainWindow &window)
{
    const CanvasView *view = canvasOf(window);
    return view && view->isVisibleTo(&window) && view->width() > 0 && view->height() > 0;
}

/// Whether the frame just painted showed card faces: the canvas was shown, cards are visible and none was drawn as
/// a stand-in.
bool paintedFaces(const MainWindow &window, bool canvasShown)
{
    const CanvasView *view = canvasOf(window);
    return canvasShown && view && !visibleCards(*view).isEmpty() && view->faceCache().standInsThisFrame() == 0;
}

/// Whether every visible card's thumbnail was asked for and no answer is outstanding.
bool visibleThumbnailsAnswered(const MainWindow &window)
{
    const CanvasView *view = canvasOf(window);
    if (!view || view->thumbnails().pendingCount() > 0)
        return false;
    const QList<CardLayer *> cards = visibleCards(*view);
    return !cards.isEmpty() && std::all_of(cards.begin(), cards.end(), [](const CardLayer *layer) {
        return layer->thumbnailGeneration > 0 && !layer->hasPendingThumbnailRequest();
    });
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10000);
    const int groups = bench::intFromEnvironment("ZELVO_BENCH_GROUPS", 300);
    const int runs = bench::intFromEnvironment("ZELVO_BENCH_RUNS", 5);
    std::printf("application start: last space of %d cards in %d groups, 1440x900 offscreen, %d runs\n", cards,
                groups, runs);
    const Fixture data = fixture(cards, groups);
    QTemporaryDir prefsFolder;
    QImage frame(QSize(1440, 900), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ready;
    std::vector<double> firstFrame;
    std::vector<double> facesFrame;
    std::vector<double> thumbnailsDone;
    std::vector<double> longestStall;
    std::vector<double> allLayersBuilt;
    std::vector<double> longestStallWhileBuilding;
    int facesInFirstFrame = 0;
    int canvasFramesWithoutFaces = 0;
    std::vector<double> switchAway;
    std::vector<double> switchBack;
    for (int run = 0; run < runs; ++run) {
        // Each run: a new connection, recovery pass, model and window, with the first space as the last one open.
        Preferences prefs(prefsFolder.filePath(QStringLiteral("prefs-%1.conf").arg(run)));
        prefs.setValue(QString::fromLatin1(AppModel::lastOpenedKey), data.first);
        auto window = std::make_unique<MainWindow>();
        window->resize(1440, 900);
        window->show();
        QCoreApplication::processEvents();

        auto start = bench::Clock::now();
        AppStartup startup([path = data.databasePath] { return DatabaseManager::makeQueue(path); });
        startup.start();
        const bool settled = spinUntil([&startup] {
            return startup.state() == AppStartup::State::Ready || startup.state() == AppStartup::State::Failed;
        });
        if (!settled || startup.state() != AppStartup::State::Ready) {
            std::printf("  start-up failed: %s\n", qPrintable(startup.failureText()));
            return 1;
        }
        ready.push_back(bench::secondsSince(start) * 1000);
        // The window paints as often as the event loop lets it; the longest wait between two frames is what the
        // user sees as a frozen window.
        auto lastFrame = bench::Clock::now();
        double stall = 0;
        auto paintFrame = [&] {
            paint(*window, frame);
            stall = std::max(stall, bench::secondsSince(lastFrame) * 1000);
            lastFrame = bench::Clock::now();
        };
        std::shared_ptr<AppModel> model = makeLaunchModel(startup.database(), prefs);
        window->setModel(model);
        paintFrame();
        if (!spinUntil([&] {
                if (showsSpace(*window, data.first))
                    return true;
                paintFrame();
                return false;
            })) {
            std::printf("  the last space did not open\n");
            return 1;
        }
        bool canvasShown = showsCanvas(*window);
        paintFrame();
        firstFrame.push_back(bench::secondsSince(start) * 1000);
        // Frames that show the canvas before its faces: a blank canvas, or stand-ins in place of faces.
        int withoutFaces = canvasShown && !paintedFaces(*window, canvasShown) ? 1 : 0;
        if (!spinUntil([&] {
                if (paintedFaces(*window, canvasShown))
                    return true;
                canvasShown = showsCanvas(*window);
                paintFrame();
                withoutFaces += canvasShown && !paintedFaces(*window, canvasShown) ? 1 : 0;
                return paintedFaces(*window, canvasShown);
            })) {
            std::printf("  the canvas never showed its card faces\n");
            return 1;
        }
        facesFrame.push_back(bench::secondsSince(start) * 1000);
        facesInFirstFrame += withoutFaces == 0 ? 1 : 0;
        canvasFramesWithoutFaces += withoutFaces;
        // The window as the user first sees the space's canvas, for looking at.
        if (const QByteArray folder = qgetenv("ZELVO_SCREENSHOT_DIR"); !folder.isEmpty() && run == 0)
            frame.save(QDir(QString::fromLocal8Bit(folder)).filePath(QStringLiteral("app_start_first_canvas_frame.png")));
        longestStall.push_back(stall);
        stall = 0;
        if (!spinUntil([&] {
                if (visibleThumbnailsAnswered(*window))
                    return true;
                paintFrame();
                return false;
            })) {
            std::printf("  the visible cards' thumbnails were never answered\n");
            return 1;
        }
        thumbnailsDone.push_back(bench::secondsSince(start) * 1000);
        if (!spinUntil([&] {
                const CanvasView *view = canvasOf(*window);
                if (view && view->pendingCardLayerCount() == 0)
                    return true;
                paintFrame();
                return false;
            })) {
            std::printf("  the view never built the rest of its layers\n");
            return 1;
        }
        allLayersBuilt.push_back(bench::secondsSince(start) * 1000);
        longestStallWhileBuilding.push_back(stall);

        // Switching: to the other space (fresh, or parked after the first round) and back to the parked first.
        for (int round = 0; round < 2; ++round) {
            for (const QString &target : {data.second, data.first}) {
                start = bench::Clock::now();
                model->navigateToWorkspace(target);
                if (!spinUntil([&] { return showsSpace(*window, target); })) {
                    std::printf("  switching did not finish\n");
                    return 1;
                }
                paint(*window, frame);
                (target == data.second ? switchAway : switchBack).push_back(bench::secondsSince(start) * 1000);
            }
        }
        window.reset();
        model.reset();
        for (int turn = 0; turn < 10; ++turn)
            QCoreApplication::processEvents();
    }
    std::printf("  database open and recovery of interrupted runs: median %.1f ms\n", bench::median(ready));
    std::printf("  start to the first painted frame of the last space: median %.1f ms, best %.1f ms\n",
                bench::median(firstFrame), *std::min_element(firstFrame.begin(), firstFrame.end()));
    std::printf("  start to the first frame showing card faces: median %.1f ms, best %.1f ms\n",
                bench::median(facesFrame), *std::min_element(facesFrame.begin(), facesFrame.end()));
    std::printf("  start to every visible card's thumbnail answered: median %.1f ms\n", bench::median(thumbnailsDone));
    std::printf("  longest time between two frames until the space showed: median %.1f ms\n",
                bench::median(longestStall));
    std::printf("  the first frame that showed the canvas showed its card faces in %d of %d runs (%d frames showed the "
                "canvas without them)\n",
                facesInFirstFrame, runs, canvasFramesWithoutFaces);
    std::printf("  start to every card's layer built: median %.1f ms\n", bench::median(allLayersBuilt));
    std::printf("  longest time between two frames after the faces showed, until every layer was built: median %.1f "
                "ms\n",
                bench::median(longestStallWhileBuilding));
    std::printf("  switch to the other space, to its first painted frame: median %.1f ms (%zu switches)\n",
                bench::median(switchAway), switchAway.size());
    std::printf("  switch back to a parked space, to its first painted frame: median %.1f ms (%zu switches)\n",
                bench::median(switchBack), switchBack.size());
    return 0;
}
