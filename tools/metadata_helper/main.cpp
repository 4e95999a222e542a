// zelvo-metadata-helper --kind image|video|audio -- FILE
// zelvo-metadata-helper --thumbnail SIZE [--allocation-limit MIB] [--kinds image,pdf,text,media] -- FILE
// zelvo-metadata-helper --thumbnail-server [--allocation-limit MIB] [--kinds image,pdf,text,media]
// zelvo-metadata-helper --pdf-text -- FILE | --recognize -- FILE | --vision-jpeg SIZE -- FILE
//
// Prints one JSON object on standard output with the raw properties of FILE and exits 0:
//   image: "pixelWidth", "pixelHeight", "orientation" (EXIF 1-8), "dateTimeOriginal", "model"
//   video: "durationSeconds", "videoTrack" {"width", "height", "transform": [a, b, c, d]}
//   audio: "durationSeconds", "title", "artist", "album"
// each present only when the file has it, beside "kind". A file that cannot be opened gives {"unreadable": why}.
// --thumbnail writes a PNG of the file's picture, at most SIZE pixels on its longer side, to standard output and
// exits 0: an image upright (EXIF orientation applied), a PDF's first page on white, the first lines of a text file
// drawn on a page, a frame of a video (upright by its display matrix) or the cover art of an audio file ("media").
// Only the kinds named are made ("image,pdf" when none are named, which is what the perceptual hash wants: a page
// of text is no photograph). A file without a picture, or of a kind not asked for, gives no output at all. No single picture may need more than MIB mebibytes (256 when not
// given); a larger one counts as having no picture.
// --thumbnail-server answers many thumbnail requests, one at a time, under the same limits, so that a canvas full
// of cards does not start a process per card. Each request on standard input is a line "SIZE LENGTH" (decimal)
// followed by LENGTH bytes of file path and a newline; each answer on standard output is a line "WIDTH HEIGHT"
// followed by the picture's WIDTH x HEIGHT pixels as 32-bit ARGB values in native byte order, row by row ("0 0":
// no picture). Raw pixels rather than PNG: compressing and decompressing would cost more than reading the file. The end of standard input ends the helper; a malformed request ends it
// with exit code 2. Whatever a library prints goes to standard error, never into an answer. The caller times each
// request and replaces the helper after a crash, a time-out or a number of requests.
// --pdf-text prints {"text": the pages' texts joined by "\n"}, --recognize {"lines": the text lines Tesseract
// recognises (chi_sim+eng, LSTM, automatic page segmentation) in reading order}, each or {"unreadable": why};
// --vision-jpeg writes a JPEG (quality 70) of the image, upright, at most SIZE pixels on its longer side, or nothing.
// The rules that turn these into stored metadata live in the application; this program only reads. It runs in its
// own process because the media libraries may crash or hang on a malformed file.

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QStringDecoder>
#include <QStringList>
#include <QTransform>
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
#include <libavutil/mem.h>
#ifdef ZELVO_HAVE_AVCODEC
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
#endif
}

#include <nlohmann/json.hpp>

#include "content_reading.h"
#include "heif_reading.h"
#include "kit/base/leak_check_at_exit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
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
    // exiv2 gives a HEIF picture's coded size, before its crop and turn; libheif gives the size as shown, with the
    // turn applied, so no orientation is left to apply.
    const QString name = QFile::decodeName(path.c_str());
    if (zelvo::helper::isHeifPicture(name)) {
        if (const std::optional<QSize> shown = zelvo::helper::heifPictureSize(name)) {
            answer["pixelWidth"] = shown->width();
            answer["pixelHeight"] = shown->height();
            answer.erase("orientation");
        }
    }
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

/// The largest picture, in mebibytes, a thumbnail may need when the caller names no limit.
constexpr int kDefaultAllocationLimitMiB = 256;

/// How reading a picture with one of the decoders ended.
enum class Found {
    /// The decoder gave a picture.
    Picture,
    /// The file is not of the decoder's kind: the next decoder may try.
    NotMine,
    /// The file is of the decoder's kind but damaged or too large: no other decoder is asked.
    Damaged,
};

struct Attempt
{
    Found found = Found::NotMine;
    QImage picture;
};

