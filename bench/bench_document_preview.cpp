// The document preview's own work: rendering 1 MB of Markdown (beside the cmark-gfm command on the same file, when it
// is installed), and serving a 20 MB picture through the document scheme's reading queue while the GUI thread keeps
// turning (its longest turn is what a scrolling page would feel). Prints its figures.
//
// Sizes can be changed with ZELVO_BENCH_PREVIEW_MARKDOWN_KB, ZELVO_BENCH_PREVIEW_IMAGE_MB and the rounds with
// ZELVO_BENCH_PREVIEW_ROUNDS. Arguments are ignored, so that the common benchmark runner can pass its own.

#include "bench/bench_figures.h"

#include "kit/base/named_pools.h"
#include "kit/preview/document_preview.h"
#include "kit/preview/document_request_queue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <vector>

using namespace zelvo;
using namespace zelvo::bench;

namespace {

/// Markdown of about `kilobytes` KB: front matter, then sections of headings, paragraphs with emphasis and links,
/// lists with tasks, a table and a code block.
QByteArray markdownText(int kilobytes)
{
    QByteArray text = "---\ntitle: Bench\ntags: [a, b, c]\n---\n";
    for (int section = 0; text.size() < qsizetype(kilobytes) * 1000; ++section) {
        text += "## Section " + QByteArray::number(section) + "\n\n";
        text += "Some *emphasis*, **strong** text, ~~struck~~ words and a link to https://example.test/"
                + QByteArray::number(section) + " in one paragraph of ordinary length that wraps.\n\n";
        text += "- [x] done item\n- [ ] open item\n- plain item with `code`\n\n";
        text += "| a | b | c |\n|---|:-:|--:|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n";
        text += "```\nint main() { return 0; }\n```\n\n> quoted line\n\n";
    }
    return text;
}

double medianSeconds(int rounds, const std::function<void()> &body)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        body();
        times.push_back(secondsSince(start));
    }
    return median(times);
}

void markdownFigures(const QString &folder, int kilobytes, int rounds)
{
    const QString path = folder + QStringLiteral("/bench.md");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(markdownText(kilobytes));
    file.close();
    qsizetype pageSize = 0;
    const double ours = medianSeconds(rounds, [&] { pageSize = DocumentPreview::html(path).size(); });
    std::printf("html(for:) of %d KB of Markdown: %.1f ms (median of %d), page of %lld characters\n", kilobytes,
                ours * 1000, rounds, static_cast<long long>(pageSize));
    const QString command = QStandardPaths::findExecutable(QStringLiteral("cmark-gfm"));
    if (command.isEmpty()) {
        std::printf("cmark-gfm command: not installed, no comparison\n");
        return;
    }
    const QStringList arguments = {QStringLiteral("-e"), QStringLiteral("table"), QStringLiteral("-e"),
                                   QStringLiteral("strikethrough"), QStringLiteral("-e"), QStringLiteral("autolink"),
                                   QStringLiteral("-e"), QStringLiteral("tagfilter"), QStringLiteral("-e"),
                                   QStringLiteral("tasklist"), path};
    const double theirs = medianSeconds(rounds, [&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(command, arguments);
        process.waitForFinished(-1);
    });
    std::printf("cmark-gfm command on the same file: %.1f ms (process start included); ratio %.2f (goal <= 1.2)\n",
                theirs * 1000, ours / theirs);
}

void servingFigures(const QString &folder, int megabytes, int rounds)
{
    const QString document = folder + QStringLiteral("/page.md");
    QFile(document).open(QIODevice::WriteOnly);
    QFile image(folder + QStringLiteral("/big.png"));
    image.open(QIODevice::WriteOnly);
    image.write(QByteArray(qsizetype(megabytes) << 20, 'x'));
    image.close();
    DocumentRequestQueue queue(document);
    std::vector<double> served;
    double longestTurn = 0;
    for (int round = 0; round < rounds; ++round) {
        bool done = false;
        QElapsedTimer turn;
        QTimer ticker;
        ticker.setInterval(0);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestTurn = std::max(longestTurn, turn.nsecsElapsed() / 1e6);
            turn.restart();
        });
        const Clock::time_point start = Clock::now();
        queue.start(quint64(round), QUrl(QStringLiteral("zelvo-document://preview/big.png")),
                    [&](const DocumentRequestQueue::Outcome &) { done = true; });
        turn.start();
        ticker.start();
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        served.push_back(secondsSince(start));
    }
    std::printf("a %d MB picture served through the reading queue: %.1f ms (median of %d); longest GUI-thread turn "
                "meanwhile %.2f ms (goal <= 16)\n",
                megabytes, median(served) * 1000, rounds, longestTurn);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = intFromEnvironment("ZELVO_BENCH_PREVIEW_ROUNDS", 9);
    QTemporaryDir folder;
    markdownFigures(folder.path(), intFromEnvironment("ZELVO_BENCH_PREVIEW_MARKDOWN_KB", 1000), rounds);
    servingFigures(folder.path(), intFromEnvironment("ZELVO_BENCH_PREVIEW_IMAGE_MB", 20), rounds);
    NamedPools::drain();
    return 0;
}
