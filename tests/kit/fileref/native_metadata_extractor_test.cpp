/*
 * Tests how metadata and thumbnails are obtained from media files in two layers. The rules tests
 * pass made-up raw properties straight to the functions that normalise them, without any file or
 * process. The helper tests make real pictures, movies, sounds and PDF pages, let the extractor
 * start its helper process on them and check the outcome; shell scripts take the helper's place to
 * act out crashes, hangs and bad answers. The media files made with ffmpeg are created once for
 * the suite and shared, while each test has a folder of its own for everything else.
 */
#include "kit/fileref/native_metadata_extractor.h"

#include "tests/support/process_environment.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace zelvo {
namespace {

using Extractor = NativeMetaExtractor;
using ExtractOutcome = NativeMetaExtractor::Outcome;

// ---------------------------------------------------------------------------------------------------------------
// The rules applied to what the helper reads.

TEST(NativeMetaExtractorRulesTest, ImageProperties)
{
    const auto date = QStringLiteral("2023:07:04 18:22:10");
    const auto stored = QStringLiteral("2023-07-04T18:22:10");
    // A row gives width, height, orientation, date and model as read, then width, height, date and
    // model as kept. Orientations 5 to 8 exchange the sides, so 4000 × 3000 with 6 becomes 3000 ×
    // 4000, and an unknown value such as 9 changes nothing. Each field is judged by itself: one
    // that cannot be used becomes empty and leaves the others alone.
    const struct
    {
        const char *name;
        Extractor::ImageProperties properties;
        ImageNativeMeta expected;
    } cases[] = {
        {"quarter turn exchanges the sides", {4000, 3000, 6, {}, {}}, {3000, 4000, {}, {}}},
        {"every quarter-turn orientation", {4000, 3000, 8, {}, {}}, {3000, 4000, {}, {}}},
        {"half turn keeps them", {4000, 3000, 3, {}, {}}, {4000, 3000, {}, {}}},
        {"no orientation", {4000, 3000, {}, {}, {}}, {4000, 3000, {}, {}}},
        {"unknown orientation", {4000, 3000, 9, {}, {}}, {4000, 3000, {}, {}}},
        {"zero width dropped, height kept", {0, 3000, {}, {}, {}}, {{}, 3000, {}, {}}},
        {"absent width, quarter turn moves the height", {{}, 3000, 5, {}, {}}, {3000, {}, {}, {}}},
        {"date with white space around it", {{}, {}, {}, QStringLiteral("  ") + date + QStringLiteral("\n"), {}},
         {{}, {}, stored, {}}},
        {"foreign date leaves the rest", {4000, 3000, 1, QStringLiteral("2023-07-04 18:22:10"),
                                          QStringLiteral("X100")},
         {4000, 3000, {}, QStringLiteral("X100")}},
        {"model trimmed", {{}, {}, {}, {}, QStringLiteral("\t Canon EOS R5 \n")},
         {{}, {}, {}, QStringLiteral("Canon EOS R5")}},
        {"model of only spaces", {{}, {}, {}, {}, QStringLiteral("    ")}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Extractor::imageMeta(c.properties), c.expected);
    }
}

TEST(NativeMetaExtractorRulesTest, NormalizeExifDate)
{
    // White space around the text is dropped, but the rest must have exactly the EXIF form with
    // colons in the date, a space, and two digits in each part after the year. It must also be a
    // real date and time: 29 February passes for 2024 and fails for 2023, and hour 24 or minute 60
    // is refused.
    const struct
    {
        const char *text;
        std::optional<QString> expected;
    } cases[] = {
        {"2023:07:04 18:22:10", QStringLiteral("2023-07-04T18:22:10")},
        {" \t2023:07:04 18:22:10\r\n", QStringLiteral("2023-07-04T18:22:10")},
        {"2024:02:29 00:00:00", QStringLiteral("2024-02-29T00:00:00")},
        {"2023:02:29 00:00:00", std::nullopt},
        {"0000:00:00 00:00:00", std::nullopt},
        {"2023:13:01 10:00:00", std::nullopt},
        {"2023:07:04 24:00:00", std::nullopt},
        {"2023:07:04 18:60:10", std::nullopt},
        {"2023-07-04 18:22:10", std::nullopt},
        {"2023:07:04T18:22:10", std::nullopt},
        {"2023:7:4 18:22:10", std::nullopt},
        {"2023:07:04 18:22", std::nullopt},
        {"2023:07:04 18:22:10 extra", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Extractor::normalizeEXIFDate(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(NativeMetaExtractorRulesTest, VideoProperties)
{
    using Track = Extractor::VideoTrackProperties;
    // Damaged files can yield such numbers. They must be dropped before rounding, since converting
    // a NaN or an infinity to an integer is undefined.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A track holds width, height and the four numbers of its transform, which default to no
    // change. With 0, 1, -1, 0 a 1920 × 1080 picture becomes 1080 × 1920, and the minus signs of a
    // half turn do not reach the size. Scaling 3 × 5 by 0.5 gives 1.5 and 2.5, kept as 2 and 3. A
    // size that cannot be used leaves both sides empty, and without a usable duration as well the
    // whole result is empty.
    const struct
    {
        const char *name;
        Extractor::VideoProperties properties;
        std::optional<VideoNativeMeta> expected;
    } cases[] = {
        {"quarter turn", {12.0, Track{1920, 1080, 0, 1, -1, 0}}, VideoNativeMeta{12.0, 1080, 1920}},
        {"untransformed", {12.0, Track{1920, 1080}}, VideoNativeMeta{12.0, 1920, 1080}},
        {"half turn", {12.0, Track{1920, 1080, -1, 0, 0, -1}}, VideoNativeMeta{12.0, 1920, 1080}},
        {"halves round away from zero", {{}, Track{3, 5, 0.5, 0, 0, 0.5}}, VideoNativeMeta{{}, 2, 3}},
        {"no video track", {7.5, std::nullopt}, VideoNativeMeta{7.5, {}, {}}},
        {"track without size", {7.5, Track{0, 1080}}, VideoNativeMeta{7.5, {}, {}}},
        {"size without duration", {{}, Track{640, 480}}, VideoNativeMeta{{}, 640, 480}},
        {"zero duration", {0.0, Track{640, 480}}, VideoNativeMeta{{}, 640, 480}},
        {"transform that is not finite", {3.0, Track{640, 480, nan, 0, 0, 1}}, VideoNativeMeta{3.0, {}, {}}},
        {"infinite size", {3.0, Track{inf, 480}}, VideoNativeMeta{3.0, {}, {}}},
        {"nothing readable", {-1.0, Track{0, 0}}, std::nullopt},
        {"infinite duration and no track", {inf, std::nullopt}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Extractor::videoMeta(c.properties), c.expected);
    }
}

TEST(NativeMetaExtractorRulesTest, AudioProperties)
{
    // Tags are trimmed, and one that holds nothing but white space counts as absent. A single
    // usable field, such as the album, is enough for a result; with none left the result is empty
    // and not a record of empty fields.
    const struct
    {
        const char *name;
        Extractor::AudioProperties properties;
        std::optional<AudioNativeMeta> expected;
    } cases[] = {
        {"tags trimmed", {180.5, QStringLiteral(" Night "), QStringLiteral("Band\n"), QStringLiteral("LP")},
         AudioNativeMeta{180.5, QStringLiteral("Night"), QStringLiteral("Band"), QStringLiteral("LP")}},
        {"duration and no tags", {2.0, {}, {}, {}}, AudioNativeMeta{2.0, {}, {}, {}}},
        {"white-space title is no title", {2.0, QStringLiteral(" \t "), {}, {}}, AudioNativeMeta{2.0, {}, {}, {}}},
        {"album alone", {{}, {}, {}, QStringLiteral("LP")}, AudioNativeMeta{{}, {}, {}, QStringLiteral("LP")}},
        {"nothing", {0.0, QStringLiteral(""), QStringLiteral("  "), {}}, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Extractor::audioMeta(c.properties), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------------------------
// Fixture files.

QByteArray be16(quint16 value)
{
    // The high byte goes first, as the "MM" mark at the start of the TIFF data announces and as
    // JPEG segment lengths need too.
    QByteArray bytes;
    bytes.append(char(value >> 8)).append(char(value & 0xFF));
    return bytes;
}

QByteArray be32(quint32 value)
{
    // The high half goes first, so 8 becomes the bytes 0, 0, 0, 8.
    return be16(quint16(value >> 16)) + be16(quint16(value & 0xFFFF));
}

// A field left empty gets no entry in the segment at all, which lets a test leave out the date or
// the model.
struct ExifFields
{
    std::optional<quint16> orientation;
    std::optional<QByteArray> dateTimeOriginal;
    std::optional<QByteArray> model;
};

/// An APP1 segment holding a big-endian TIFF structure: IFD0 (model, orientation, pointer to the Exif IFD) and
/// an Exif IFD with the original date.
QByteArray exifSegment(const ExifFields &fields)
{
    // One directory entry before it is laid out. The count is in units of the type and not in
    // bytes, so a single long value has count 1 although it takes 4 bytes.
    struct Entry
    {
        quint16 tag;
        quint16 type;
        quint32 count;
        QByteArray value;
    };
    // The type numbers of the TIFF format for text, 16-bit and 32-bit values.
    const quint16 ascii = 2, shortType = 3, longType = 4;
    std::vector<Entry> ifd0, exifIfd;
    // The entries are added in ascending order of their tags, as TIFF asks for. The text's count
    // includes the terminating zero.
    if (fields.model)
        ifd0.push_back({0x0110, ascii, quint32(fields.model->size() + 1), *fields.model + QByteArray(1, '\0')});
    if (fields.orientation)
        ifd0.push_back({0x0112, shortType, 1, be16(*fields.orientation)});
    if (fields.dateTimeOriginal) {
        exifIfd.push_back({0x9003, ascii, quint32(fields.dateTimeOriginal->size() + 1),
                           *fields.dateTimeOriginal + QByteArray(1, '\0')});
        // The pointer to the Exif directory stays empty for now, as its target depends on how many
        // entries IFD0 ends up with. It must be added last, because the offset is later filled in
        // through ifd0.back().
        ifd0.push_back({0x8769, longType, 1, {}});
    }
    // A directory takes 2 bytes for the number of entries, 12 for each entry and 4 for the offset
    // of the next directory.
    const auto ifdSize = [](const std::vector<Entry> &entries) { return quint32(2 + 12 * entries.size() + 4); };
    // The layout is the 8-byte header, IFD0, the Exif directory, then the long values. With all
    // three fields IFD0 takes 2 + 36 + 4 = 42 bytes, so the Exif directory starts at 50, takes 18
    // and puts the values at 68.
    const quint32 exifIfdOffset = 8 + ifdSize(ifd0);
    const quint32 dataOffset = exifIfdOffset + (exifIfd.empty() ? 0 : ifdSize(exifIfd));
    if (fields.dateTimeOriginal)
        ifd0.back().value = be32(exifIfdOffset);

    QByteArray data;
    // Returns the bytes of the directory and adds its long values to the shared data block. Both
    // directories draw on that block, so the calls must come one after the other and the block
    // must be appended after both.
    const auto writeIfd = [&](const std::vector<Entry> &entries) {
        QByteArray out = be16(quint16(entries.size()));
        for (const Entry &entry : entries) {
            out += be16(entry.tag) + be16(entry.type) + be32(entry.count);
            // A value of up to 4 bytes sits in the entry itself, at its left end and filled up
            // with zeros; a longer one is replaced by its offset.
            if (entry.value.size() <= 4) {
                out += entry.value + QByteArray(4 - entry.value.size(), '\0');
            } else {
                // The offset is taken before the value is added. A model of 17 characters and its
                // zero takes 18 bytes at 68, so the date that follows is found at 86.
                out += be32(dataOffset + quint32(data.size()));
                data += entry.value;
                // TIFF wants values to start at even offsets, so one of odd length is followed by
                // a filler byte that its count does not include.
                if (data.size() % 2)
                    data += '\0';
            }
        }
        return out + be32(0);
    };
    // The header is the byte order mark, the number 42 and the offset 8 of IFD0, which follows
    // directly. The call also fills the data block, so it has to come before the block is
    // appended.
    QByteArray tiff = QByteArray("MM") + be16(42) + be32(8) + writeIfd(ifd0);
    if (!exifIfd.empty())
        tiff += writeIfd(exifIfd);
    tiff += data;
    // The explicit length 6 keeps the two zero bytes, at which a plain C string would end.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The segment length counts its own two bytes and the payload, but not the two bytes of the
    // marker.
    return QByteArray("\xFF\xE1") + be16(quint16(payload.size() + 2)) + payload;
}

QByteArray jpeg(int width, int height, const std::optional<ExifFields> &exif)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "JPEG"));
    if (exif)
        bytes.insert(2, exifSegment(*exif)); // right after the start-of-image marker
    return bytes;
}

/// Runs the ffmpeg tool; an empty result means it failed (the message is in the test output).
QString runFfmpeg(const test::TempDir &dir, const QString &name, const QStringList &arguments)
{
    // Failures are recorded and answered with an empty path instead of an abort, so the suite's
    // set-up goes on and the tests that need the missing file fail on their own checks.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "the ffmpeg tool is needed to make the media fixtures (tools/packages.txt)";
        return {};
    }
    const QString output = dir.filePath(name);
    QProcess process;
    // With -nostdin the tool does not read from the terminal and with -y it overwrites without
    // asking, so it cannot stop for input. The output path has to come last.
    process.start(tool, QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                    QStringLiteral("-y")}
                            + arguments + QStringList{output});
    // The order matters: the exit status and code mean something only once the process has ended,
    // for which it gets 60 seconds.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed for " << name.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return output;
}

QString writeScript(const test::TempDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.writeFile(name, "#!/bin/sh\n" + body + "\n");
    // The script has to be executable, as the extractor starts it as a program in place of the
    // real helper.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ReadOwner);
    return path;
}

/// Media files made once for the suite with the ffmpeg tool.
class NativeMetaExtractorHelperTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, because encoding is slow. The files made here
    // are shared, so the tests must read them and leave them unchanged.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<test::TempDir>();
        const QStringList tone = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                  QStringLiteral("sine=frequency=440:duration=1.5")};
        // 64 × 48 pictures, shown turned by a quarter. The tool writes the turn only when it copies the stream.
        const QString upright = runFfmpeg(*s_dir, QStringLiteral("upright.mp4"),
                                          {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                           QStringLiteral("testsrc=size=64x48:rate=10:duration=2"),
                                           QStringLiteral("-c:v"), QStringLiteral("mpeg4")});
        // The second step copies the stream of the first file, so it makes sense only when that
        // one exists. Otherwise the path stays empty.
        if (!upright.isEmpty())
            s_rotatedVideo = runFfmpeg(*s_dir, QStringLiteral("turned.mp4"),
                                       {QStringLiteral("-i"), upright, QStringLiteral("-c"), QStringLiteral("copy"),
                                        QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90")});
        s_soundOnlyMovie = runFfmpeg(*s_dir, QStringLiteral("sound only.mp4"),
                                     tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")});
        // The title has spaces around it and characters beyond ASCII, and the album is nothing but
        // spaces, so one file covers trimming, encoding and a tag that counts as absent.
        s_taggedAudio = runFfmpeg(*s_dir, QStringLiteral("tagged.m4a"),
                                  tone + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"),
                                                     QStringLiteral("-metadata"), QStringLiteral("title=  夜曲 "),
                                                     QStringLiteral("-metadata"), QStringLiteral("artist=Quartet"),
                                                     QStringLiteral("-metadata"), QStringLiteral("album=   ")});
        s_plainAudio = runFfmpeg(*s_dir, QStringLiteral("plain.wav"), tone);
    }

    // Gives up the shared folder when the last test is done instead of leaving it to the
    // destruction of static objects at exit.
    static void TearDownTestSuite() { s_dir.reset(); }

    static inline std::unique_ptr<test::TempDir> s_dir;
    // An empty path means that the file could not be made, which is why the tests assert that a
    // path is set before they use it.
    static inline QString s_rotatedVideo;
    static inline QString s_soundOnlyMovie;
    static inline QString s_taggedAudio;
    static inline QString s_plainAudio;

    // A fresh folder for each test, since the fixture object is made anew for each one.
    test::TempDir m_dir;
};

TEST_F(NativeMetaExtractorHelperTest, ReadsAJpegWithExifOrientationDateAndModel)
{
    // Orientation 6 turns the stored 40 × 30 into 30 × 40, and the spaces around the model are
    // dropped. The file name has a space and characters beyond ASCII, which must reach the helper
    // unchanged.
    const QString turned = m_dir.writeFile(
        QStringLiteral("旋转 照片.jpg"),
        jpeg(40, 30, ExifFields{6, QByteArray("2023:07:04 18:22:10"), QByteArray("  Test Camera 7  ")}));
    // A date that cannot be parsed is left out without harm to the size, and the half turn of
    // orientation 3 keeps 40 × 30.
    const QString upsideDown = m_dir.writeFile(QStringLiteral("upside down.JPG"),
                                               jpeg(40, 30, ExifFields{3, QByteArray("yesterday"), {}}));
    const QString bare = m_dir.writeFile(QStringLiteral("-bare.jpg"), jpeg(40, 30, std::nullopt));

    EXPECT_EQ(Extractor::extract(turned, FileType::Image),
              NativeMeta(ImageNativeMeta{30, 40, QStringLiteral("2023-07-04T18:22:10"),
                                         QStringLiteral("Test Camera 7")}));
    EXPECT_EQ(Extractor::extractImage(upsideDown), (ImageNativeMeta{40, 30, {}, {}}));
    // A name that starts with "-" is still a file, not an option of the helper.
    EXPECT_EQ(Extractor::extractImage(bare), (ImageNativeMeta{40, 30, {}, {}}));
}

TEST_F(NativeMetaExtractorHelperTest, ReadsImageSizesOfFormatsWithoutExif)
{
    // The sides are odd and unequal, so exchanged or rounded sides would be noticed.
    QImage image(21, 13, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (const char *format : {"png", "bmp"}) {
        SCOPED_TRACE(format);
        const QString path = m_dir.filePath(QStringLiteral("picture.") + QLatin1String(format));
        ASSERT_TRUE(image.save(path, format));
        EXPECT_EQ(Extractor::extractImage(path), (ImageNativeMeta{21, 13, {}, {}}));
    }
}

TEST_F(NativeMetaExtractorHelperTest, ReadsVideoDurationAndTurnedSize)
{
    ASSERT_FALSE(s_rotatedVideo.isEmpty());
    const auto video = Extractor::extractVideo(s_rotatedVideo);
    ASSERT_TRUE(video.has_value());
    ASSERT_TRUE(video->durationSeconds.has_value());
    // The duration is compared with some room, because a container's length need not match the
    // requested one exactly.
    EXPECT_NEAR(*video->durationSeconds, 2.0, 0.2);
    // The stream stores 64 × 48; with the quarter turn the shown picture is 48 × 64.
    EXPECT_EQ(video->pixelWidth, 48);
    EXPECT_EQ(video->pixelHeight, 64);

    // A movie without a video track still has its duration.
    ASSERT_FALSE(s_soundOnlyMovie.isEmpty());
    const auto soundOnly = Extractor::extract(s_soundOnlyMovie, FileType::Video);
    ASSERT_TRUE(soundOnly.has_value());
    // video() gives a pointer that must be checked before use. It is set here because the file was
    // asked for as a video, even though it holds nothing but sound.
    ASSERT_NE(soundOnly->video(), nullptr);
    // value_or(0) turns a missing duration into a failed comparison instead of a read of an empty
    // value.
    EXPECT_NEAR(soundOnly->video()->durationSeconds.value_or(0), 1.5, 0.1);
    EXPECT_FALSE(soundOnly->video()->pixelWidth.has_value());
    EXPECT_FALSE(soundOnly->video()->pixelHeight.has_value());
}

TEST_F(NativeMetaExtractorHelperTest, ReadsAudioDurationAndTags)
{
    ASSERT_FALSE(s_taggedAudio.isEmpty());
    const auto tagged = Extractor::extractAudio(s_taggedAudio);
    ASSERT_TRUE(tagged.has_value());
    EXPECT_NEAR(tagged->durationSeconds.value_or(0), 1.5, 0.1);
    EXPECT_EQ(tagged->title, QStringLiteral("夜曲"));
    EXPECT_EQ(tagged->artist, QStringLiteral("Quartet"));
    // The album tag was written as three spaces, so it must come back as absent and not as an
    // empty text.
    EXPECT_EQ(tagged->album, std::nullopt);

    ASSERT_FALSE(s_plainAudio.isEmpty());
    const auto plain = Extractor::extract(s_plainAudio, FileType::Audio);
    ASSERT_TRUE(plain.has_value());
    ASSERT_NE(plain->audio(), nullptr);
    EXPECT_NEAR(plain->audio()->durationSeconds.value_or(0), 1.5, 0.05);
    EXPECT_EQ(plain->audio()->title, std::nullopt);
    EXPECT_EQ(plain->audio()->artist, std::nullopt);
}

TEST_F(NativeMetaExtractorHelperTest, FilesWithoutReadableMetadataGiveNothingWithoutAFailure)
{
    // The first field names no helper, so the real one runs. The limit of 60 seconds leaves room
    // for a slow machine, so that a timeout is not mistaken for a result.
    const Extractor::Options options{{}, std::chrono::milliseconds(60000)};
    // The same file is asked for as video and as audio, as its content fits neither.
    const QString garbage = m_dir.writeFile(QStringLiteral("garbage.mp4"), QByteArray(4096, '\x5A'));
    const QString fifo = m_dir.filePath(QStringLiteral("pipe.mp3"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct
    {
        const char *name;
        QString path;
        FileType type;
    } cases[] = {
        {"garbage image", m_dir.writeFile(QStringLiteral("garbage.jpg"), QByteArray(512, '\x01')), FileType::Image},
        {"garbage video", garbage, FileType::Video},
        {"garbage audio", garbage, FileType::Audio},
        {"text as audio", m_dir.writeFile(QStringLiteral("notes.mp3"), "just some words\n"), FileType::Audio},
        {"missing file", m_dir.filePath(QStringLiteral("gone.mov")), FileType::Video},
        // Opening a named pipe would block: it is no regular file and is not read.
        {"named pipe", fifo, FileType::Audio},
        {"folder", m_dir.makeDir(QStringLiteral("album.jpg")), FileType::Image},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Extractor::extractReportingOutcome(c.path, c.type, options);
        // Nothing is different from Failed: the helper worked and the file had nothing to offer.
        // The detail is printed because it would tell why the outcome differs.
        EXPECT_EQ(result.outcome, ExtractOutcome::Nothing) << result.detail.toStdString();
        EXPECT_FALSE(result.meta.has_value());
    }

    // A video cut short is damaged but must not bring the caller down.
    ASSERT_FALSE(s_rotatedVideo.isEmpty());
    QFile whole(s_rotatedVideo);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The first third of a real movie. How much can be read from it is left open, so both
    // Extracted and Nothing pass; a failed helper or a timeout does not.
    const QString cut = m_dir.writeFile(QStringLiteral("cut.mp4"), whole.read(whole.size() / 3));
    const auto result = Extractor::extractReportingOutcome(cut, FileType::Video, options);
    EXPECT_NE(result.outcome, ExtractOutcome::Failed) << result.detail.toStdString();
    EXPECT_NE(result.outcome, ExtractOutcome::TimedOut);
}

TEST_F(NativeMetaExtractorHelperTest, OtherFileTypesNeverStartTheHelper)
{
    const QString marker = m_dir.filePath(QStringLiteral("started"));
    // The script leaves a file behind as soon as it runs, so the absence of that file at the end
    // proves that no process was started for any of the types.
    const QString helper =
        writeScript(m_dir, QStringLiteral("helper.sh"), "touch '" + QFile::encodeName(marker) + "'\necho '{}'");
    // A readable picture, so that it is the file type alone that keeps the helper from being
    // started.
    const QString file = m_dir.writeFile(QStringLiteral("photo.jpg"), jpeg(8, 8, std::nullopt));
    for (FileType type : {FileType::Doc, FileType::Installer, FileType::Archive, FileType::Other}) {
        const auto result = Extractor::extractReportingOutcome(file, type, {helper});
        EXPECT_EQ(result.outcome, ExtractOutcome::Nothing);
        EXPECT_FALSE(result.meta.has_value());
    }
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(NativeMetaExtractorHelperTest, AHelperThatCrashesHangsOrAnswersBadlyIsAFailure)
{
    const QString photo = m_dir.writeFile(QStringLiteral("photo.jpg"), jpeg(8, 8, std::nullopt));
    // Each script plays one way in which a helper can go wrong: it dies by a signal, does not end,
    // exits with an error, says nothing, or answers with broken, unsuitable or wrongly typed JSON.
    // In the hang, exec puts sleep in the shell's place, so stopping the started process leaves no
    // child running.
    const struct
    {
        const char *name;
        QByteArray script;
        ExtractOutcome expected;
    } cases[] = {
        {"crash", "kill -SEGV $$", ExtractOutcome::Failed},
        {"hang", "exec sleep 30", ExtractOutcome::TimedOut},
        {"error exit", "echo 'cannot go on' >&2\nexit 3", ExtractOutcome::Failed},
        {"no answer", "exit 0", ExtractOutcome::Failed},
        {"broken answer", "echo '{\"kind\":\"image\",'", ExtractOutcome::Failed},
        {"answer of another kind", "echo '{\"kind\":\"audio\",\"title\":\"x\"}'", ExtractOutcome::Failed},
        {"mistyped answer", "echo '{\"kind\":\"image\",\"pixelWidth\":\"wide\"}'", ExtractOutcome::Failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name becomes part of the script's path, so helpers whose path contains spaces
        // are covered as well.
        const QString helper = writeScript(m_dir, QStringLiteral("helper-%1.sh").arg(QLatin1String(c.name)), c.script);
        // A short limit only where the helper hangs, and even that long enough for a shell to start on a loaded
        // machine; the others must end on their own before the limit.
        const std::chrono::milliseconds limit(c.expected == ExtractOutcome::TimedOut ? 5000 : 60000);
        const auto result = Extractor::extractReportingOutcome(photo, FileType::Image, {helper, limit});
        EXPECT_EQ(result.outcome, c.expected) << result.detail.toStdString();
        EXPECT_FALSE(result.meta.has_value());
        // Each failure must come with a text saying what went wrong.
        EXPECT_FALSE(result.detail.isEmpty());
    }

    // A helper that cannot be started at all is a failure too, and not a file without metadata.
    const auto missing = Extractor::extractReportingOutcome(photo, FileType::Image,
                                                            {m_dir.filePath(QStringLiteral("no-such-helper"))});
    EXPECT_EQ(missing.outcome, ExtractOutcome::Failed);
}

TEST_F(NativeMetaExtractorHelperTest, AHelperThatWantsMoreMemoryThanItsLimitFailsCleanly)
{
    const QString photo = m_dir.writeFile(QStringLiteral("photo.jpg"), jpeg(8, 8, std::nullopt));
    // Stands in for a library that allocates without end on a hostile file: it asks for 768 MiB of address space
    // at once, and answers only when it got it.
    const QString helper = writeScript(
        m_dir, QStringLiteral("hungry.sh"),
        "exec python3 -c 'import sys\n"
        "block = bytearray(768 * 1024 * 1024)\n"
        "print(\"{\\\"kind\\\":\\\"image\\\",\\\"pixelWidth\\\":5,\\\"pixelHeight\\\":5}\")'");
    // The run without a limit shows that the script does answer when it gets its memory. The
    // failure in the second run therefore comes from the limit: 256 << 20 is 268,435,456 bytes, a
    // third of what the script asks for.
    const struct
    {
        const char *name;
        std::optional<quint64> limit;
        ExtractOutcome expected;
    } cases[] = {
        {"no limit", std::nullopt, ExtractOutcome::Extracted},
        {"256 MiB", quint64(256) << 20, ExtractOutcome::Failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Extractor::Options options{helper, std::chrono::milliseconds(60000)};
        options.addressSpaceLimitBytes = c.limit;
        const auto result = Extractor::extractReportingOutcome(photo, FileType::Image, options);
        EXPECT_EQ(result.outcome, c.expected) << result.detail.toStdString();
        // Metadata may be there only along with the outcome Extracted; a failed run must not leave
        // a partial result.
        EXPECT_EQ(result.meta.has_value(), c.expected == ExtractOutcome::Extracted);
    }
    // The limit is the helper's alone: this process goes on unlimited.
    rlimit own{};
    // Checks the limit of the test process itself, so the test has to be started without a limit
    // on address space of its own.
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &own), 0);
    EXPECT_EQ(own.rlim_cur, RLIM_INFINITY);
}

TEST_F(NativeMetaExtractorHelperTest, ACorruptFileThatHangsOrCrashesTheHelperFailsAloneAndTheRestGoOn)
{
    ASSERT_FALSE(s_taggedAudio.isEmpty());
    ASSERT_FALSE(s_rotatedVideo.isEmpty());
    // Stands in for a media library that hangs on one malformed file and crashes on another.
    const QByteArray realHelper = QFile::encodeName(Extractor::helperPath());
    // The wrapper looks for the file's path in the fourth argument, so it depends on the order in
    // which the extractor passes its arguments. For any other file it hands all arguments on to
    // the real helper.
    const QString helper = writeScript(m_dir, QStringLiteral("wrapper.sh"),
                                       "case \"$4\" in\n"
                                       "  *hangs*) exec sleep 30 ;;\n"
                                       "  *crashes*) kill -SEGV $$ ;;\n"
                                       "esac\n"
                                       "exec '" + realHelper + "' \"$@\"");
    const QString photo = m_dir.writeFile(QStringLiteral("photo.jpg"),
                                          jpeg(40, 30, ExifFields{{}, QByteArray("2020:01:02 03:04:05"), {}}));
    // The content of these two files does not matter, since the wrapper acts on their names before
    // the real helper would read them.
    const QString hangs = m_dir.writeFile(QStringLiteral("hangs.mp4"), QByteArray(64, '\0'));
    const QString crashes = m_dir.writeFile(QStringLiteral("crashes.jpg"), QByteArray(64, '\xFF'));

    // Good files stand before, between and after the bad ones, so each hang or crash is followed
    // by an extraction that must still succeed.
    const struct
    {
        QString path;
        FileType type;
        ExtractOutcome expected;
    } files[] = {
        {photo, FileType::Image, ExtractOutcome::Extracted},
        {hangs, FileType::Video, ExtractOutcome::TimedOut},
        {s_taggedAudio, FileType::Audio, ExtractOutcome::Extracted},
        {crashes, FileType::Image, ExtractOutcome::Failed},
        {s_rotatedVideo, FileType::Video, ExtractOutcome::Extracted},
    };
    for (const auto &file : files) {
        SCOPED_TRACE(file.path.toStdString());
        // A short limit only where the helper hangs, yet long enough for the wrapper to start there: a sanitizer
        // build under load can take seconds to start a process.
        const std::chrono::milliseconds limit(file.expected == ExtractOutcome::TimedOut ? 5000 : 60000);
        const auto result = Extractor::extractReportingOutcome(file.path, file.type, {helper, limit});
        EXPECT_EQ(result.outcome, file.expected) << result.detail.toStdString();
        EXPECT_EQ(result.meta.has_value(), file.expected == ExtractOutcome::Extracted);
    }
}

TEST_F(NativeMetaExtractorHelperTest, ThumbnailsAreUprightScaledPicturesOfImagesAndPdfPages)
{
    const Extractor::Options options{{}, std::chrono::milliseconds(60000)};
    // Stored 40 × 30, shown turned by a quarter: the thumbnail is the picture as shown.
    const QString turned = m_dir.writeFile(QStringLiteral("turned.jpg"), jpeg(40, 30, ExifFields{6, {}, {}}));
    // The limit of 512 is larger than the picture, which is not enlarged. The result is the turned
    // 30 × 40.
    const auto upright = Extractor::thumbnail(turned, 512, options);
    ASSERT_TRUE(upright.has_value());
    EXPECT_EQ(upright->size(), QSize(30, 40));

    QImage wide(2000, 1000, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    const QString widePath = m_dir.filePath(QStringLiteral("wide.png"));
    ASSERT_TRUE(wide.save(widePath, "PNG"));
    // The longer side is brought to 256 and the other follows in proportion: 1000 × 256 / 2000 =
    // 128.
    const auto scaled = Extractor::thumbnail(widePath, 256, options);
    ASSERT_TRUE(scaled.has_value());
    EXPECT_EQ(scaled->size(), QSize(256, 128));
    // The same thumbnail as encoded bytes, recognised by the signature at the start of a PNG.
    const auto png = Extractor::thumbnailPNG(widePath, 256, options);
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(png->startsWith("\x89PNG"));

    // A picture of one bit per pixel (a two-colour palette) keeps its colours at any scale, not only at halves.
    QImage twoColours(400, 300, QImage::Format_Mono);
    // In a picture of one bit per pixel, setPixel() and fill() take an index into this table and
    // not a colour, so 0 is red and 1 is blue.
    twoColours.setColorTable({qRgb(255, 0, 0), qRgb(51, 102, 204)});
    twoColours.fill(0);
    for (int y = 0; y < twoColours.height(); ++y)
        for (int x = twoColours.width() / 2; x < twoColours.width(); ++x)
            twoColours.setPixel(x, y, 1);
    const QString twoColoursPath = m_dir.filePath(QStringLiteral("two-colours.png"));
    ASSERT_TRUE(twoColours.save(twoColoursPath, "PNG"));
    // From a width of 400, a side of 200 is an exact half, while 162 and 97 need uneven steps.
    for (const int side : {162, 200, 97}) {
        SCOPED_TRACE(side);
        const auto small = Extractor::thumbnail(twoColoursPath, side, options);
        ASSERT_TRUE(small.has_value());
        EXPECT_EQ(small->width(), side);
        // The samples are taken near the left and right edges at half height, away from the border
        // between the colours, where scaling may mix them. There the colours must match exactly.
        EXPECT_EQ(QColor(small->pixel(4, small->height() / 2)), QColor(255, 0, 0));
        EXPECT_EQ(QColor(small->pixel(small->width() - 5, small->height() / 2)), QColor(51, 102, 204));
    }

    const QString pdf = m_dir.filePath(QStringLiteral("page.pdf"));
    {
        // The inner block ends the painter first and the writer after it, which completes the PDF
        // file before it is read below.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width() / 2, writer.height() / 2), Qt::black);
    }
    const auto page = Extractor::thumbnail(pdf, 100, options);
    ASSERT_TRUE(page.has_value());
    // An A4 page is taller than wide, so the limit of 100 applies to the height and the width
    // comes out smaller.
    EXPECT_EQ(page->height(), 100);
    EXPECT_LT(page->width(), 100);
    // The page is drawn on white: the dark quarter is at the top left.
    EXPECT_LT(qGray(page->pixel(5, 5)), 64);
    // Thresholds instead of exact values leave room for smoothing. The bottom right corner was not
    // painted, so it shows the white background.
    EXPECT_GT(qGray(page->pixel(page->width() - 5, page->height() - 5)), 192);
}

/// A HEIC picture made with libheif's encoder from `image`; empty when the encoder is not installed.
QString heicPicture(const test::TempDir &dir, const QString &name, const QImage &image)
{
    // An encoder that is not installed gives an empty path without a failure, so the caller can
    // skip. An encoder that is there but fails is recorded as a failure first.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("heif-enc"));
    if (tool.isEmpty())
        return {};
    const QString source = dir.filePath(name + QStringLiteral(".png"));
    if (!image.save(source, "PNG")) {
        ADD_FAILURE() << "could not write " << source.toStdString();
        return {};
    }
    const QString output = dir.filePath(name);
    QProcess process;
    // A high quality keeps the colours close to the source. They still change a little, so the
    // test compares them with limits and not exactly.
    process.start(tool, {QStringLiteral("-q"), QStringLiteral("95"), QStringLiteral("-o"), output, source});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        ADD_FAILURE() << "heif-enc failed for " << name.toStdString() << ": "
                      << process.readAllStandardError().toStdString();
        return {};
    }
    return output;
}

TEST_F(NativeMetaExtractorHelperTest, HeicPicturesGetTheirSizeAndAThumbnail)
{
    // Two halves of different colour, red on the left and blue on the right, show in the thumbnail
    // whether the picture was mirrored or its red and blue were exchanged.
    QImage halves(64, 40, QImage::Format_RGB32);
    halves.fill(QColor(220, 20, 20));
    for (int y = 0; y < halves.height(); ++y)
        for (int x = halves.width() / 2; x < halves.width(); ++x)
            halves.setPixel(x, y, qRgb(20, 40, 220));
    const QString heic = heicPicture(m_dir, QStringLiteral("照片 IMG_0001.HEIC"), halves);
    if (heic.isEmpty())
        GTEST_SKIP() << "heif-enc (libheif-examples) is not installed";
    EXPECT_EQ(Extractor::extract(heic, FileType::Image), NativeMeta(ImageNativeMeta{64, 40, {}, {}}));

    const Extractor::Options options{{}, std::chrono::milliseconds(60000)};
    struct Case
    {
        int side;
        QSize size;
    };
    // With 512 the picture keeps its own size. With 32 the width is halved from 64 and the height
    // follows from 40 to 20.
    for (const Case &c : {Case{512, QSize(64, 40)}, Case{32, QSize(32, 20)}}) {
        SCOPED_TRACE(c.side);
        const auto thumbnail = Extractor::thumbnail(heic, c.side, options);
        ASSERT_TRUE(thumbnail.has_value());
        EXPECT_EQ(thumbnail->size(), c.size);
        // Sampled two pixels in from each side, well away from the border between the two colours.
        const QColor left(thumbnail->pixel(2, thumbnail->height() / 2));
        const QColor right(thumbnail->pixel(thumbnail->width() - 3, thumbnail->height() / 2));
        EXPECT_GT(left.red(), 160);
        EXPECT_LT(left.blue(), 90);
        EXPECT_GT(right.blue(), 160);
        EXPECT_LT(right.red(), 90);
    }
    // The start of a HEIC file and nothing after it: no picture, and no failure.
    QFile whole(heic);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QString cut = m_dir.writeFile(QStringLiteral("cut.heic"), whole.read(48));
    EXPECT_FALSE(Extractor::thumbnailPNG(cut, 64, options).has_value());
}

TEST_F(NativeMetaExtractorHelperTest, FilesWithoutAPictureGiveNoThumbnail)
{
    const Extractor::Options options{{}, std::chrono::milliseconds(60000)};
    const QString text = m_dir.writeFile(QStringLiteral("notes.txt"), "only words");
    // The signature is that of a real PNG and what follows is filler, so the file passes a look at
    // its first bytes and fails once it is decoded.
    const QString broken = m_dir.writeFile(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(300, 'x'));
    const QString brokenPdf = m_dir.writeFile(QStringLiteral("broken.pdf"), "%PDF-1.7 and nothing else");
    // The last two entries are a path that does not exist and a folder.
    for (const QString &path : {text, broken, brokenPdf, m_dir.filePath(QStringLiteral("missing.png")), m_dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(Extractor::thumbnailPNG(path, 64, options).has_value());
    }
    // A helper that hangs is stopped at the time limit.
    const QString hangs = writeScript(m_dir, QStringLiteral("hangs.sh"), "exec sleep 30");
    // Which file is passed plays no part here, as this helper gives no answer. The limit of 500 ms
    // is far below its 30 seconds of sleep.
    EXPECT_FALSE(Extractor::thumbnailPNG(broken, 64, {hangs, std::chrono::milliseconds(500)}).has_value());
}

TEST_F(NativeMetaExtractorHelperTest, TheHelperRunsWithOnlyTheMinimalEnvironment)
{
    test::ScopedEnv env;
    // Set in the test process, from which a child would normally inherit everything. The first two
    // must be held back from the helper, while LC_TIME has to get through.
    env.set("OPENAI_API_KEY", "sk-not-for-the-helper");
    env.set("ZELVO_TEST_TOKEN", "not-for-the-helper");
    env.set("LC_TIME", "C");
    // The started process names itself and waits until its environment has been read, then becomes the helper.
    const QString pidFile = m_dir.filePath(QStringLiteral("helper.pid"));
    const QString goFile = m_dir.filePath(QStringLiteral("go"));
    // The process number is written to a side file and then renamed, so the test cannot see the
    // final name with half its content. The last exec keeps the process number, so the process
    // whose environment is read is the one that becomes the helper.
    const QString helper = writeScript(
        m_dir, QStringLiteral("waiting.sh"),
        "echo $$ > '" + QFile::encodeName(pidFile) + ".part' && mv '" + QFile::encodeName(pidFile) + ".part' '"
            + QFile::encodeName(pidFile) + "'\n"
            + "while [ ! -e '" + QFile::encodeName(goFile) + "' ]; do sleep 0.01; done\n"
            + "exec '" + QFile::encodeName(Extractor::helperPath()) + "' \"$@\"");
    const QString photo = m_dir.writeFile(QStringLiteral("photo.jpg"),
                                          jpeg(40, 30, ExifFields{{}, QByteArray("2020:01:02 03:04:05"), {}}));

    Extractor::Result result;
    // The call blocks until the helper ends, and the helper waits for the go file, so the
    // extraction needs a thread of its own while the test looks at the process.
    std::thread extraction([&] {
        result = Extractor::extractReportingOutcome(photo, FileType::Image, {helper, std::chrono::milliseconds(120000)});
    });
    QFile pid(pidFile);
    // Waits up to 12000 × 10 ms, two minutes, for the script to name itself, and goes on without a
    // failure at this point if it does not.
    for (int tries = 0; tries < 12000 && !pid.exists(); ++tries)
        QThread::msleep(10);
    std::optional<QMap<QByteArray, QByteArray>> seen;
    // When the file cannot be opened the value stays empty, which is checked after the thread has
    // been joined.
    if (pid.open(QIODevice::ReadOnly))
        seen = test::processEnvironment(pid_t(pid.readAll().trimmed().toInt()));
    // Lets the script go on, whether or not its environment could be read. No ASSERT may come
    // before the join: returning early would destroy a running std::thread, which ends the whole
    // program.
    QFile(goFile).open(QIODevice::WriteOnly);
    // After the join the result belongs to this thread alone and can be read without a lock.
    extraction.join();

    ASSERT_TRUE(seen.has_value()) << "the helper's environment could not be read";
    EXPECT_FALSE(seen->contains("OPENAI_API_KEY"));
    EXPECT_FALSE(seen->contains("ZELVO_TEST_TOKEN"));
    EXPECT_EQ(seen->value("HOME"), qgetenv("HOME"));
    EXPECT_EQ(seen->value("PATH"), qgetenv("PATH"));
    EXPECT_EQ(seen->value("LC_TIME"), "C");
    // No variable with the program's own prefix may get through, not just the one set above.
    for (const QByteArray &name : seen->keys())
        EXPECT_FALSE(name.startsWith("ZELVO_")) << name.constData();
    // The helper still works in it.
    EXPECT_EQ(result.outcome, ExtractOutcome::Extracted) << result.detail.toStdString();
}

TEST_F(NativeMetaExtractorHelperTest, TheEnvironmentVariableChoosesTheHelper)
{
    // The script ignores its arguments and gives a fixed answer, so the metadata can be traced to
    // it.
    const QString helper =
        writeScript(m_dir, QStringLiteral("fake.sh"), "echo '{\"kind\":\"image\",\"model\":\" From Env \"}'");
    test::ScopedEnv env;
    // Set in the environment and not in the options, so the calls below that pass no options have
    // to pick it up.
    env.set("ZELVO_METADATA_HELPER", QFile::encodeName(helper));
    EXPECT_EQ(Extractor::helperPath(), helper);
    // The picture was not created, so the model cannot have come from a file. Its spaces are
    // trimmed, which shows that the answer of a replaced helper goes through the same rules.
    EXPECT_EQ(Extractor::extractImage(m_dir.filePath(QStringLiteral("any.jpg"))),
              (ImageNativeMeta{{}, {}, {}, QStringLiteral("From Env")}));
}

} // namespace
} // namespace zelvo