/// The picture no larger than `maxPixelSize` on its longer side.
QImage fitted(QImage picture, int maxPixelSize)
{
    if (!picture.isNull() && (picture.width() > maxPixelSize || picture.height() > maxPixelSize)) {
        // Qt scales a one-bit picture smoothly into black and white noise: it is scaled in full colour.
        if (picture.depth() == 1)
            picture = picture.convertToFormat(QImage::Format_ARGB32);
        picture = picture.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}

/// The picture of an image file, scaled down while it is decoded so a large photograph never sits in memory whole.
Attempt imagePicture(const QString &path, int maxPixelSize)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        // HEIF pictures (HEIC photographs) are decoded whole, then scaled.
        if (!zelvo::helper::isHeifPicture(path))
            return {};
        QImage image = fitted(zelvo::helper::heifPicture(path), maxPixelSize);
        if (image.isNull())
            return {Found::Damaged, {}};
        return {Found::Picture, image};
    }
    const QSize size = reader.size();
    // The reader would scale a one-bit picture the same way (see `fitted`): it is read whole and scaled after; such
    // a picture is small for its pixel count.
    const QImage::Format format = reader.imageFormat();
    const bool oneBit = format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
    if (!oneBit && size.isValid() && (size.width() > maxPixelSize || size.height() > maxPixelSize))
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    // A decoder that ignores the scaled size still must not hand back more than was asked for.
    QImage image = fitted(reader.read(), maxPixelSize);
    if (image.isNull())
        return {Found::Damaged, {}};
    return {Found::Picture, image};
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

/// How much of a text file is looked at, and how many of its lines are drawn.
constexpr qint64 kTextWindowBytes = 4096;
constexpr int kTextLines = 40;

/// The first lines of a file that reads as UTF-8 text without control characters; nothing otherwise (a binary
/// file, or an empty one).
std::optional<QString> leadingText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray head = file.read(kTextWindowBytes);
    if (head.isEmpty())
        return std::nullopt;
    // The window may end inside a character: cut back to the last whole line when more of the file follows.
    if (!file.atEnd()) {
        const qsizetype lastLineEnd = head.lastIndexOf('\n');
        if (lastLineEnd > 0)
            head.truncate(lastLineEnd);
    }
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0x7f || (byte < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f'))
            return std::nullopt;
    }
    // A stateful decoder keeps a character cut off at the window's end as pending instead of calling it an error.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(head);
    if (decoder.hasError())
        return std::nullopt;
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() > kTextLines)
        lines.resize(kTextLines);
    text = lines.join(QLatin1Char('\n'));
    if (text.trimmed().isEmpty())
        return std::nullopt;
    return text;
}

/// The lines on a white portrait page, as a sheet of paper would show them.
QImage textPicture(const QString &text, int maxPixelSize)
{
    const int height = std::max(maxPixelSize, 8);
    const int width = std::max(height * 3 / 4, 6);
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(std::max(width / 30, 4));
    painter.setFont(font);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    const int margin = std::max(width / 14, 1);
    painter.setClipRect(QRect(margin, margin, width - 2 * margin, height - 2 * margin));
    painter.drawText(QRect(margin, margin, width - 2 * margin, height - 2 * margin),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere | Qt::TextExpandTabs, text);
    painter.end();
    return page;
}

/// The picture an audio file carries as cover art, decoded under the image reader's allocation limit.
Attempt attachedPicture(const AVStream *stream, int maxPixelSize)
{
    const AVPacket &packet = stream->attached_pic;
    if (packet.size <= 0 || !packet.data)
        return {};
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(packet.data), packet.size);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxPixelSize || size.height() > maxPixelSize))
        reader.setScaledSize(size.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = fitted(reader.read(), maxPixelSize);
    if (image.isNull())
        return {Found::Damaged, {}};
    return {Found::Picture, image};
}

#ifdef ZELVO_HAVE_AVCODEC

/// The rotation that shows a video track upright, from its display matrix, in quarter turns.
QTransform uprightTransform(const AVStream *stream)
{
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return {};
    int32_t values[9];
    std::memcpy(values, matrix, sizeof values);
    const double degrees = av_display_rotation_get(values);
    if (!std::isfinite(degrees))
        return {};
    // The matrix turns counter-clockwise; showing it upright turns the other way.
    const double quarterTurns = std::round(-degrees / 90.0);
    return QTransform().rotate(quarterTurns * 90.0);
}

