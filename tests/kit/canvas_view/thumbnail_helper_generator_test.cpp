#include "kit/canvas_view/thumbnail_helper_generator.h"

#include "kit/base/clock.h"
#include "kit/fileref/native_metadata_extractor.h"

#include "tests/support/process_environment.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include <signal.h>

namespace zelvo {
namespace {

using namespace std::chrono_literals;

/// Runs one request and waits for its answer.
std::optional<QImage> generateAndWait(ThumbnailGenerator &generator, const QString &path, QSizeF size = {162, 116},
                                      double scale = 1)
{
    std::promise<std::optional<QImage>> answer;
    generator.generate({path, size, scale, nullptr}, [&](std::optional<QImage> image) { answer.set_value(image); });
    return answer.get_future().get();
}

// ---------------------------------------------------------------------------------------------------------------
// Fixture files, made at test time.

QByteArray be16(quint16 value)
{
    return QByteArray().append(char(value >> 8)).append(char(value & 0xFF));
}

/// A JPEG whose EXIF orientation says "turn 90° clockwise to show": 40 × 20 stored, left half red, right blue.
QByteArray rotatedJpeg()
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 20, 20, Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    // APP1: "Exif\0\0", a big-endian TIFF header and IFD0 with the one orientation entry (6).
    QByteArray tiff = QByteArray("MM\0*", 4) + be16(0) + be16(8) + be16(1) + be16(0x0112) + be16(3) + be16(0)
                      + be16(1) + be16(6) + be16(0) + be16(0) + be16(0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray segment = QByteArray("\xFF\xE1", 2) + be16(quint16(payload.size() + 2)) + payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void writePdf(const QString &path)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    painter.drawText(QPointF(100, 100), QStringLiteral("page one"));
}

/// A valid PDF whose page draws a form that draws the next form ten times, twelve levels deep: 10^11 rectangles,
/// so rendering it never ends in practice.
QByteArray nestedFormsPdf()
{
    const int depth = 12;
    QList<QByteArray> objects;
    const auto stream = [](const QByteArray &dictionary, const QByteArray &data) {
        return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
               + "\nendstream";
    };
    objects << "<< /Type /Catalog /Pages 2 0 R >>"
            << "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
            << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << /F 5 0 R >> >> "
               "/Contents 4 0 R >>"
            << stream("", "/F Do");
    for (int level = 0; level < depth; ++level) {
        const int number = 5 + level;
        const bool last = level == depth - 1;
        QByteArray data = last ? QByteArray("0 0 1 1 re f") : QByteArray("/F Do ").repeated(10);
        QByteArray dictionary = "/Type /XObject /Subtype /Form /BBox [0 0 200 200]";
        if (!last)
            dictionary += " /Resources << /XObject << /F " + QByteArray::number(number + 1) + " 0 R >> >>";
        objects << stream(dictionary, data);
    }
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QString ffmpegTool()
{
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

bool runFfmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(ffmpegTool(), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                                    + arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool isReddish(QRgb pixel)
{
    return qRed(pixel) > 180 && qBlue(pixel) < 90;
}

bool isBluish(QRgb pixel)
{
    return qBlue(pixel) > 180 && qRed(pixel) < 90;
}

// ---------------------------------------------------------------------------------------------------------------

class HelperThumbnailGeneratorTest : public ::testing::Test
{
protected:
    /// A time limit no ordinary run comes near, even a sanitizer build's helper on a loaded machine.
    static HelperThumbnailGenerator::Options roomy()
    {
        HelperThumbnailGenerator::Options options;
        options.timeLimit = 60000ms;
        return options;
    }

    test::TempDir dir;
};

TEST_F(HelperThumbnailGeneratorTest, FilesWithAndWithoutPictures)
{
    writePdf(dir.filePath(QStringLiteral("doc.pdf")));
    const QByteArray corruptPng = png(50, 50).left(60) + QByteArray(400, '\x5a');
    struct Case
    {
        const char *name;
        QString path;
        /// Nothing: no picture expected.
        std::optional<QSize> size;
    };
    const Case cases[] = {
        {"jpeg turned by its EXIF orientation", dir.writeFile(QStringLiteral("turned.jpg"), rotatedJpeg()),
         QSize(20, 40)},
        {"png fitted into the longer side", dir.writeFile(QStringLiteral("wide.png"), png(324, 100)), QSize(162, 50)},
        {"pdf first page, portrait", dir.filePath(QStringLiteral("doc.pdf")), QSize(115, 162)},
        {"text file as a page", dir.writeFile(QStringLiteral("notes.txt"), "第一行\nsecond line\n\tindented\n"),
         QSize(121, 162)},
        {"one long line whose reading window ends inside a character",
         dir.writeFile(QStringLiteral("long.txt"), QByteArray(4095, 'a') + "第二" + QByteArray(100, 'b')),
         QSize(121, 162)},
        {"corrupt image", dir.writeFile(QStringLiteral("broken.png"), corruptPng), std::nullopt},
        {"binary of no known kind", dir.writeFile(QStringLiteral("blob.bin"), QByteArray("\x01\x02\0\xff\0\0", 6).repeated(50)),
         std::nullopt},
        {"empty text file", dir.writeFile(QStringLiteral("empty.txt"), ""), std::nullopt},
        {"missing file", dir.filePath(QStringLiteral("gone.png")), std::nullopt},
        {"a folder", dir.makeDir(QStringLiteral("folder.png")), std::nullopt},
    };
    HelperThumbnailGenerator generator(roomy());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QImage> image = generateAndWait(generator, c.path);
        ASSERT_EQ(image.has_value(), c.size.has_value());
        if (!image)
            continue;
        // The PDF page size in pixels depends on rounding: within a pixel.
        EXPECT_NEAR(image->width(), c.size->width(), 1);
        EXPECT_NEAR(image->height(), c.size->height(), 1);
    }

    // The rotated JPEG shows its former left (red) half on top.
    const std::optional<QImage> turned = generateAndWait(generator, dir.filePath(QStringLiteral("turned.jpg")));
    ASSERT_TRUE(turned);
    EXPECT_TRUE(isReddish(turned->pixel(10, 5)));
    EXPECT_TRUE(isBluish(turned->pixel(10, 35)));
}

TEST_F(HelperThumbnailGeneratorTest, TheHelperRunsWithOnlyTheMinimalEnvironment)
{
    test::ScopedEnv env;
    env.set("OPENAI_API_KEY", "sk-not-for-the-helper");
    env.set("ZELVO_TEST_TOKEN", "not-for-the-helper");
    HelperThumbnailGenerator::Options options = roomy();
    options.idleLimit = 0ms; // the helper stays after its answer, to be looked at
    HelperThumbnailGenerator generator(options);
    ASSERT_TRUE(generateAndWait(generator, dir.writeFile(QStringLiteral("wide.png"), png(324, 100))));

    const QList<pid_t> helpers = test::childProcessesRunning(NativeMetaExtractor::helperPath());
    ASSERT_FALSE(helpers.isEmpty());
    for (const pid_t pid : helpers) {
        const std::optional<QMap<QByteArray, QByteArray>> seen = test::processEnvironment(pid);
        ASSERT_TRUE(seen.has_value());
        EXPECT_FALSE(seen->contains("OPENAI_API_KEY"));
        EXPECT_FALSE(seen->contains("ZELVO_TEST_TOKEN"));
        EXPECT_EQ(seen->value("HOME"), qgetenv("HOME"));
        EXPECT_EQ(seen->value("PATH"), qgetenv("PATH"));
    }
}

TEST_F(HelperThumbnailGeneratorTest, VideoFrameUprightAndAudioCoverArt)
{
    if (ffmpegTool().isEmpty())
        GTEST_SKIP() << "the ffmpeg tool is not installed";
    const QString plain = dir.filePath(QStringLiteral("plain.mp4"));
    const QString turned = dir.filePath(QStringLiteral("turned.mp4"));
    const QString song = dir.filePath(QStringLiteral("song.mp3"));
    // 64 × 32, left half red, right half blue.
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("color=red:size=64x32:rate=10,drawbox=x=32:y=0:w=32:h=32:color=blue:t=fill"),
                           QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"), plain}));
    // Shown turned a quarter counter-clockwise, as players show it: the blue half on top.
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-i"), plain, QStringLiteral("-c"), QStringLiteral("copy"),
                           QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), turned}));
    ASSERT_TRUE(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-i"), plain,
                           QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:v"),
                           QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"),
                           QStringLiteral("mjpeg"), QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                           song}));

    HelperThumbnailGenerator generator(roomy());
    const std::optional<QImage> frame = generateAndWait(generator, plain);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(64, 32));
    EXPECT_TRUE(isReddish(frame->pixel(8, 16)));
    EXPECT_TRUE(isBluish(frame->pixel(56, 16)));

    const std::optional<QImage> upright = generateAndWait(generator, turned);
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->size(), QSize(32, 64));
    EXPECT_TRUE(isBluish(upright->pixel(16, 8)));
    EXPECT_TRUE(isReddish(upright->pixel(16, 56)));

    const std::optional<QImage> cover = generateAndWait(generator, song);
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->size(), QSize(64, 32));
}

