// Reading files for understanding, through the metadata helper as the pipeline does, beside the peers:
//   - recognition of a 12-megapixel photograph (4000 x 3000 JPEG with Chinese and Latin lines on a textured
//     background): `FileContentExtractor::recognizeInHelper` (helper start, decoding and Tesseract with chi_sim+eng,
//     LSTM, automatic page segmentation) beside the `tesseract` command on the same file with the same languages,
//     engine, segmentation and variables, as a person runs it and with one OpenMP thread as the helper runs it; the
//     median of each, and the ratios (goal: not slower);
//   - the text of a 500-page PDF written with QPdfWriter, through the helper;
//   - the bounded prefix of a 2 GB sparse log file.
//
// Sizes: ZELVO_BENCH_OCR_RUNS (default 3), ZELVO_BENCH_PDF_PAGES (default 500). ZELVO_BENCH_EXTRACT_DIR names a
// folder that receives the files (and keeps them) in place of a temporary one. The helper is found as the
// application finds it (ZELVO_METADATA_HELPER overrides); the `tesseract` command on the PATH.

#include "bench/bench_figures.h"

#include "kit/understanding/file_content_extractor.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>
#include <vector>

namespace {

using zelvo::FileContentExtractor;
using zelvo::FileType;
using zelvo::bench::Clock;
using zelvo::bench::median;
using zelvo::bench::secondsSince;

const QStringList kPhotoLines = {
    QStringLiteral("2024 年度项目预算汇总"),
    QStringLiteral("Quarterly budget summary for the design team"),
    QStringLiteral("发票号码 08812345 金额合计 12,480.00 元"),
    QStringLiteral("Invoice 08812345 total 12,480.00 CNY"),
};

/// A photograph's worth of pixels: a gradient with noise, a sheet of paper on it, and lines of text on the sheet.
QString writePhoto(const QString &folder)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient background(0, 0, 4000, 3000);
    background.setColorAt(0, QColor(90, 110, 130));
    background.setColorAt(1, QColor(40, 45, 60));
    painter.fillRect(image.rect(), background);
    QRandomGenerator random(7);
    for (int i = 0; i < 40000; ++i) {
        painter.setPen(QColor::fromHsv(int(random.bounded(360)), 40, int(random.bounded(60, 160))));
        painter.drawPoint(int(random.bounded(4000)), int(random.bounded(3000)));
    }
    painter.fillRect(QRect(500, 400, 3000, 2200), QColor(245, 243, 236));
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(90);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    for (int i = 0; i < kPhotoLines.size(); ++i)
        painter.drawText(QPoint(640, 700 + 260 * i), kPhotoLines.at(i));
    painter.end();
    const QString path = folder + QStringLiteral("/photo-12mp.jpg");
    image.save(path, "JPEG", 90);
    return path;
}

QString writePdf(const QString &folder, int pages)
{
    const QString path = folder + QStringLiteral("/long-report.pdf");
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(11);
    painter.setFont(font);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 40; ++line)
            painter.drawText(QPoint(600, 600 + 300 * line),
                             QStringLiteral("第 %1 页 第 %2 行 — page %1 line %2 of the yearly report").arg(page + 1).arg(line + 1));
    }
    painter.end();
    return path;
}

struct OcrRun
{
    double seconds = 0;
    int lines = 0;
};

OcrRun helperRecognition(const QString &photo)
{
    const Clock::time_point start = Clock::now();
    const std::optional<QString> text = FileContentExtractor::recognizeInHelper(photo, FileContentExtractor::Options{});
    return {secondsSince(start), text ? int(text->split(QLatin1Char('\n')).size()) : 0};
}

/// The command as a person runs it (its OpenMP threads as the machine allows), or with one thread as the helper runs.
OcrRun commandRecognition(const QString &tesseract, const QString &photo, bool oneThread)
{
    QProcess process;
    if (oneThread) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
    }
    const Clock::time_point start = Clock::now();
    process.start(tesseract, {photo, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("chi_sim+eng"),
                              QStringLiteral("--oem"), QStringLiteral("1"), QStringLiteral("--psm"), QStringLiteral("3"),
                              QStringLiteral("-c"), QStringLiteral("preserve_interword_spaces=1")});
    process.waitForFinished(-1);
    const double seconds = secondsSince(start);
    int lines = 0;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n'))
        lines += line.trimmed().isEmpty() ? 0 : 1;
    return {seconds, lines};
}

