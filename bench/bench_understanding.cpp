// One understanding batch over 200 mixed files (text, PDF, pictures with text, other files) against a loopback
// chat-completions server that answers at once: files per second, and the share of the batch spent reading files
// (extraction) and recognising text in pictures. Prints every figure.
//
// ZELVO_BENCH_UNDERSTANDING_FILES overrides the number of files.

#include "bench/bench_figures.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/base/named_pools.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/understanding_activity_center.h"
#include "kit/understanding/understanding_service.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/task_wait.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace {

using namespace zelvo;
using zelvo::bench::Clock;

// `type` has no default value, so whoever makes a BenchFile must set it; makeFiles does so in each
// branch of its switch.
struct BenchFile
{
    QString refId;
    QString path;
    FileType type;
};

// Writes 200 lines that mix Chinese and English, encoded as UTF-8. The file and line numbers make
// each line different, so no two files have the same content.
void writeText(const QString &path, int index)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray body;
        for (int line = 0; line < 200; ++line)
            body += QStringLiteral("第 %1 份会议纪要，第 %2 行：预算与进度。Budget and schedule.\n").arg(index).arg(line).toUtf8();
        file.write(body);
    }
}

void writePdf(const QString &path, int index)
{
    QPdfWriter writer(path);
    // Declared after the writer and so destroyed before it: the painter finishes the document
    // while the writer still exists.
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 12));
    for (int page = 0; page < 3; ++page) {
        // The writer starts with a page already open, so a new one is asked for only between
        // pages; three rounds give three pages, not four.
        if (page > 0)
            writer.newPage();
        // Baselines run from 400 to 400 + 29 * 300 = 9100 in the writer's device units. At
        // QPdfWriter's default of 1200 dpi a step of 300 is a quarter of an inch, more than the 12
        // point font size, so the lines stay apart.
        for (int line = 0; line < 30; ++line)
            painter.drawText(400, 400 + line * 300, QStringLiteral("Invoice %1 page %2 line %3 发票").arg(index).arg(page).arg(line));
    }
}