/// One frame a tenth into the video (at most five seconds in), or its first frame when seeking fails.
Attempt videoFrame(AVFormatContext *context, int streamIndex, int maxPixelSize)
{
    const AVStream *stream = context->streams[streamIndex];
    const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec || stream->codecpar->width <= 0 || stream->codecpar->height <= 0)
        return {Found::Damaged, {}};
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> decoder(
        avcodec_alloc_context3(codec), [](AVCodecContext *c) { avcodec_free_context(&c); });
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return {Found::Damaged, {}};
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return {Found::Damaged, {}};

    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        const int64_t target = std::min<int64_t>(context->duration / 10, 5 * int64_t(AV_TIME_BASE));
        if (target > 0 && av_seek_frame(context, -1, target, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(context, -1, 0, AVSEEK_FLAG_BACKWARD);
    }

    std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });
    if (!frame || !packet)
        return {Found::Damaged, {}};
    bool decoded = false;
    // A stream that never yields a frame must not keep the helper reading until its time limit.
    for (int packets = 0; packets < 4096 && !decoded; ++packets) {
        const int read = av_read_frame(context, packet.get());
        if (read < 0) {
            avcodec_send_packet(decoder.get(), nullptr); // drain what the decoder holds
            decoded = avcodec_receive_frame(decoder.get(), frame.get()) == 0;
            break;
        }
        if (packet->stream_index == streamIndex && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            decoded = avcodec_receive_frame(decoder.get(), frame.get()) == 0;
        av_packet_unref(packet.get());
    }
    if (!decoded || frame->width <= 0 || frame->height <= 0)
        return {Found::Damaged, {}};

    double width = frame->width;
    const AVRational aspect = frame->sample_aspect_ratio;
    if (aspect.num > 0 && aspect.den > 0)
        width = width * aspect.num / aspect.den;
    // Scaled down to the longer side, never up, as images are.
    QSizeF shown(width, frame->height);
    if (shown.width() > maxPixelSize || shown.height() > maxPixelSize)
        shown = shown.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio);
    const QSize target = shown.toSize().expandedTo(QSize(1, 1));
    std::unique_ptr<SwsContext, void (*)(SwsContext *)> scaler(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), target.width(), target.height(),
                       AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr),
        sws_freeContext);
    if (!scaler)
        return {Found::Damaged, {}};
    QImage picture(target, QImage::Format_RGBA8888);
    if (picture.isNull())
        return {Found::Damaged, {}};
    uint8_t *planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
        return {Found::Damaged, {}};
    const QTransform upright = uprightTransform(stream);
    if (!upright.isIdentity())
        picture = picture.transformed(upright);
    return {Found::Picture, picture};
}

#endif

/// A frame of the file's video track, else its cover art: whatever FFmpeg's demuxers recognise.
Attempt mediaPicture(const std::string &path, int maxPixelSize)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext *context = nullptr;
    // Only the local file, as for the metadata above.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return {};
    std::unique_ptr<AVFormatContext *, void (*)(AVFormatContext **)> closer(&context, avformat_close_input);
    if (avformat_find_stream_info(context, nullptr) < 0)
        return {};
    int videoStream = -1;
    int coverStream = -1;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            if (coverStream < 0)
                coverStream = int(i);
        } else if (videoStream < 0) {
            videoStream = int(i);
        }
    }
#ifdef ZELVO_HAVE_AVCODEC
    if (videoStream >= 0) {
        Attempt frame = videoFrame(context, videoStream, maxPixelSize);
        if (frame.found == Found::Picture || coverStream < 0)
            return frame;
    }
#endif
    if (coverStream >= 0)
        return attachedPicture(context->streams[coverStream], maxPixelSize);
    return {};
}

/// The kinds of picture a caller asks for, as bits.
using PictureKinds = unsigned;
constexpr PictureKinds kImagePicture = 1, kPdfPicture = 2, kTextPicture = 4, kMediaPicture = 8;
/// What a caller that names no kinds gets: the pictures of images and of PDF documents.
constexpr PictureKinds kImageAndPdf = kImagePicture | kPdfPicture;

/// "image,pdf,text,media" or any of them; nothing for an empty list or an unknown name.
std::optional<PictureKinds> pictureKinds(const char *list)
{
    PictureKinds kinds = 0;
    for (const QByteArray &name : QByteArray(list).split(',')) {
        if (name == "image")
            kinds |= kImagePicture;
        else if (name == "pdf")
            kinds |= kPdfPicture;
        else if (name == "text")
            kinds |= kTextPicture;
        else if (name == "media")
            kinds |= kMediaPicture;
        else
            return std::nullopt;
    }
    return kinds;
}

/// The picture of the file: the first decoder that knows the file's kind answers, so a damaged image never reaches
/// the media libraries.
QImage picture(const std::string &path, int maxPixelSize, PictureKinds kinds)
{
    const QString file = QFile::decodeName(path.c_str());
    const Attempt image = imagePicture(file, maxPixelSize);
    if (image.found != Found::NotMine)
        return (kinds & kImagePicture) ? image.picture : QImage();
    if (isPdf(file))
        return (kinds & kPdfPicture) ? pdfPicture(file, maxPixelSize) : QImage();
    // Text before the media libraries: FFmpeg would open a ".txt" file as ANSI art.
    if (const std::optional<QString> text = leadingText(file))
        return (kinds & kTextPicture) ? textPicture(*text, maxPixelSize) : QImage();
    if (kinds & kMediaPicture)
        return mediaPicture(path, maxPixelSize).picture;
    return {};
}

