// Thumbnails of a space's cards through the metadata helper, beside the peer: decoding the same files in one process.
// For folders of 3,000, 10,000 and 30,000 photographs (400 x 300 JPEG, each asked for at 162 x 116 points on a
// scale-2 screen, as a card shows it), each run prints in the same run:
//   - the peer: every file decoded and scaled down in this process (QImageReader with a scaled size);
//   - the generator: every file through `HelperThumbnailGenerator` as the canvas uses it (two helpers, each kept
//     for many requests), from a fresh generator; and the ratio of the two;
//   - the visible thumbnails: the time until the first 60 answers (a window's worth of cards), from a fresh
//     generator, helper starts included; target under 2 s for a 10,000-card space;
//   - a process per thumbnail (`requestsPerHelper` 1, as the generator worked before), on the first 200 files, with
//     the time per thumbnail and what the visible cards would take that way.
// Medians of the runs; the load average before and after each size.
//
// Sizes: ZELVO_BENCH_THUMB_FILES (0: the default 3000, 10000, 30000; otherwise that one size); ZELVO_BENCH_THUMB_RUNS
// (default 3); ZELVO_BENCH_THUMB_VISIBLE (default 60); ZELVO_BENCH_THUMB_ONE_SHOT (default 200; 0 skips it).
// The helper is found as the application finds it (ZELVO_METADATA_HELPER overrides).

#include "bench/bench_figures.h"

#include "kit/canvas_view/thumbnail_helper_generator.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

using zelvo::bench::Clock;
using zelvo::bench::secondsSince;

const QSizeF kCardThumbSize(162, 116);
constexpr double kScale = 2;

/// Sixteen photographs' worth of JPEG bytes, each a different gradient.
std::vector<QByteArray> sampleJpegs()
{
    std::vector<QByteArray> samples;
    for (int i = 0; i < 16; ++i) {
        QImage image(400, 300, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 400, 300);
        gradient.setColorAt(0, QColor::fromHsv(i * 22, 200, 230));
        gradient.setColorAt(1, QColor::fromHsv((i * 22 + 120) % 360, 160, 90));
        painter.fillRect(image.rect(), gradient);
        painter.drawEllipse(QPointF(200, 150), 40 + i * 4, 30 + i * 3);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 85);
        samples.push_back(bytes);
    }
    return samples;
}

QStringList writeFolder(const QString &folder, int count, const std::vector<QByteArray> &samples)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/photo-%1.jpg").arg(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(samples[size_t(i) % samples.size()]) < 0)
            return {};
        paths.append(path);
    }
    return paths;
}

double peerSeconds(const QStringList &paths)
{
    const int pixels = zelvo::ThumbnailGenerator::pixelSize(kCardThumbSize, kScale);
    const auto start = Clock::now();
    qint64 decoded = 0;
    for (const QString &path : paths) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > pixels || size.height() > pixels))
            reader.setScaledSize(size.scaled(pixels, pixels, Qt::KeepAspectRatio));
        decoded += reader.read().isNull() ? 0 : 1;
    }
    const double seconds = secondsSince(start);
    if (decoded != paths.size())
        std::fprintf(stderr, "the peer decoded %lld of %lld files\n", decoded, qint64(paths.size()));
    return seconds;
}

struct GeneratorRun
{
    double all = 0;     ///< seconds until every request was answered
    double visible = 0; ///< seconds until the first `visibleCount` answers
    int pictures = 0;
    int helpers = 0;
};

