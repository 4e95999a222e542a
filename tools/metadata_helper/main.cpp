// zelvo-metadata-helper --kind image|video|audio -- FILE
// zelvo-metadata-helper --thumbnail SIZE -- FILE
//
// Prints one JSON object on standard output with the raw properties of FILE and exits 0:
//   image: "pixelWidth", "pixelHeight", "orientation" (EXIF 1-8), "dateTimeOriginal", "model"
//   video: "durationSeconds", "videoTrack" {"width", "height", "transform": [a, b, c, d]}
//   audio: "durationSeconds", "title", "artist", "album"
// each present only when the file has it, beside "kind". A file that cannot be opened gives {"unreadable": why}.
// --thumbnail writes a PNG of the file's picture, at most SIZE pixels on its longer side, to standard output and
// exits 0: an image upright (EXIF orientation applied), a PDF's first page on white. A file without a picture
// gives no output at all.
// The rules that turn these into stored metadata live in the application; this program only reads. It runs in its
// own process because the media libraries may crash or hang on a malformed file.

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QImageIOHandler>
#include <QImageReader>
#include <QSize>

#include <exiv2/exiv2.hpp>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/dict.h>
#include <libavutil/display.h>
}

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <cstring>
#include <string>

namespace {

using nlohmann::json;

int printAnswer(const json &answer)
{
    // Tags may hold bytes that are not UTF-8; they are replaced rather than failing the whole answer.
    const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::string withoutTrailingNuls(std::string text)
{
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

/// The EXIF orientation that a Qt image transformation stands for.
int exifOrientation(QImageIOHandler::Transformations transformation)
{
    switch (int(transformation)) {
    case QImageIOHandler::TransformationNone:
        return 1;
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 0;
    }
}

void readImageWithExiv2(const std::string &path, json &answer)
{
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
#ifdef EXV_ENABLE_BMFF
    Exiv2::enableBMFF(true); // HEIC and AVIF
#endif
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path);
        if (!image.get())
            return;
        image->readMetadata();
        if (image->pixelWidth() > 0)
            answer["pixelWidth"] = image->pixelWidth();
        if (image->pixelHeight() > 0)
            answer["pixelHeight"] = image->pixelHeight();

        const Exiv2::ExifData &exif = image->exifData();
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end() && orientation->count() > 0)
            answer["orientation"] = orientation->toLong();
        const auto date = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
        if (date != exif.end() && date->count() > 0)
            answer["dateTimeOriginal"] = withoutTrailingNuls(date->toString());
        const auto model = exif.findKey(Exiv2::ExifKey("Exif.Image.Model"));
        if (model != exif.end() && model->count() > 0)
            answer["model"] = withoutTrailingNuls(model->toString());
    } catch (const Exiv2::AnyError &) {
        // Not a format exiv2 knows, or damaged metadata: the header reader below may still know the size.
    } catch (const std::exception &) {
    }
}

/// Sizes (and the orientation) from the image header through Qt, for formats exiv2 does not size.
void readImageHeaderWithQt(const std::string &path, json &answer)
{
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (!size.isValid())
        return;
    if (!answer.contains("pixelWidth") && !answer.contains("pixelHeight")) {
        answer["pixelWidth"] = size.width();
        answer["pixelHeight"] = size.height();
    }
    if (!answer.contains("orientation")) {
        if (const int orientation = exifOrientation(reader.transformation()); orientation > 1)
            answer["orientation"] = orientation;
    }
}

int readImage(int argc, char **argv, const std::string &path)
{
    json answer = {{"kind", "image"}};
    readImageWithExiv2(path, answer);
    if (!answer.contains("pixelWidth") || !answer.contains("pixelHeight")) {
        QCoreApplication application(argc, argv); // image format plug-ins are found through it
        readImageHeaderWithQt(path, answer);
    }
    return printAnswer(answer);
}

std::string tag(const AVDictionary *dictionary, const char *key)
{
    const AVDictionaryEntry *entry = av_dict_get(dictionary, key, nullptr, 0);
    return entry && entry->value ? std::string(entry->value) : std::string();
}