void printLoad(const char *when)
{
    double load[3] = {0, 0, 0};
    if (::getloadavg(load, 3) > 0)
        std::printf("load average %s: %.2f\n", when, load[0]);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv); // fonts for the picture and the PDF
    const int runs = zelvo::bench::intFromEnvironment("ZELVO_BENCH_OCR_RUNS", 3);
    const int pages = zelvo::bench::intFromEnvironment("ZELVO_BENCH_PDF_PAGES", 500);
    QTemporaryDir temporary;
    const QString kept = qEnvironmentVariable("ZELVO_BENCH_EXTRACT_DIR");
    if (kept.isEmpty() && !temporary.isValid())
        return 1;
    const QString folderPath = kept.isEmpty() ? temporary.path() : kept;

    printLoad("before");
    const QString photo = writePhoto(folderPath);
    const QString tesseract = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    std::vector<double> helperSeconds;
    std::vector<double> commandSeconds;
    std::vector<double> oneThreadSeconds;
    int helperLines = 0;
    int commandLines = 0;
    for (int run = 0; run < runs; ++run) {
        const OcrRun ours = helperRecognition(photo);
        helperSeconds.push_back(ours.seconds);
        helperLines = ours.lines;
        if (!tesseract.isEmpty()) {
            const OcrRun theirs = commandRecognition(tesseract, photo, false);
            commandSeconds.push_back(theirs.seconds);
            commandLines = theirs.lines;
            oneThreadSeconds.push_back(commandRecognition(tesseract, photo, true).seconds);
        }
    }
    const double ours = median(helperSeconds);
    std::printf("recognition of a 12 MP photo (%d runs, medians):\n", runs);
    std::printf("  helper (FileContentExtractor): %.2f s, %d lines\n", ours, helperLines);
    if (tesseract.isEmpty()) {
        std::printf("  tesseract command: not installed (apt-get install tesseract-ocr)\n");
    } else {
        const double theirs = median(commandSeconds);
        std::printf("  tesseract command:             %.2f s, %d lines\n", theirs, commandLines);
        std::printf("  ratio helper / command:        %.2f (goal: at most 1, with the helper's start included)\n",
                    theirs > 0 ? ours / theirs : 0.0);
        const double single = median(oneThreadSeconds);
        std::printf("  tesseract command, 1 thread:   %.2f s (OMP_THREAD_LIMIT=1, as the helper runs it); ratio %.2f\n",
                    single, single > 0 ? ours / single : 0.0);
    }

    const QString pdf = writePdf(folderPath, pages);
    std::vector<double> pdfSeconds;
    qsizetype pdfCharacters = 0;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        const std::optional<QString> text = FileContentExtractor::pdfTextInHelper(pdf, FileContentExtractor::Options{});
        pdfSeconds.push_back(secondsSince(start));
        pdfCharacters = text ? text->size() : 0;
    }
    std::printf("text of a %d-page PDF through the helper: %.2f s (median of %d), %lld characters\n", pages,
                median(pdfSeconds), runs, static_cast<long long>(pdfCharacters));

    const QString log = folderPath + QStringLiteral("/huge.log.txt");
    {
        QFile file(log);
        if (file.open(QIODevice::WriteOnly)) {
            file.write("first line\n");
            file.resize(qint64(2) << 30);
        }
    }
    const Clock::time_point start = Clock::now();
    const std::optional<QString> prefix = FileContentExtractor().extract(log, FileType::Doc);
    std::printf("bounded prefix of a 2 GB sparse log: %.4f s, %lld characters kept\n", secondsSince(start),
                static_cast<long long>(prefix ? prefix->size() : 0));
    printLoad("after");
    return 0;
}