TEST_F(HelperThumbnailGeneratorTest, AFileThatHangsTheDecoderCostsOnlyTheTimeLimit)
{
    const QString bomb = dir.writeFile(QStringLiteral("nested.pdf"), nestedFormsPdf());
    HelperThumbnailGenerator::Options options;
    // The limit also covers the next, ordinary file, started in a fresh helper: a sanitizer build's helper can take
    // several seconds to start on a loaded machine, so leave it plenty.
    options.timeLimit = 15000ms;
    HelperThumbnailGenerator generator(options);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(generateAndWait(generator, bomb), std::nullopt);
    // The limit plus the time to stop the helper; rendering the file to its end would take far longer.
    EXPECT_LT(timer.elapsed(), 60000);
    // The generator goes on with the next file.
    EXPECT_TRUE(generateAndWait(generator, dir.writeFile(QStringLiteral("ok.png"), png(10, 10))));
}

TEST_F(HelperThumbnailGeneratorTest, APictureBeyondTheAllocationLimitHasNone)
{
    // 6000 × 6000 grey bytes is about 34 MiB decoded; a PNG is decoded whole before it is scaled.
    QImage large(6000, 6000, QImage::Format_Grayscale8);
    large.fill(128);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(large.save(&buffer, "PNG"));
    large = QImage();
    const QString path = dir.writeFile(QStringLiteral("large.png"), bytes);
    HelperThumbnailGenerator::Options options = roomy();
    options.allocationLimitMiB = 16;
    HelperThumbnailGenerator limited(options);
    EXPECT_EQ(generateAndWait(limited, path), std::nullopt);
    HelperThumbnailGenerator generous(roomy());
    EXPECT_TRUE(generateAndWait(generous, path));
}