int readMedia(const std::string &path, bool video)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext *context = nullptr;
    // Only the local file: a playlist in disguise must not make the helper fetch other URLs, and a name such as
    // "http:x" is still a file name.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return printAnswer({{"unreadable", "not a media file the demuxers know"}});
    // Fills the duration of containers whose header does not state it; a failure leaves what the header gave.
    avformat_find_stream_info(context, nullptr);

    json answer = {{"kind", video ? "video" : "audio"}};
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        answer["durationSeconds"] = double(context->duration) / AV_TIME_BASE;

    if (video) {
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream *stream = context->streams[i];
            // Cover art of audio files is a picture, not a video track.
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO
                || (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
                continue;
            json track = {{"width", stream->codecpar->width}, {"height", stream->codecpar->height}};
            size_t size = 0;
            const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
            if (matrix && size >= 9 * sizeof(int32_t)) {
                int32_t values[9];
                std::memcpy(values, matrix, sizeof values);
                // 16.16 fixed point; a, b, c, d as in p' = a·p + c·q, q' = b·p + d·q.
                track["transform"] = {values[0] / 65536.0, values[1] / 65536.0, values[3] / 65536.0,
                                      values[4] / 65536.0};
            }
            answer["videoTrack"] = track;
            break;
        }
    } else {
        // Most containers carry the tags on the file, Ogg on its audio stream.
        const AVDictionary *streamTags = nullptr;
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                streamTags = context->streams[i]->metadata;
                break;
            }
        }
        for (const char *key : {"title", "artist", "album"}) {
            std::string value = tag(context->metadata, key);
            if (value.empty())
                value = tag(streamTags, key);
            if (!value.empty())
                answer[key] = value;
        }
    }
    avformat_close_input(&context);
    return printAnswer(answer);
}

/// The picture of an image file, scaled down while it is decoded so a large photograph never sits in memory whole.
QImage imagePicture(const QString &path, int maxPixelSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxPixelSize || size.height() > maxPixelSize))
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    // A decoder that ignores the scaled size still must not hand back more than was asked for.
    if (!image.isNull() && (image.width() > maxPixelSize || image.height() > maxPixelSize))
        image = image.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

bool isPdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Readers accept the header anywhere in the first kilobyte.
    return file.read(1024).contains("%PDF-");
}

/// The first page of a PDF document, on white.
QImage pdfPicture(const QString &path, int maxPixelSize)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1)
        return {};
    const QSizeF points = document.pagePointSize(0);
    if (points.width() <= 0 || points.height() <= 0)
        return {};
    const QSize pixels = points.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).toSize().expandedTo(QSize(1, 1));
    const QImage page = document.render(0, pixels);
    if (page.isNull())
        return {};
    QImage onWhite(page.size(), QImage::Format_RGB32);
    onWhite.fill(Qt::white);
    QPainter painter(&onWhite);
    painter.drawImage(0, 0, page);
    painter.end();
    return onWhite;
}

int writeThumbnail(int argc, char **argv, const std::string &path, int maxPixelSize)
{
    QCoreApplication application(argc, argv); // image format plug-ins are found through it
    const QString file = QFile::decodeName(path.c_str());
    QImage picture = imagePicture(file, maxPixelSize);
    if (picture.isNull() && isPdf(file))
        picture = pdfPicture(file, maxPixelSize);
    if (picture.isNull())
        return std::fflush(stdout) == 0 ? 0 : 1;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG"))
        return 1;
    std::fwrite(png.constData(), 1, size_t(png.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int usage()
{
    std::fputs("usage: zelvo-metadata-helper --kind image|video|audio -- FILE\n"
               "       zelvo-metadata-helper --thumbnail SIZE -- FILE\n",
               stderr);
    return 2;
}

/// Only regular files: opening a FIFO or a device could block or never end. Nothing when the file may be read.
std::optional<std::string> notARegularFile(const std::string &path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::string(std::strerror(errno));
    if (!S_ISREG(status.st_mode))
        return std::string("not a regular file");
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5 || std::strcmp(argv[3], "--") != 0)
        return usage();
    const std::string path = argv[4];

    if (std::strcmp(argv[1], "--thumbnail") == 0) {
        char *end = nullptr;
        const long size = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || size < 1 || size > 4096)
            return usage();
        // A file that cannot be read has no picture.
        if (notARegularFile(path))
            return 0;
        return writeThumbnail(argc, argv, path, int(size));
    }

    if (std::strcmp(argv[1], "--kind") != 0)
        return usage();
    const std::string kind = argv[2];
    if (kind != "image" && kind != "video" && kind != "audio")
        return usage();
    if (const auto why = notARegularFile(path))
        return printAnswer({{"unreadable", *why}});

    if (kind == "image")
        return readImage(argc, argv, path);
    return readMedia(path, kind == "video");
}