/// The limits every picture is read under, the same for a single thumbnail and for each request of the server.
void limitAllocations(int allocationLimitMiB)
{
    QImageReader::setAllocationLimit(allocationLimitMiB);
    av_max_alloc(size_t(allocationLimitMiB) * 1024 * 1024);
}

/// The picture as PNG bytes; empty when there is none. False when it could not be encoded.
bool encodedPicture(const QImage &found, QByteArray *png)
{
    png->clear();
    if (found.isNull())
        return true;
    QBuffer buffer(png);
    buffer.open(QIODevice::WriteOnly);
    return found.save(&buffer, "PNG");
}

int writeThumbnail(int argc, char **argv, const std::string &path, int maxPixelSize, int allocationLimitMiB,
                   PictureKinds kinds)
{
    // Text is drawn with fonts, which need a GUI application; no display is used.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv); // image format plug-ins are found through it
    limitAllocations(allocationLimitMiB);
    QByteArray png;
    if (!encodedPicture(picture(path, maxPixelSize, kinds), &png))
        return 1;
    std::fwrite(png.constData(), 1, size_t(png.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int usage()
{
    std::fputs("usage: zelvo-metadata-helper --kind image|video|audio -- FILE\n"
               "       zelvo-metadata-helper --thumbnail SIZE [--allocation-limit MIB] [--kinds LIST] -- FILE\n"
               "       zelvo-metadata-helper --thumbnail-server [--allocation-limit MIB] [--kinds LIST]\n"
               "       zelvo-metadata-helper --pdf-text -- FILE | --recognize -- FILE | --vision-jpeg SIZE -- FILE\n",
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

/// A whole decimal number within [low, high]; nothing otherwise.
std::optional<int> boundedNumber(const char *text, long low, long high)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < low || value > high)
        return std::nullopt;
    return int(value);
}

/// The longest file path a server request may carry.
constexpr long kLongestRequestPath = 65536;

/// One request read from `in`: the size and the path. Nothing at the end of the input; `malformed` set (and nothing
/// returned) when the request is not in the agreed form.
std::optional<std::pair<int, std::string>> readServerRequest(std::FILE *in, bool *malformed)
{
    char line[64];
    if (!std::fgets(line, sizeof line, in))
        return std::nullopt;
    *malformed = true;
    const char *newline = std::strchr(line, '\n');
    if (!newline)
        return std::nullopt;
    const std::string header(line, std::size_t(newline - line));
    const std::size_t space = header.find(' ');
    if (space == std::string::npos)
        return std::nullopt;
    const std::optional<int> size = boundedNumber(header.substr(0, space).c_str(), 1, 4096);
    const std::optional<int> length = boundedNumber(header.substr(space + 1).c_str(), 1, kLongestRequestPath);
    if (!size || !length)
        return std::nullopt;
    std::string path(std::size_t(*length), '\0');
    if (std::fread(path.data(), 1, path.size(), in) != path.size() || std::fgetc(in) != '\n'
        || path.find('\0') != std::string::npos)
        return std::nullopt;
    *malformed = false;
    return std::make_pair(*size, std::move(path));
}

int thumbnailServer(int argc, char **argv, int allocationLimitMiB, PictureKinds kinds)
{
    // Answers go to a private copy of standard output; whatever a library prints lands on standard error instead of
    // inside an answer.
    const int answerFd = ::dup(STDOUT_FILENO);
    if (answerFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 1;
    std::FILE *answers = ::fdopen(answerFd, "wb");
    if (!answers)
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    limitAllocations(allocationLimitMiB);
    for (;;) {
        bool malformed = false;
        const std::optional<std::pair<int, std::string>> request = readServerRequest(stdin, &malformed);
        if (!request)
            return malformed ? 2 : 0;
        const auto &[size, path] = *request;
        // A file that cannot be read, or is no regular file, has no picture.
        QImage found;
        if (!notARegularFile(path))
            found = picture(path, size, kinds).convertToFormat(QImage::Format_ARGB32);
        const std::string header = std::to_string(found.width()) + " " + std::to_string(found.height()) + "\n";
        std::fwrite(header.data(), 1, header.size(), answers);
        for (int y = 0; y < found.height(); ++y)
            std::fwrite(found.constScanLine(y), 4, size_t(found.width()), answers);
        if (std::fflush(answers) != 0)
            return 1;
    }
}

/// Reads one picture option ("--allocation-limit MIB" or "--kinds LIST") into its value; false for anything else
/// or a value out of range.
bool readPictureOption(const char *name, const char *value, int &allocationLimit, PictureKinds &kinds)
{
    if (std::strcmp(name, "--allocation-limit") == 0) {
        const std::optional<int> limit = boundedNumber(value, 1, 65536);
        if (!limit)
            return false;
        allocationLimit = *limit;
        return true;
    }
    if (std::strcmp(name, "--kinds") == 0) {
        const std::optional<PictureKinds> named = pictureKinds(value);
        if (!named)
            return false;
        kinds = *named;
        return true;
    }
    return false;
}

int thumbnailCommand(int argc, char **argv)
{
    // --thumbnail SIZE [--allocation-limit MIB] [--kinds LIST] -- FILE
    if (argc < 5)
        return usage();
    const std::optional<int> size = boundedNumber(argv[2], 1, 4096);
    if (!size)
        return usage();
    int allocationLimit = kDefaultAllocationLimitMiB;
    PictureKinds kinds = kImageAndPdf;
    int next = 3;
    while (next + 1 < argc && std::strcmp(argv[next], "--") != 0) {
        if (!readPictureOption(argv[next], argv[next + 1], allocationLimit, kinds))
            return usage();
        next += 2;
    }
    if (next + 2 != argc || std::strcmp(argv[next], "--") != 0)
        return usage();
    const std::string path = argv[next + 1];
    // A file that cannot be read has no picture.
    if (notARegularFile(path))
        return 0;
    return writeThumbnail(argc, argv, path, *size, allocationLimit, kinds);
}

int thumbnailServerCommand(int argc, char **argv)
{
    // --thumbnail-server [--allocation-limit MIB] [--kinds LIST]
    int allocationLimit = kDefaultAllocationLimitMiB;
    PictureKinds kinds = kImageAndPdf;
    for (int next = 2; next < argc; next += 2) {
        if (next + 1 >= argc || !readPictureOption(argv[next], argv[next + 1], allocationLimit, kinds))
            return usage();
    }
    return thumbnailServer(argc, argv, allocationLimit, kinds);
}

/// The content readers of understanding: "--pdf-text -- FILE", "--recognize -- FILE", "--vision-jpeg SIZE -- FILE".
/// Nothing when the command line is none of them.
std::optional<int> contentCommand(int argc, char **argv)
{
    const bool pdfText = argc >= 2 && std::strcmp(argv[1], "--pdf-text") == 0;
    const bool recognize = argc >= 2 && std::strcmp(argv[1], "--recognize") == 0;
    const bool visionJpeg = argc >= 2 && std::strcmp(argv[1], "--vision-jpeg") == 0;
    if (!pdfText && !recognize && !visionJpeg)
        return std::nullopt;
    const int dashes = visionJpeg ? 3 : 2;
    if (argc != dashes + 2 || std::strcmp(argv[dashes], "--") != 0)
        return usage();
    const std::string path = argv[dashes + 1];
    if (visionJpeg) {
        const std::optional<int> size = boundedNumber(argv[2], 1, 4096);
        if (!size)
            return usage();
        // A file that cannot be read has no picture.
        if (notARegularFile(path))
            return 0;
        return zelvo::helper::visionJpegCommand(argc, argv, path, *size);
    }
    if (const auto why = notARegularFile(path))
        return printAnswer({{"unreadable", *why}});
    return pdfText ? zelvo::helper::pdfTextCommand(argc, argv, path)
                   : zelvo::helper::recognizeCommand(argc, argv, path);
}

} // namespace

int main(int argc, char **argv)
{
    zelvo::checkLeaksBeforeLibraryExitHandlers();
    if (const std::optional<int> status = contentCommand(argc, argv))
        return *status;
    if (argc >= 2 && std::strcmp(argv[1], "--thumbnail") == 0)
        return thumbnailCommand(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "--thumbnail-server") == 0)
        return thumbnailServerCommand(argc, argv);

    if (argc != 5 || std::strcmp(argv[3], "--") != 0 || std::strcmp(argv[1], "--kind") != 0)
        return usage();
    const std::string path = argv[4];
    const std::string kind = argv[2];
    if (kind != "image" && kind != "video" && kind != "audio")
        return usage();
    if (const auto why = notARegularFile(path))
        return printAnswer({{"unreadable", *why}});

    if (kind == "image")
        return readImage(argc, argv, path);
    return readMedia(path, kind == "video");
}