// The perceptual hash asks the helper without naming kinds: a page of text or a video frame must not become a
// picture to compare there.
TEST_F(HelperThumbnailGeneratorTest, HelperCallersThatNameNoKindsGetImagesAndPdfOnly)
{
    NativeMetaExtractor::Options options;
    options.timeLimit = 60000ms;
    EXPECT_TRUE(NativeMetaExtractor::thumbnail(dir.writeFile(QStringLiteral("p.png"), png(8, 8)), 64, options));
    EXPECT_EQ(NativeMetaExtractor::thumbnail(dir.writeFile(QStringLiteral("t.txt"), "some text\n"), 64, options),
              std::nullopt);
    HelperThumbnailGenerator generator(roomy());
    EXPECT_TRUE(generateAndWait(generator, dir.filePath(QStringLiteral("t.txt"))));
}

/// A stand-in helper speaking the helper's request protocol: for each request it logs the file and its own process
/// id, takes a slot directory while it works (reporting when more than two would be needed), waits while a file
/// named "hold" exists, sleeps, and answers with the bytes of "answer" when that file exists (else with no picture).
/// For a file named "crash" it kills itself, for "slow" it sleeps past any test's time limit, and for "garbage" it
/// answers nonsense.
QString writeFakeHelper(const test::TempDir &dir)
{
    const QString script = dir.writeFile(QStringLiteral("helper.sh"), R"(#!/bin/sh
dir=$(dirname "$0")
while read -r size length; do
IFS= read -r last
echo "$last" >> "$dir/log"
echo "$$" >> "$dir/pids"
if mkdir "$dir/slot1" 2>/dev/null; then slot=slot1
elif mkdir "$dir/slot2" 2>/dev/null; then slot=slot2
else echo overlap >> "$dir/log"; slot=none
fi
case "$last" in *crash) kill -SEGV $$ ;; esac
while [ -e "$dir/hold" ]; do sleep 0.05; done
case "$last" in *slow) sleep 30 ;; *) sleep 0.2 ;; esac
rmdir "$dir/$slot" 2>/dev/null
case "$last" in *garbage) echo "not a length"; continue ;; esac
if [ -e "$dir/answer" ]; then cat "$dir/answer"; else echo "0 0"; fi
done
)");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