void writePicture(const QString &path, int index)
{
    QImage image(1200, 500, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; without the fill the text would stand on random
    // content.
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    // A size in pixels does not depend on the screen's resolution, so the text to recognise is
    // equally large on each machine.
    font.setPixelSize(64);
    painter.setFont(font);
    painter.drawText(40, 150, QStringLiteral("截图 %1 你好世界").arg(index));
    painter.drawText(40, 350, QStringLiteral("Screenshot %1 Hello").arg(index));
    // The painter must let go of the image before it is saved.
    painter.end();
    image.save(path, "PNG");
}

// Writes the files to disk and adds a file_refs row for each. The four kinds take turns, so 200
// files make 50 of each, and file 42 (42 % 4 = 2) is the picture "shot-42.png" with the id
// "ref-0042".
QList<BenchFile> makeFiles(DatabaseQueue &db, const QString &folder, int count)
{
    QList<BenchFile> files;
    for (int i = 0; i < count; ++i) {
        BenchFile file;
        file.refId = QStringLiteral("ref-%1").arg(i, 4, 10, QLatin1Char('0'));
        switch (i % 4) {
        case 0:
            file.path = folder + QStringLiteral("/notes-%1.txt").arg(i);
            file.type = FileType::Doc;
            writeText(file.path, i);
            break;
        case 1:
            file.path = folder + QStringLiteral("/invoice-%1.pdf").arg(i);
            file.type = FileType::Doc;
            writePdf(file.path, i);
            break;
        case 2:
            file.path = folder + QStringLiteral("/shot-%1.png").arg(i);
            file.type = FileType::Image;
            writePicture(file.path, i);
            break;
        default:
            file.path = folder + QStringLiteral("/archive-%1.zip").arg(i);
            file.type = FileType::Archive;
            // Opening for writing is enough to create the file; it stays empty, and the temporary
            // QFile closes it at the end of the statement.
            QFile(file.path).open(QIODevice::WriteOnly);
            break;
        }
        // One write per file, all of them done before any clock starts. The path is bound twice,
        // as the original and as the current one.
        db.write([&](Database &database) {
            database.execute(QStringLiteral("INSERT INTO file_refs (id, bookmark_data, original_path, current_path, "
                                            "file_type, status, mtime) VALUES (?, x'00', ?, ?, ?, 'ok', 1)"),
                             {file.refId, file.path, file.path, fileTypeRawValue(file.type)});
        });
        files.append(file);
    }
    return files;
}

/// Seconds spent extracting every file once on this thread: documents and pictures apart.
std::pair<double, double> timeExtraction(const FileContentExtractor &extractor, const QList<BenchFile> &files)
{
    double documents = 0;
    double pictures = 0;
    // Files are read one after another, so the sums are single-thread times. All that is not a
    // picture counts as a document, the archives included.
    for (const BenchFile &file : files) {
        const Clock::time_point start = Clock::now();
        const std::optional<QString> text = extractor.extract(file.path, file.type);
        Q_UNUSED(text);
        (file.type == FileType::Image ? pictures : documents) += bench::secondsSince(start);
    }
    return {documents, pictures};
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QApplication, which picks its platform when constructed; it replaces any
    // value the caller set. The application itself must exist before makeFiles draws text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const int count = bench::intFromEnvironment("ZELVO_BENCH_UNDERSTANDING_FILES", 200);

    // Declared before the database, so it is destroyed after it, and the folder is still there
    // while the database closes.
    QTemporaryDir folder;
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::open(folder.filePath(QStringLiteral("bench.sqlite")));
    DatabaseManager::migrator().migrate(*db);
    const QList<BenchFile> files = makeFiles(*db, folder.path(), count);

    test::FakeChatServer server;
    if (!server.start()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1\n");
        return 1;
    }
    // In place before the service sends its first request; each request gets the same fixed
    // answer, so the time of a real model stays out of the figures.
    server.setHandler([](const test::FakeChatServer::Request &) {
        return test::FakeChatServer::Reply::content(
            QStringLiteral(R"({"summary":"概括","purpose":"笔记","topic":"测试","entities":["Zelvo"]})"));
    });

    const auto extractor = std::make_shared<FileContentExtractor>();
    // Runs before the batch and apart from it, with the same extractor object, so the batch reads
    // files that have been read once already.
    const auto [documentSeconds, pictureSeconds] = timeExtraction(*extractor, files);

    UnderstandingService::Configuration configuration;
    configuration.db = db;
    configuration.extractor = extractor;
    configuration.provider = std::make_shared<OpenAICompatibleProvider>(
        server.url(), QStringLiteral("sk-bench"), QStringLiteral("bench-model"), ModelReasoningProfile::Balanced);
    UnderstandingService service(std::move(configuration));
    UnderstandingActivityCenter center;
    service.setActivityCenter(&center);
    // The ids are those of the rows makeFiles inserted, which ties each input to its file_refs
    // row.
    QList<FileUnderstandingInput> inputs;
    for (const BenchFile &file : files)
        inputs.append({file.refId, QUrl::fromLocalFile(file.path), file.type});

    // The clock starts after the files, rows, server and service are ready, and stops before the
    // pools are drained, so only the batch itself is timed.
    const Clock::time_point start = Clock::now();
    const QList<UnderstandingResult> results = test::waitForTask(service.run(inputs, true, {}));
    const double batchSeconds = bench::secondsSince(start);
    NamedPools::drain();

    // The rate uses the number of files asked for; the number of results stands beside it, so a
    // shortfall shows.
    std::printf("understanding batch: %d files (%lld stored) in %.2f s = %.1f files/s\n", count,
                static_cast<long long>(results.size()), batchSeconds, double(count) / batchSeconds);
    // The share divides a single-thread sum by the batch's wall time, so it has no upper limit at
    // 100 %.
    std::printf("  extraction of documents (text, PDF): %.2f s = %.0f %% of the batch\n", documentSeconds,
                100 * documentSeconds / batchSeconds);
    std::printf("  recognition in pictures:             %.2f s = %.0f %% of the batch\n", pictureSeconds,
                100 * pictureSeconds / batchSeconds);
    std::printf("  model requests answered:             %lld\n", static_cast<long long>(server.requests().size()));
    return 0;
}
