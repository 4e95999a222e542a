// The preview views' own figures: a selected Markdown file to its loaded page in the preview island (the first one
// starts the web engine; later ones are warm), and switching one embedded preview between two PDFs of 200 pages
// (showing the other file through its first painted frame, on the GUI thread). Prints its figures.
//
// The page count can be changed with ZELVO_BENCH_PREVIEW_PDF_PAGES and the rounds with ZELVO_BENCH_PREVIEW_ROUNDS.
// Runs offscreen unless a platform is chosen, drawing the web views in software there; as root the web engine runs
// without its sandbox (QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox unless flags are given). Arguments are ignored, so
// that the common benchmark runner can pass its own.

#include "bench/bench_figures.h"
#include "bench/bench_turn_probe.h"

#include "app/preview/document_web_view.h"
#include "app/preview/media_preview_player.h"
#include "app/preview/preview_island.h"
#include "app/preview/quick_look_embed_view.h"
#include "app/preview/resizing_pdf_preview_view.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include <cstdio>
#include <vector>

#include <unistd.h>

using namespace zelvo;
using namespace zelvo::bench;

namespace {

/// A PDF of `pages` pages of text, written with Qt's own writer.
QString writeBenchPdf(const QString &folder, const QString &name, int pages)
{
    const QString path = folder + u'/' + name;
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        painter.drawText(QRect(200, 200, 8000, 400), QStringLiteral("%1 — page %2").arg(name).arg(page + 1));
        for (int line = 0; line < 40; ++line)
            painter.drawText(QRect(200, 800 + line * 300, 9000, 300),
                             QStringLiteral("Line %1 of a long report, set as ordinary running text.").arg(line));
    }
    return path;
}

QString writeBenchMarkdown(const QString &folder, int index)
{
    const QString path = folder + QStringLiteral("/note-%1.md").arg(index);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QByteArray text = "---\ntitle: Note\n---\n# Note " + QByteArray::number(index) + "\n\n";
    for (int section = 0; section < 40; ++section)
        text += "## Part " + QByteArray::number(section) + "\n\nSome *text* with a [link](https://example.test) and "
                "`code`.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n";
    file.write(text);
    return path;
}

/// Selecting a Markdown file to its loaded page: the first starts the engine, the rest are warm.
void pageFigures(const QString &folder, int rounds)
{
    MediaPlaybackArbiter arbiter;
    QuickLookEmbedView::Services services;
    services.arbiter = &arbiter;
    PreviewIsland island({}, PreviewIsland::canvasWidth, false, services);
    island.resize(int(PreviewIsland::canvasWidth), 700);
    island.show();
    std::vector<double> warm;
    double first = 0;
    // The loads run on the engine's side; the GUI thread turns meanwhile.
    const TurnProbe probe;
    for (int round = 0; round <= rounds; ++round) {
        FileRefRecord ref;
        ref.id = QStringLiteral("r%1").arg(round);
        ref.currentPath = writeBenchMarkdown(folder, round);
        const bench::Clock::time_point start = bench::Clock::now();
        island.showRef(ref);
        if (!QTest::qWaitFor([&] { return !island.showsSpinner(); }, 60000)) {
            std::printf("selection to loaded page: the page did not load within 60 s\n");
            return;
        }
        island.grab();
        const double ms = secondsSince(start) * 1000;
        if (round == 0)
            first = ms;
        else
            warm.push_back(ms);
    }
    std::printf("selection to loaded and painted Markdown page: first %.1f ms (engine start), warm %.1f ms "
                "(median of %d), p95 %.1f ms; longest GUI turn meanwhile %.1f ms\n",
                first, median(warm), rounds, percentile(warm, 0.95), probe.longestMilliseconds());
}

/// One embedded preview switching between two PDFs: showing the other file through its first painted frame.
void pdfFigures(const QString &folder, int pages, int rounds)
{
    const QString a = writeBenchPdf(folder, QStringLiteral("a.pdf"), pages);
    const QString b = writeBenchPdf(folder, QStringLiteral("b.pdf"), pages);
    MediaPlaybackArbiter arbiter;
    QuickLookEmbedView::Services services;
    services.arbiter = &arbiter;
    QuickLookEmbedView embed(services);
    embed.resize(480, 640);
    embed.show();
    std::vector<double> switches;
    for (int round = 0; round <= rounds; ++round) {
        const QString file = round % 2 == 0 ? a : b;
        const bench::Clock::time_point start = bench::Clock::now();
        embed.display(QUrl::fromLocalFile(file));
        if (!QTest::qWaitFor([&] { return embed.pdfView() != nullptr; }, 60000)) {
            std::printf("switching PDFs: the PDF view did not come within 60 s\n");
            return;
        }
        embed.grab();
        if (round > 0) // the first opens the first file
            switches.push_back(secondsSince(start) * 1000);
        QCoreApplication::processEvents();
    }
    std::printf("switching between two %d-page PDFs to the first painted frame: %.1f ms (median "
                "of %d), p95 %.1f ms, worst %.1f ms\n",
                pages, median(switches), rounds, percentile(switches, 0.95), percentile(switches, 1));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Offscreen there may be no OpenGL context to be had, and the engine's compositor then ends the program: the web
    // views draw in software there, as the engine does itself where it finds no usable GPU.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen" && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    // As root, the engine starts only without its sandbox (as the tests run it); otherwise no page would load and the
    // figures would be of nothing.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")
        && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    DocumentWebView::prepareApplication();
    MediaPreviewPlayer::prepareApplication();
    QApplication app(argc, argv);
    const int rounds = intFromEnvironment("ZELVO_BENCH_PREVIEW_ROUNDS", 9);
    QTemporaryDir folder;
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    pdfFigures(folder.path(), intFromEnvironment("ZELVO_BENCH_PREVIEW_PDF_PAGES", 200), rounds);
    pageFigures(folder.path(), rounds);
    return 0;
}