/// A helper's answer: the line "WIDTH HEIGHT", then the pixels (opaque grey).
QByteArray rawAnswer(int width, int height)
{
    return QByteArray::number(width) + ' ' + QByteArray::number(height) + '\n'
         + QByteArray(width * height * 4, '\x80');
}

/// The process ids of the stand-in helpers, one per request they took.
QStringList helperPids(const test::TempDir &dir)
{
    QFile pids(dir.filePath(QStringLiteral("pids")));
    if (!pids.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(pids.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList loggedFiles(const test::TempDir &dir)
{
    QFile log(dir.filePath(QStringLiteral("log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST_F(HelperThumbnailGeneratorTest, RunsBoundedAndDropsWithdrawnWorkBeforeItStarts)
{
    HelperThumbnailGenerator::Options options = roomy();
    options.helperPath = writeFakeHelper(dir);
    options.maxConcurrent = 2;
    HelperThumbnailGenerator generator(options);
    // The first two helpers keep running until the withdrawals below are made, however slow this thread is.
    const QString hold = dir.writeFile(QStringLiteral("hold"));

    std::mutex mutex;
    std::vector<QString> answered;
    std::vector<std::promise<void>> done(6);
    std::vector<std::shared_ptr<std::atomic<bool>>> withdrawn;
    for (int i = 0; i < 6; ++i) {
        withdrawn.push_back(std::make_shared<std::atomic<bool>>(false));
        const QString name = QStringLiteral("f%1").arg(i);
        generator.generate({name, {10, 10}, 1, withdrawn.back()}, [&, i, name](std::optional<QImage> image) {
            EXPECT_FALSE(image); // the stand-in answers nothing
            std::lock_guard lock(mutex);
            answered.push_back(name);
            done[size_t(i)].set_value();
        });
    }
    // Two run, four wait; two of the waiting ones go away.
    withdrawn[3]->store(true);
    withdrawn[5]->store(true);
    EXPECT_TRUE(QFile::remove(hold));
    for (auto &d : done)
        d.get_future().wait();

    const QStringList ran = loggedFiles(dir);
    EXPECT_FALSE(ran.contains(QStringLiteral("overlap"))) << ran.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(ran.contains(QStringLiteral("f3")));
    EXPECT_FALSE(ran.contains(QStringLiteral("f5")));
    EXPECT_EQ(ran.size(), 4);
    EXPECT_EQ(answered.size(), 6u) << "withdrawn requests are still answered, with nothing";
}

TEST_F(HelperThumbnailGeneratorTest, ACrashingHelperGivesNothing)
{
    HelperThumbnailGenerator::Options options = roomy();
    options.helperPath = writeFakeHelper(dir);
    HelperThumbnailGenerator generator(options);
    EXPECT_EQ(generateAndWait(generator, QStringLiteral("crash")), std::nullopt);
    EXPECT_EQ(generateAndWait(generator, QStringLiteral("next")), std::nullopt);
    EXPECT_EQ(loggedFiles(dir), (QStringList{QStringLiteral("crash"), QStringLiteral("next")}));
}

TEST_F(HelperThumbnailGeneratorTest, GoingAwayAnswersWaitingRequestsAndStopsRunningHelpers)
{
    // The time limit outlasts the slow helper's sleep: only going away may stop it.
    HelperThumbnailGenerator::Options options = roomy();
    options.helperPath = writeFakeHelper(dir);
    options.maxConcurrent = 1;
    std::atomic<int> answers{0};
    QElapsedTimer timer;
    {
        HelperThumbnailGenerator generator(options);
        for (const char *name : {"a-slow", "b", "c"})
            generator.generate({QString::fromLatin1(name), {10, 10}, 1, nullptr},
                               [&](std::optional<QImage>) { ++answers; });
        // Let the slow one start.
        for (int i = 0; i < 6000 && loggedFiles(dir).isEmpty(); ++i)
            std::this_thread::sleep_for(10ms);
        timer.start();
    }
    // Well under the slow helper's 30 s sleep.
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_EQ(answers.load(), 3);
    EXPECT_EQ(loggedFiles(dir), QStringList{QStringLiteral("a-slow")});
}

// One helper answers request after request; a request that crashes it, hangs it past the time limit or gets a
// malformed answer costs that request alone, and the next one is answered by a fresh helper.
TEST_F(HelperThumbnailGeneratorTest, AFailedRequestCostsOnlyItselfAndTheNextGetsAFreshHelper)
{
    dir.writeFile(QStringLiteral("answer"), rawAnswer(4, 3));
    const char *failures[] = {"crash", "slow", "garbage"};
    for (const char *failure : failures) {
        SCOPED_TRACE(failure);
        QFile::remove(dir.filePath(QStringLiteral("pids")));
        HelperThumbnailGenerator::Options options;
        options.helperPath = writeFakeHelper(dir);
        options.maxConcurrent = 1;
        // Room for a start on a loaded machine, far below the hanging helper's sleep.
        options.timeLimit = 5000ms;
        HelperThumbnailGenerator generator(options);
        const std::optional<QImage> before = generateAndWait(generator, QStringLiteral("before"));
        ASSERT_TRUE(before);
        EXPECT_EQ(before->size(), QSize(4, 3));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(generateAndWait(generator, QString::fromLatin1(failure)), std::nullopt);
        EXPECT_LT(timer.elapsed(), 20000);
        EXPECT_TRUE(generateAndWait(generator, QStringLiteral("after")));
        EXPECT_TRUE(generateAndWait(generator, QStringLiteral("later")));

        const QStringList pids = helperPids(dir);
        ASSERT_EQ(pids.size(), 4);
        EXPECT_EQ(pids[0], pids[1]) << "the failing request went to the running helper";
        EXPECT_NE(pids[2], pids[1]) << "a fresh helper answers after the failure";
        EXPECT_EQ(pids[3], pids[2]);
        EXPECT_EQ(generator.helpersStarted(), 2);
    }
}

TEST_F(HelperThumbnailGeneratorTest, AHelperAnswersItsShareOfRequestsThenAFreshOneTakesOver)
{
    dir.writeFile(QStringLiteral("answer"), rawAnswer(2, 2));
    HelperThumbnailGenerator::Options options = roomy();
    options.helperPath = writeFakeHelper(dir);
    options.maxConcurrent = 1;
    options.requestsPerHelper = 3;
    {
        HelperThumbnailGenerator generator(options);
        for (int i = 0; i < 7; ++i)
            EXPECT_TRUE(generateAndWait(generator, QStringLiteral("f%1").arg(i))) << i;
        EXPECT_EQ(generator.helpersStarted(), 3);
    }
    const QStringList pids = helperPids(dir);
    ASSERT_EQ(pids.size(), 7);
    EXPECT_EQ(QSet<QString>(pids.begin(), pids.begin() + 3).size(), 1);
    EXPECT_EQ(QSet<QString>(pids.begin() + 3, pids.begin() + 6).size(), 1);
    EXPECT_EQ(QSet<QString>(pids.begin(), pids.end()).size(), 3);
    // Replaced helpers and the one kept idle at the end are all gone (and reaped) with the generator.
    for (const QString &pid : QSet<QString>(pids.begin(), pids.end()))
        EXPECT_NE(::kill(pid_t(pid.toInt()), 0), 0) << "helper " << pid.toStdString() << " still runs";
}

// The request carries the path as counted bytes: spaces, a line break or a leading dash in a name are no framing.
TEST_F(HelperThumbnailGeneratorTest, NamesWithLineBreaksSpacesAndDashesReachTheRealHelper)
{
    HelperThumbnailGenerator::Options options = roomy();
    options.maxConcurrent = 1;
    HelperThumbnailGenerator generator(options);
    for (const char *name : {"-a b.png", "line\nbreak.png", " lead.png"}) {
        SCOPED_TRACE(name);
        const std::optional<QImage> image
            = generateAndWait(generator, dir.writeFile(QString::fromUtf8(name), png(30, 10)));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(30, 10));
    }
    EXPECT_EQ(generator.helpersStarted(), 1);
}

/// A camera-size JPEG (`stored` pixels, grey with a red left half) whose EXIF orientation says "turn 90°
/// clockwise to show".
QByteArray turnedCameraJpeg(QSize stored)
{
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, stored.width() / 2, stored.height(), Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    const QByteArray tiff = QByteArray("MM\0*", 4) + be16(0) + be16(8) + be16(1) + be16(0x0112) + be16(3) + be16(0)
                            + be16(1) + be16(6) + be16(0) + be16(0) + be16(0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray segment = QByteArray("\xFF\xE1", 2) + be16(quint16(payload.size() + 2)) + payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A photograph is decoded at a fraction of its size: 3000 × 2000 pixels would take 23 MiB whole, over the 8 MiB
// limit, yet the thumbnail comes, upright, in the photograph's proportions.
TEST_F(HelperThumbnailGeneratorTest, ALargePhotographIsDecodedScaledDownUprightAndInProportion)
{
    const QString path = dir.writeFile(QStringLiteral("camera.jpg"), turnedCameraJpeg({3000, 2000}));
    HelperThumbnailGenerator::Options options = roomy();
    options.allocationLimitMiB = 8;
    HelperThumbnailGenerator generator(options);
    const std::optional<QImage> image = generateAndWait(generator, path, {162, 116}, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->height(), 324);
    EXPECT_NEAR(image->width(), 216, 1);
    // The stored left (red) half is on top once turned.
    EXPECT_TRUE(isReddish(image->pixel(image->width() / 2, image->height() / 4)));
    EXPECT_TRUE(isBluish(image->pixel(image->width() / 2, image->height() * 3 / 4)));
}

/// Queues `name` with a priority that may be changed later, recording the order of the answers.
struct PriorityQueueing
{
    HelperThumbnailGenerator &generator;
    std::mutex mutex;
    QStringList answered;
    std::vector<std::promise<void>> done = std::vector<std::promise<void>>(16);
    size_t next = 0;

    std::shared_ptr<std::atomic<int>> queue(const QString &name, int priority,
                                            std::shared_ptr<std::atomic<bool>> withdrawn = nullptr)
    {
        auto level = std::make_shared<std::atomic<int>>(priority);
        std::promise<void> &finished = done.at(next++);
        ThumbnailRequest request{name, {10, 10}, 1, std::move(withdrawn), level};
        generator.generate(request, [this, name, &finished](std::optional<QImage>) {
            std::lock_guard lock(mutex);
            answered.append(name);
            finished.set_value();
        });
        return level;
    }

    void waitForAll()
    {
        for (size_t i = 0; i < next; ++i)
            done[i].get_future().wait();
    }
};

// One helper is busy; what waits is taken highest priority first, as the priorities stand when the helper is free,
// in arrival order among equals; a withdrawn request never reaches the helper whatever its priority.
TEST_F(HelperThumbnailGeneratorTest, VisibleRequestsOvertakeQueuedOnesAndWithdrawnOnesAreNeverSent)
{
    HelperThumbnailGenerator::Options options = roomy();
    options.helperPath = writeFakeHelper(dir);
    options.maxConcurrent = 1;
    HelperThumbnailGenerator generator(options);
    const QString hold = dir.writeFile(QStringLiteral("hold"));
    PriorityQueueing queueing{generator};
    queueing.queue(QStringLiteral("busy"), ThumbnailPriority::Background);
    for (int i = 0; i < 6000 && loggedFiles(dir).isEmpty(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(loggedFiles(dir), QStringList{QStringLiteral("busy")});

    queueing.queue(QStringLiteral("off-screen-1"), ThumbnailPriority::Background);
    queueing.queue(QStringLiteral("margin"), ThumbnailPriority::Near);
    const auto scrolledIntoView = queueing.queue(QStringLiteral("scrolled-into-view"), ThumbnailPriority::Background);
    queueing.queue(QStringLiteral("off-screen-2"), ThumbnailPriority::Background);
    queueing.queue(QStringLiteral("visible-1"), ThumbnailPriority::Visible);
    const auto gone = std::make_shared<std::atomic<bool>>(false);
    queueing.queue(QStringLiteral("visible-then-gone"), ThumbnailPriority::Visible, gone);
    queueing.queue(QStringLiteral("visible-2"), ThumbnailPriority::Visible);
    EXPECT_EQ(generator.waitingCount(), 7);
    scrolledIntoView->store(ThumbnailPriority::Visible);
    gone->store(true);
    EXPECT_TRUE(QFile::remove(hold));
    queueing.waitForAll();

    EXPECT_EQ(loggedFiles(dir),
              (QStringList{QStringLiteral("busy"), QStringLiteral("scrolled-into-view"), QStringLiteral("visible-1"),
                           QStringLiteral("visible-2"), QStringLiteral("margin"), QStringLiteral("off-screen-1"),
                           QStringLiteral("off-screen-2")}));
    EXPECT_EQ(queueing.answered.size(), 8) << "the withdrawn request is answered too, with nothing";
    EXPECT_TRUE(queueing.answered.contains(QStringLiteral("visible-then-gone")));
}

// Helpers started ahead wait idle; the first requests go to them, and asking again starts no more than the bound.
TEST_F(HelperThumbnailGeneratorTest, PreparedHelpersAnswerTheFirstRequests)
{
    dir.writeFile(QStringLiteral("answer"), rawAnswer(2, 2));
    HelperThumbnailGenerator::Options options = roomy();
    options.helperPath = writeFakeHelper(dir);
    options.maxConcurrent = 2;
    HelperThumbnailGenerator generator(options);
    generator.prepare();
    generator.prepare();
    for (int i = 0; i < 6000 && generator.helpersStarted() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(generator.helpersStarted(), 2);
    generator.prepare();
    EXPECT_TRUE(generateAndWait(generator, QStringLiteral("first")));
    EXPECT_TRUE(generateAndWait(generator, QStringLiteral("second")));
    EXPECT_EQ(generator.helpersStarted(), 2) << "the requests found the prepared helpers";
}

/// Waits (half a minute at most) until `condition` holds, and says whether it does.
template<typename Condition>
bool waitFor(Condition condition)
{
    for (int i = 0; i < 3000 && !condition(); ++i)
        std::this_thread::sleep_for(10ms);
    return condition();
}

/// Waits until the generator has retired `count` idle helpers.
bool waitForRetired(const HelperThumbnailGenerator &generator, int count)
{
    waitFor([&] { return generator.helpersRetired() >= count; });
    return generator.helpersRetired() == count;
}

/// Waits until `count` helpers wait idle: a worker puts its helper back just after the answer, so a test that moves
/// the clock past the idle limit waits for that first.
bool waitForIdle(const HelperThumbnailGenerator &generator, int count)
{
    return waitFor([&] { return generator.idleCount() == count; });
}

bool processRuns(const QString &pid)
{
    return ::kill(pid_t(pid.toInt()), 0) == 0;
}

// A helper that waits idle for the limit exits and is reaped; a request in between keeps it; the request after the
// retirement is answered by a fresh helper.
TEST_F(HelperThumbnailGeneratorTest, AnIdleHelperExitsAfterTheIdleLimitAndTheNextRequestStartsAnother)
{
    dir.writeFile(QStringLiteral("answer"), rawAnswer(2, 2));
    const auto clock = std::make_shared<ManualClock>();
    HelperThumbnailGenerator::Options options = roomy();
    options.helperPath = writeFakeHelper(dir);
    options.maxConcurrent = 1;
    options.idleLimit = 60s;
    options.clock = clock;
    HelperThumbnailGenerator generator(options);

    ASSERT_TRUE(generateAndWait(generator, QStringLiteral("first")));
    ASSERT_TRUE(waitForIdle(generator, 1));
    clock->advance(45s);
    EXPECT_EQ(generator.helpersRetired(), 0);
    // A request before the limit: the same helper answers, and its idle time starts again.
    ASSERT_TRUE(generateAndWait(generator, QStringLiteral("second")));
    ASSERT_TRUE(waitForIdle(generator, 1));
    clock->advance(45s);
    EXPECT_EQ(generator.helpersRetired(), 0) << "idle 45 s since its last request";
    QStringList pids = helperPids(dir);
    ASSERT_EQ(pids.size(), 2);
    EXPECT_EQ(pids[0], pids[1]);
    EXPECT_TRUE(processRuns(pids[0]));

    clock->advance(30s);
    ASSERT_TRUE(waitForRetired(generator, 1));
    EXPECT_FALSE(processRuns(pids[0])) << "the retired helper exited and was reaped";

    ASSERT_TRUE(generateAndWait(generator, QStringLiteral("third")));
    pids = helperPids(dir);
    ASSERT_EQ(pids.size(), 3);
    EXPECT_NE(pids[2], pids[0]);
    EXPECT_EQ(generator.helpersStarted(), 2);
}

// A helper that stays after its input closed is killed once the grace is over, and reaped.
TEST_F(HelperThumbnailGeneratorTest, AnIdleHelperThatDoesNotExitIsKilled)
{
    const QString script = dir.writeFile(QStringLiteral("lingering.sh"), R"(#!/bin/sh
echo "$$" >> "$(dirname "$0")/pids"
while read -r size length; do
IFS= read -r last
echo "0 0"
done
exec sleep 30
)");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto clock = std::make_shared<ManualClock>();
    HelperThumbnailGenerator::Options options = roomy();
    options.helperPath = script;
    options.maxConcurrent = 1;
    options.idleLimit = 60s;
    options.clock = clock;
    HelperThumbnailGenerator generator(options);
    EXPECT_EQ(generateAndWait(generator, QStringLiteral("a")), std::nullopt);
    const QStringList pids = helperPids(dir);
    ASSERT_EQ(pids.size(), 1);
    ASSERT_TRUE(waitForIdle(generator, 1));
    clock->advance(60s);
    ASSERT_TRUE(waitForRetired(generator, 1));
    EXPECT_FALSE(processRuns(pids[0]));
}

// Helpers started ahead and never asked are retired the same way.
TEST_F(HelperThumbnailGeneratorTest, PreparedHelpersNeverAskedAreRetiredToo)
{
    const auto clock = std::make_shared<ManualClock>();
    HelperThumbnailGenerator::Options options = roomy();
    options.helperPath = writeFakeHelper(dir);
    options.maxConcurrent = 2;
    options.idleLimit = 60s;
    options.clock = clock;
    HelperThumbnailGenerator generator(options);
    generator.prepare();
    for (int i = 0; i < 6000 && generator.helpersStarted() < 2; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(generator.helpersStarted(), 2);
    // The second may still be on its way into the idle ones.
    ASSERT_TRUE(waitForIdle(generator, 2));
    clock->advance(75s);
    EXPECT_TRUE(waitForRetired(generator, 2));
}

// However a request and the retirement of the idle helper it would take interleave, the request is answered: either
// the request's worker took the helper first (it is then not idle and stays), or the helper was retired first and
// the request starts a fresh one. A helper at work is never retired under a request.
TEST_F(HelperThumbnailGeneratorTest, ARequestArrivingAsTheIdleHelperRetiresIsAnswered)
{
    dir.writeFile(QStringLiteral("answer"), rawAnswer(3, 2));
    const auto clock = std::make_shared<ManualClock>();
    HelperThumbnailGenerator::Options options = roomy();
    options.helperPath = writeFakeHelper(dir);
    options.maxConcurrent = 1;
    options.idleLimit = 60s;
    options.clock = clock;
    HelperThumbnailGenerator generator(options);
    ASSERT_TRUE(generateAndWait(generator, QStringLiteral("warm")));
    const int rounds = 12;
    for (int i = 0; i < rounds; ++i) {
        SCOPED_TRACE(i);
        // Every other round the limit has passed already when the request comes: the helper of the round before
        // is back among the idle ones (it goes there just after its answer) and the sweep takes it.
        if (i % 2 == 1) {
            ASSERT_TRUE(waitForIdle(generator, 1));
            clock->advance(60s);
        }
        std::promise<std::optional<QImage>> answer;
        generator.generate({QStringLiteral("r%1").arg(i), {10, 10}, 1, nullptr},
                           [&](std::optional<QImage> image) { answer.set_value(image); });
        // The idle limit passes while the request is on its way to a helper, and again while it is being answered.
        clock->advance(60s);
        std::this_thread::sleep_for(50ms);
        clock->advance(60s);
        const std::optional<QImage> image = answer.get_future().get();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(3, 2));
    }
    EXPECT_EQ(loggedFiles(dir).size(), rounds + 1) << "every request reached a helper once";
    // Retiring ends on a worker once the helper has exited, a little after the sweep.
    EXPECT_TRUE(waitFor([&] { return generator.helpersRetired() >= rounds / 2; }))
        << generator.helpersRetired() << " retired: both orders were met";
}

TEST(HelperThumbnailGeneratorCountTest, HelpersFollowTheCoresWithinBounds)
{
    const std::pair<unsigned, int> cases[] = {{0, 2}, {1, 2}, {2, 2}, {4, 2}, {6, 3}, {8, 4}, {12, 6}, {64, 6}};
    for (const auto &[cores, helpers] : cases)
        EXPECT_EQ(HelperThumbnailGenerator::helperCountFor(cores), helpers) << cores << " cores";
}

TEST(ThumbnailGeneratorTest, PixelSizeCoversTheLongerSideAtTheScale)
{
    EXPECT_EQ(ThumbnailGenerator::pixelSize({162, 116}, 2), 324);
    EXPECT_EQ(ThumbnailGenerator::pixelSize({162.2, 100}, 1), 163);
    EXPECT_EQ(ThumbnailGenerator::pixelSize({480, 640}, 8), ThumbnailGenerator::kLargestPixelSize);
    EXPECT_EQ(ThumbnailGenerator::pixelSize({0, 0}, 2), 1);
    EXPECT_EQ(ThumbnailGenerator::pixelSize({100, 100}, std::numeric_limits<double>::quiet_NaN()), 1);
}

} // namespace
} // namespace zelvo