GeneratorRun generatorRun(const QStringList &paths, int visibleCount, int requestsPerHelper)
{
    zelvo::HelperThumbnailGenerator::Options options;
    options.requestsPerHelper = requestsPerHelper;
    std::mutex mutex;
    std::condition_variable answered;
    int answers = 0;
    int pictures = 0;
    GeneratorRun run;
    const auto start = Clock::now();
    {
        zelvo::HelperThumbnailGenerator generator(options);
        for (const QString &path : paths) {
            generator.generate({path, kCardThumbSize, kScale, nullptr}, [&](std::optional<QImage> image) {
                std::lock_guard lock(mutex);
                pictures += image ? 1 : 0;
                if (++answers == visibleCount)
                    run.visible = secondsSince(start);
                answered.notify_all();
            });
        }
        std::unique_lock lock(mutex);
        answered.wait(lock, [&] { return answers == paths.size(); });
        run.all = secondsSince(start);
        run.helpers = generator.helpersStarted();
    }
    run.pictures = pictures;
    return run;
}

void printLoad(const char *when)
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average %s: %s", when, loadavg.readAll().constData());
}

bool bench(const QTemporaryDir &root, int count, int runs, int visibleCount, int oneShotCount,
           const std::vector<QByteArray> &samples)
{
    const QString folder = root.path() + QStringLiteral("/photos-%1").arg(count);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
        return false;
    }
    const QStringList paths = writeFolder(folder, count, samples);
    if (paths.size() != count) {
        std::fprintf(stderr, "could not write the %d photographs\n", count);
        return false;
    }
    printLoad("before");
    std::vector<double> peers, alls, visibles;
    for (int run = 1; run <= runs; ++run) {
        const double peer = peerSeconds(paths);
        const GeneratorRun generated = generatorRun(paths, std::min(visibleCount, count),
                                                    zelvo::HelperThumbnailGenerator::Options().requestsPerHelper);
        std::printf("thumbnails of %d photographs, run %d: helper %.3f s (%.3f ms each, %d pictures, %d helpers), "
                    "decoding in one process %.3f s (%.3f ms each), helper/peer %.1fx; first %d (visible) %.3f s\n",
                    count, run, generated.all, generated.all * 1e3 / count, generated.pictures, generated.helpers,
                    peer, peer * 1e3 / count, generated.all / peer, std::min(visibleCount, count), generated.visible);
        peers.push_back(peer);
        alls.push_back(generated.all);
        visibles.push_back(generated.visible);
        std::fflush(stdout);
    }
    const double peer = zelvo::bench::median(peers);
    const double all = zelvo::bench::median(alls);
    std::printf("thumbnails of %d photographs, median of %d: helper %.3f s, decoding in one process %.3f s, "
                "helper/peer %.1fx; first %d (visible) %.3f s (target under 2 s)\n",
                count, runs, all, peer, all / peer, std::min(visibleCount, count), zelvo::bench::median(visibles));
    if (oneShotCount > 0) {
        const int shots = std::min(oneShotCount, count);
        const GeneratorRun oneShot = generatorRun(paths.mid(0, shots), std::min(visibleCount, shots), 1);
        std::printf("a process per thumbnail (as before), %d photographs: %.3f s (%.1f ms each, %d helpers); "
                    "first %d %.3f s\n",
                    shots, oneShot.all, oneShot.all * 1e3 / shots, oneShot.helpers, std::min(visibleCount, shots),
                    oneShot.visible);
    }
    printLoad("after");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const int files = zelvo::bench::intFromEnvironment("ZELVO_BENCH_THUMB_FILES", 0, 0);
    const int runs = zelvo::bench::intFromEnvironment("ZELVO_BENCH_THUMB_RUNS", 3);
    const int visible = zelvo::bench::intFromEnvironment("ZELVO_BENCH_THUMB_VISIBLE", 60);
    const int oneShot = zelvo::bench::intFromEnvironment("ZELVO_BENCH_THUMB_ONE_SHOT", 200, 0);
    const std::vector<QByteArray> samples = sampleJpegs();
    const std::vector<int> sizes = files > 0 ? std::vector<int>{files} : std::vector<int>{3000, 10000, 30000};
    for (const int size : sizes) {
        if (!bench(root, size, runs, visible, oneShot, samples))
            return 1;
    }
    return 0;
}
