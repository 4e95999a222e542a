#pragma once

#include "kit/database/file_type.h"
#include "kit/fileref/native_metadata.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>

class QImage;

namespace zelvo {

/// Reads the native metadata of one file. The media libraries run in a separate helper process
/// ("zelvo-metadata-helper") under a time limit and an address-space limit, so that a malformed file can crash or hang only the helper.
/// Every call blocks until the helper is done: call it from a worker thread, never from the GUI thread.
/// Nothing here throws; what cannot be read is left without a value.
class NativeMetaExtractor final
{
public:
    NativeMetaExtractor() = delete;

    /// How one extraction ended.
    enum class Outcome {
        /// The helper read the file and found at least one value.
        Extracted,
        /// The helper ran, but the file gave no value (unreadable, unknown format, no properties), or the type
        /// has no native metadata.
        Nothing,
        /// The helper could not be started, crashed, exited with an error or answered something unreadable.
        Failed,
        /// The helper was still running at the time limit and was killed.
        TimedOut,
    };

    struct Result
    {
        Outcome outcome = Outcome::Nothing;
        /// Present exactly when the outcome is `Extracted`; never empty.
        std::optional<NativeMeta> meta;
        /// Why it failed, for the log.
        QString detail;
    };

    struct Options
    {
        /// The helper executable; empty looks it up (see `helperPath`).
        QString helperPath;
        std::chrono::milliseconds timeLimit{20000};
        /// The most address space the helper may take (RLIMIT_AS), so that a file that makes a library allocate
        /// without end fails the helper instead of filling the memory; nothing sets no limit.
        std::optional<quint64> addressSpaceLimitBytes = defaultAddressSpaceLimitBytes();
    };

    /// The helper's address-space limit unless the options say otherwise: 1 GiB; none in an AddressSanitizer build,
    /// whose runtime reserves terabytes of address space up front.
    static std::optional<quint64> defaultAddressSpaceLimitBytes();

    /// The properties the helper reads from an image, before the rules of `imageMeta` apply.
    struct ImageProperties
    {
        std::optional<qint64> pixelWidth;
        std::optional<qint64> pixelHeight;
        /// The EXIF orientation, 1 to 8.
        std::optional<int> orientation;
        /// The EXIF original date as written, "yyyy:MM:dd HH:mm:ss".
        std::optional<QString> dateTimeOriginal;
        std::optional<QString> model;
    };

    /// The stored size and display transform (the 2 × 2 part of the display matrix) of a video track.
    struct VideoTrackProperties
    {
        double width = 0;
        double height = 0;
        double a = 1, b = 0, c = 0, d = 1;
    };

    struct VideoProperties
    {
        std::optional<double> durationSeconds;
        /// The first video track; nothing when the file has none.
        std::optional<VideoTrackProperties> firstVideoTrack;
    };

    struct AudioProperties
    {
        std::optional<double> durationSeconds;
        std::optional<QString> title;
        std::optional<QString> artist;
        std::optional<QString> album;
    };

    /// The metadata of an image, video or audio file; nothing for other types (the file is not opened), for a
    /// file that gives no value, and when the helper fails (which is logged).
    static std::optional<NativeMeta> extract(const QString &path, FileType fileType);
    /// The same, telling a file without metadata apart from a failed or timed-out helper.
    static Result extractReportingOutcome(const QString &path, FileType fileType);
    static Result extractReportingOutcome(const QString &path, FileType fileType, const Options &options);

    static std::optional<ImageNativeMeta> extractImage(const QString &path);
    static std::optional<VideoNativeMeta> extractVideo(const QString &path);
    static std::optional<AudioNativeMeta> extractAudio(const QString &path);

    /// Sizes kept when at least 1, exchanged for quarter-turn orientations (5 to 8); the date normalised; the
    /// model trimmed and kept when not empty.
    static ImageNativeMeta imageMeta(const ImageProperties &properties);
    /// The duration when positive and finite; the track's size after its transform, rounded, kept when both sides
    /// are at least 1. Nothing when neither is known.
    static std::optional<VideoNativeMeta> videoMeta(const VideoProperties &properties);
    /// The duration when positive and finite and the trimmed, non-empty tags. Nothing when none is known.
    static std::optional<AudioNativeMeta> audioMeta(const AudioProperties &properties);

    /// An EXIF date "yyyy:MM:dd HH:mm:ss" (white space around it allowed) as "yyyy-MM-ddTHH:mm:ss", the digits
    /// carried over unchanged; nothing when it is no valid date of that form.
    static std::optional<QString> normalizeEXIFDate(const QString &text);

    /// The largest thumbnail side the helper makes, in pixels.
    static constexpr int kLargestThumbnailSize = 4096;

    /// A picture of the file as PNG bytes, at most `maxPixelSize` pixels on its longer side and upright (EXIF
    /// orientation applied): the picture of an image file, or the first page of a PDF document on white. Nothing
    /// for a file without a picture, and when the helper fails or runs out of time (which is logged).
    static std::optional<QByteArray> thumbnailPNG(const QString &path, int maxPixelSize, const Options &options);
    /// `thumbnailPNG`, decoded. Defined in kit_imagefile (QtGui), which every target linking kit_fileref links.
    static std::optional<QImage> thumbnail(const QString &path, int maxPixelSize, const Options &options);

    /// How one run of the helper ended: `Nothing` when it exited normally with status 0 (its standard output is in
    /// `output`), `Failed` or `TimedOut` otherwise (why in `detail`).
    struct HelperRun
    {
        Outcome outcome = Outcome::Nothing;
        QByteArray output;
        QString detail;
    };
    /// Runs the helper (`options.helperPath`, else `helperPath()`) with `arguments` under the options' time and
    /// address-space limits and waits for it, killing it at the time limit; the helper starts with the
    /// minimal environment of a child (`ChildProcessRole::Helper`), to which `environment` adds or replaces variables. Blocks: worker threads only. Logs nothing; the caller decides
    /// what a failure means.
    static HelperRun runHelperProcess(const QStringList &arguments, const Options &options,
                                      const QList<std::pair<QString, QString>> &environment = {});

    /// The helper executable: the environment variable "ZELVO_METADATA_HELPER" when set, else the helper next to
    /// the running executable, else the one in the build tree of a development build.
    static QString helperPath();
};

} // namespace zelvo
