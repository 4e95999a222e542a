/*
 * Gets metadata and thumbnails of media files by running a separate helper program once per
 * request and reading its standard output. runHelper starts the process under a time limit and an
 * optional memory limit, and nmeWaitForHelper watches for the end, the deadline and a quitting
 * application. For metadata the output is JSON: metaFromAnswer checks its shape, fills a property
 * struct and passes it to imageMeta, videoMeta or audioMeta, which drop implausible values.
 * Thumbnail output is handed on as raw bytes. The calling thread is blocked meanwhile, and
 * failures come back as an outcome with a detail text.
 */
#include "kit/fileref/native_metadata_extractor.h"

#include "kit/base/child_environment.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"
#include "kit/base/sanitizer_build.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stop_token>

namespace zelvo {

namespace {

using nlohmann::json;

// Used twice by helperPath: as the file name looked for beside the application, and as the bare
// last resort that leaves the search to QProcess.
const QString kHelperName = QStringLiteral("zelvo-metadata-helper");

/// The helper's answer did not have the agreed shape.
struct MalformedAnswer
{
    // The offending key or a short description; it ends up in the failure detail, for example
    // "unexpected answer (pixelWidth)".
    QString what;
};

// Text made only of white space becomes no value, which keeps the promise of the metadata structs
// that such fields are never empty.
std::optional<QString> trimmedNonEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Zero, negative, infinite and NaN durations all become no value, so a stored duration can be
// encoded as JSON.
std::optional<double> positiveFinite(std::optional<double> seconds)
{
    if (seconds && std::isfinite(*seconds) && *seconds > 0)
        return seconds;
    return std::nullopt;
}

// Null counts as missing, so the helper may send a key with null or leave it out.
const json *answerMember(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Stricter than the reader of stored metadata: 4000.0 is refused here, because it is not a JSON
// integer.
std::optional<qint64> answerInteger(const json &object, const char *key)
{
    const json *value = answerMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        throw MalformedAnswer{QString::fromLatin1(key)};
    // Without this check a number above the qint64 maximum would turn negative in the conversion
    // below.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        throw MalformedAnswer{QString::fromLatin1(key)};
    return value->get<std::int64_t>();
}

// Checks only the type. Zero, negative or non-finite numbers pass and are sorted out later by
// videoMeta and audioMeta.
std::optional<double> answerNumber(const json &object, const char *key)
{
    const json *value = answerMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw MalformedAnswer{QString::fromLatin1(key)};
    return value->get<double>();
}

std::optional<QString> answerString(const json &object, const char *key)
{
    const json *value = answerMember(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw MalformedAnswer{QString::fromLatin1(key)};
    return QString::fromStdString(value->get<std::string>());
}

// The word serves both as the argument after "--kind" and as the "kind" expected in the answer.
// Null marks a file type for which no helper is run.
const char *helperKind(FileType type)
{
    switch (type) {
    case FileType::Image:
        return "image";
    case FileType::Video:
        return "video";
    case FileType::Audio:
        return "audio";
    default:
        return nullptr;
    }
}

/// Turns the helper's answer into the value of the file's type; nothing when it found the file unreadable.
std::optional<NativeMeta> metaFromAnswer(const json &answer, FileType type)
{
    if (!answer.is_object())
        throw MalformedAnswer{QStringLiteral("not an object")};
    // The presence of a non-null member is the signal, whatever its value. It is tested before
    // "kind", so such an answer needs no other member.
    if (answerMember(answer, "unreadable"))
        return std::nullopt;
    const auto kind = answerString(answer, "kind");
    // helperKind is not null here, because extractReportingOutcome returns early for other file
    // types. The comparison ensures that the payload matches the requested type, on which
    // extractImage and its siblings rely.
    if (!kind || *kind != QLatin1String(helperKind(type)))
        throw MalformedAnswer{QStringLiteral("kind")};

    switch (type) {
    case FileType::Image: {
        NativeMetaExtractor::ImageProperties properties;
        properties.pixelWidth = answerInteger(answer, "pixelWidth");
        properties.pixelHeight = answerInteger(answer, "pixelHeight");
        // Clamping before the cast keeps a huge number from wrapping into a valid orientation:
        // 4294967302 would become 6 as an int, but is clamped to 9, which imageMeta ignores.
        if (const auto orientation = answerInteger(answer, "orientation"))
            properties.orientation = static_cast<int>(std::clamp<qint64>(*orientation, 0, 9));
        properties.dateTimeOriginal = answerString(answer, "dateTimeOriginal");
        properties.model = answerString(answer, "model");
        // An image gives a value even when no field is set; extractReportingOutcome then finds it
        // empty and reports Nothing.
        return NativeMeta(NativeMetaExtractor::imageMeta(properties));
    }
    case FileType::Video: {
        NativeMetaExtractor::VideoProperties properties;
        properties.durationSeconds = answerNumber(answer, "durationSeconds");
        // A video without this member can still yield its duration.
        if (const json *track = answerMember(answer, "videoTrack")) {
            if (!track->is_object())
                throw MalformedAnswer{QStringLiteral("videoTrack")};
            NativeMetaExtractor::VideoTrackProperties trackProperties;
            // A missing side counts as 0 and so adds nothing to the bounding box that videoMeta
            // computes.
            trackProperties.width = answerNumber(*track, "width").value_or(0);
            trackProperties.height = answerNumber(*track, "height").value_or(0);
            // The array holds a, b, c and d in this order. When it is missing, the defaults of
            // VideoTrackProperties stay in force.
            if (const json *transform = answerMember(*track, "transform")) {
                if (!transform->is_array() || transform->size() != 4
                    || !std::all_of(transform->begin(), transform->end(), [](const json &v) { return v.is_number(); }))
                    throw MalformedAnswer{QStringLiteral("transform")};
                trackProperties.a = (*transform)[0].get<double>();
                trackProperties.b = (*transform)[1].get<double>();
                trackProperties.c = (*transform)[2].get<double>();
                trackProperties.d = (*transform)[3].get<double>();
            }
            properties.firstVideoTrack = trackProperties;
        }
        if (auto meta = NativeMetaExtractor::videoMeta(properties))
            return NativeMeta(*meta);
        return std::nullopt;
    }
    case FileType::Audio: {
        NativeMetaExtractor::AudioProperties properties;
        properties.durationSeconds = answerNumber(answer, "durationSeconds");
        properties.title = answerString(answer, "title");
        properties.artist = answerString(answer, "artist");
        properties.album = answerString(answer, "album");
        if (auto meta = NativeMetaExtractor::audioMeta(properties))
            return NativeMeta(*meta);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

NativeMetaExtractor::Result failed(NativeMetaExtractor::Outcome outcome, const QString &detail)
{
    return NativeMetaExtractor::Result{outcome, std::nullopt, detail};
}

} // namespace

// A failed run and a file without metadata look the same to the caller here;
// extractReportingOutcome tells them apart.
std::optional<NativeMeta> NativeMetaExtractor::extract(const QString &path, FileType fileType)
{
    return extractReportingOutcome(path, fileType).meta;
}

NativeMetaExtractor::Result NativeMetaExtractor::extractReportingOutcome(const QString &path, FileType fileType)
{
    return extractReportingOutcome(path, fileType, Options{});
}

namespace {

using HelperRun = NativeMetaExtractor::HelperRun;

// Ended covers both a helper still running at the deadline and one that was lost; runHelper tells
// them apart by the process state.
enum class NmeHelperWait { Finished, Ended, Quitting };

/// Waits for the started helper to finish until `deadline`, in short slices so that a quitting application does not
/// wait for it: `Ended` when it did not finish normally in time (still running, or lost), `Quitting` when the
/// application quits meanwhile.
NmeHelperWait nmeWaitForHelper(QProcess &process, const QDeadlineTimer &deadline)
{
    // This bounds how long a quit request can go unnoticed while the helper runs. With 250 ms left
    // the waits are 100, 100 and 50 ms.
    constexpr qint64 kSliceMs = 100;
    const std::stop_token quitting = NamedPools::quitToken();
    for (;;) {
        if (quitting.stop_requested())
            return NmeHelperWait::Quitting;
        // At least 1 ms, so that an expired deadline still gives the process one last look before
        // the loop ends.
        const qint64 left = std::max<qint64>(deadline.remainingTime(), 1);
        // Finished means only that the process has ended, be it by a crash or with an error code;
        // runHelper examines that afterwards.
        if (process.waitForFinished(int(std::min(left, kSliceMs))))
            return NmeHelperWait::Finished;
        // The quit request is checked again because it may have arrived during the wait; the stop
        // is then not reported as a time-out.
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return quitting.stop_requested() ? NmeHelperWait::Quitting : NmeHelperWait::Ended;
    }
}

/// Runs the helper with `arguments` and waits for it, killing it at the time limit or when the application quits. `outcome` is `Nothing` when
/// the helper exited normally with status 0 (its answer is in `output`), `Failed` or `TimedOut` otherwise.
HelperRun runHelper(const QString &program, const QStringList &arguments, const NativeMetaExtractor::Options &options,
                    const QList<std::pair<QString, QString>> &environment = {})
{
    using Outcome = NativeMetaExtractor::Outcome;
    // A quitting application starts no helper.
    if (NamedPools::quitToken().stop_requested())
        return {Outcome::Failed, {}, QStringLiteral("stopped: the application is quitting")};
    const std::chrono::milliseconds timeLimit = options.timeLimit;
    QProcess process;
    // Standard output carries nothing but the answer. Diagnostics mixed into it would spoil the
    // JSON or the picture bytes, so they stay on standard error.
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A helper that reads its standard input gets the end of file at once instead of waiting for
    // data.
    process.setStandardInputFile(QProcess::nullDevice());
    // The helper reads untrusted files: it gets none of our variables (keys, tokens), only the minimal set.
    QProcessEnvironment variables = childProcessEnvironment(ChildProcessRole::Helper);
    // Inserted after the base set, so a variable given by the caller replaces one of the same
    // name.
    for (const auto &[name, value] : environment)
        variables.insert(name, value);
    process.setProcessEnvironment(variables);
    if (const std::optional<quint64> bytes = options.addressSpaceLimitBytes) {
        // In the child between fork and exec: only the async-signal-safe call. An allocation beyond the limit fails
        // in the helper, which then ends with an error or a crash, both reported as a failure.
        const rlim_t limit = rlim_t(*bytes);
        // Has to be installed before start(). The limit is captured by value, so the child needs
        // no access to the options, and soft and hard limit are equal, so an unprivileged helper
        // cannot raise it again.
        process.setChildProcessModifier([limit] {
            const rlimit addressSpace{limit, limit};
            ::setrlimit(RLIMIT_AS, &addressSpace);
        });
    }
    // The arguments go to the program as a list without a shell, so spaces or quotes in a path
    // need no escaping.
    process.start(program, arguments);

    // A limit of zero or less becomes 1 ms, and the upper bound keeps the value within the int
    // milliseconds that QProcess waits take.
    const auto limit = std::clamp<qint64>(timeLimit.count(), 1, std::numeric_limits<int>::max());
    // One limit for starting and running together.
    const QDeadlineTimer deadline(limit);
    const auto remaining = [&] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)); };
    HelperRun run;
    // Typically a program that does not exist or may not be executed. The time spent here is taken
    // from the same deadline as the run.
    if (!process.waitForStarted(remaining())) {
        run = {Outcome::Failed, {}, QStringLiteral("cannot start %1: %2").arg(program, process.errorString())};
    } else if (const NmeHelperWait waited = nmeWaitForHelper(process, deadline); waited != NmeHelperWait::Finished) {
        if (process.state() != QProcess::NotRunning) {
            // A plain kill, since a helper stuck in a file might not react to a polite request.
            // The wait after it has no limit, so the child is gone before the QProcess is
            // destroyed.
            process.kill();
            process.waitForFinished(-1);
            run = waited == NmeHelperWait::Quitting
                      ? HelperRun{Outcome::Failed, {}, QStringLiteral("stopped: the application is quitting")}
                      : HelperRun{Outcome::TimedOut, {}, QStringLiteral("still running after %1 ms").arg(limit)};
        } else {
            run = {Outcome::Failed, {}, process.errorString()};
        }
    } else if (process.exitStatus() != QProcess::NormalExit) {
        // Tested before the exit code, which has no meaning after a crash.
        run = {Outcome::Failed, {}, QStringLiteral("crashed")};
    } else if (process.exitCode() != 0) {
        // Only the first 400 bytes of standard error are kept, so a talkative helper cannot flood
        // the log.
        run = {Outcome::Failed, {},
               QStringLiteral("exit code %1: %2")
                   .arg(process.exitCode())
                   .arg(QString::fromUtf8(process.readAllStandardError().left(400)))};
    } else {
        // The outcome keeps its default here; callers take Nothing as the sign that the output may
        // be used.
        run.output = process.readAllStandardOutput();
    }
    return run;
}

} // namespace

// Runs the helper with arguments of the caller's choice and returns the raw run. Unlike the
// functions below it neither interprets the output nor logs a failure.
NativeMetaExtractor::HelperRun NativeMetaExtractor::runHelperProcess(
    const QStringList &arguments, const Options &options, const QList<std::pair<QString, QString>> &environment)
{
    const QString program = options.helperPath.isEmpty() ? helperPath() : options.helperPath;
    return runHelper(program, arguments, options, environment);
}

NativeMetaExtractor::Result NativeMetaExtractor::extractReportingOutcome(const QString &path, FileType fileType,
                                                                          const Options &options)
{
    // An unsupported file type gets the default result without starting a process or writing to
    // the log.
    const char *kind = helperKind(fileType);
    if (!kind)
        return Result{};

    const QString program = options.helperPath.isEmpty() ? helperPath() : options.helperPath;
    // "--" keeps a file name that starts with "-" from being read as an option.
    const HelperRun run = runHelper(
        program, {QStringLiteral("--kind"), QString::fromLatin1(kind), QStringLiteral("--"), path}, options);
    Result result;
    if (run.outcome != Outcome::Nothing) {
        result = failed(run.outcome, run.detail);
    } else {
        // Empty output is not valid JSON, so a helper that exits with status 0 but prints nothing
        // is reported as Failed, not as Nothing.
        try {
            const json answer = json::parse(run.output.constData(), run.output.constData() + run.output.size());
            result.meta = metaFromAnswer(answer, fileType);
            // A value with no field set is dropped, so Extracted implies that at least one field
            // is present.
            if (result.meta && result.meta->isEmpty())
                result.meta.reset();
            result.outcome = result.meta ? Outcome::Extracted : Outcome::Nothing;
        } catch (const MalformedAnswer &error) {
            // MalformedAnswer does not derive from std::exception, so the handler below would not
            // catch it.
            result = failed(Outcome::Failed, QStringLiteral("unexpected answer (%1)").arg(error.what));
        } catch (const std::exception &error) {
            result = failed(Outcome::Failed, QStringLiteral("unreadable answer: %1").arg(QString::fromUtf8(error.what())));
        }
    }

    // Nothing is not logged, since a file without metadata is an ordinary case.
    if (result.outcome == Outcome::Failed || result.outcome == Outcome::TimedOut)
        qCWarning(lcNativeMeta).noquote() << "[NativeMetaExtractor] metadata extraction failed for"
                                          << privateLogPath(path) << "-" << result.detail;
    return result;
}

std::optional<QByteArray> NativeMetaExtractor::thumbnailPNG(const QString &path, int maxPixelSize,
                                                            const Options &options)
{
    Q_ASSERT(maxPixelSize >= 1 && maxPixelSize <= kLargestThumbnailSize);
    // Repeats the assertion because Q_ASSERT is compiled out of release builds, where a size out
    // of range has to end here without starting a helper.
    if (maxPixelSize < 1 || maxPixelSize > kLargestThumbnailSize)
        return std::nullopt;
    const QString program = options.helperPath.isEmpty() ? helperPath() : options.helperPath;
    const HelperRun run = runHelper(program,
                                    {QStringLiteral("--thumbnail"), QString::number(maxPixelSize),
                                     QStringLiteral("--"), path},
                                    options);
    // The caller gets no value both for a failure and for a file without a picture; only the
    // failure leaves a log line.
    if (run.outcome != Outcome::Nothing) {
        qCWarning(lcNativeMeta).noquote() << "[NativeMetaExtractor] thumbnail failed for" << privateLogPath(path) << "-"
                                          << run.detail;
        return std::nullopt;
    }
    // An empty answer is a file without a picture.
    if (run.output.isEmpty())
        return std::nullopt;
    return run.output;
}

// The pointer from image() can be dereferenced because metaFromAnswer builds the payload that
// belongs to the requested type. The same holds for the two functions below.
std::optional<ImageNativeMeta> NativeMetaExtractor::extractImage(const QString &path)
{
    const auto meta = extractReportingOutcome(path, FileType::Image).meta;
    return meta ? std::optional(*meta->image()) : std::nullopt;
}

std::optional<VideoNativeMeta> NativeMetaExtractor::extractVideo(const QString &path)
{
    const auto meta = extractReportingOutcome(path, FileType::Video).meta;
    return meta ? std::optional(*meta->video()) : std::nullopt;
}

std::optional<AudioNativeMeta> NativeMetaExtractor::extractAudio(const QString &path)
{
    const auto meta = extractReportingOutcome(path, FileType::Audio).meta;
    return meta ? std::optional(*meta->audio()) : std::nullopt;
}

ImageNativeMeta NativeMetaExtractor::imageMeta(const ImageProperties &properties)
{
    ImageNativeMeta meta;
    // Each side is checked on its own, so one may remain without the other. The exchange below
    // moves a gap along: no width, height 3000 and orientation 6 give width 3000 and no height.
    if (properties.pixelWidth && *properties.pixelWidth >= 1)
        meta.pixelWidth = properties.pixelWidth;
    if (properties.pixelHeight && *properties.pixelHeight >= 1)
        meta.pixelHeight = properties.pixelHeight;
    // Orientations 5 to 8 turn the picture by a quarter, so the displayed sides are exchanged.
    if (properties.orientation && *properties.orientation >= 5 && *properties.orientation <= 8)
        std::swap(meta.pixelWidth, meta.pixelHeight);
    // A date that does not fit the EXIF pattern becomes no value; the raw text is not kept.
    if (properties.dateTimeOriginal)
        meta.captureDate = normalizeEXIFDate(*properties.dateTimeOriginal);
    meta.cameraModel = trimmedNonEmpty(properties.model);
    return meta;
}

std::optional<VideoNativeMeta> NativeMetaExtractor::videoMeta(const VideoProperties &properties)
{
    VideoNativeMeta meta;
    meta.durationSeconds = positiveFinite(properties.durationSeconds);
    // With a = 0, b = 1, c = -1, d = 0, a track of 1920 by 1080 gives width 0 + 1080 = 1080 and
    // height 1920 + 0 = 1920.
    if (const auto &track = properties.firstVideoTrack) {
        // The bounding box of the track's rectangle after its transform: a quarter turn exchanges the sides.
        const double width = std::round(std::abs(track->a * track->width) + std::abs(track->c * track->height));
        const double height = std::round(std::abs(track->b * track->width) + std::abs(track->d * track->height));
        // A size that is not finite or beyond any real picture is no size at all.
        const double largest = 1.0e9;
        // Tested after rounding, so a side of 0.4 counts as 0 and is refused. The upper bound also
        // keeps the casts to qint64 defined.
        if (std::isfinite(width) && std::isfinite(height) && width >= 1 && height >= 1 && width <= largest
            && height <= largest) {
            meta.pixelWidth = static_cast<qint64>(width);
            meta.pixelHeight = static_cast<qint64>(height);
        }
    }
    // Looking at the width is enough, because both sides are set together or not at all.
    if (!meta.durationSeconds && !meta.pixelWidth)
        return std::nullopt;
    return meta;
}

std::optional<AudioNativeMeta> NativeMetaExtractor::audioMeta(const AudioProperties &properties)
{
    // The initialisers are positional; title, artist and album share a type, so a changed field
    // order in the struct would mix them up without a compile error.
    AudioNativeMeta meta{positiveFinite(properties.durationSeconds), trimmedNonEmpty(properties.title),
                         trimmedNonEmpty(properties.artist), trimmedNonEmpty(properties.album)};
    if (!meta.durationSeconds && !meta.title && !meta.artist && !meta.album)
        return std::nullopt;
    return meta;
}

// Turns "2024:03:15 14:30:05" into "2024-03-15T14:30:05". Text with a fraction of a second or a
// time zone behind it does not match and gives no value.
std::optional<QString> NativeMetaExtractor::normalizeEXIFDate(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4}):([0-9]{2}):([0-9]{2}) ([0-9]{2}):([0-9]{2}):([0-9]{2})$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern admits only digits, so toInt cannot fail, and it reads base 10, so "08" is 8.
    const auto field = [&](int index) { return match.captured(index).toInt(); };
    // The pattern alone would accept impossible dates. 2023:02:29 and the all-zero date are
    // refused here, and so is a leap second written as 60.
    if (!QDate::isValid(field(1), field(2), field(3)) || field(4) > 23 || field(5) > 59 || field(6) > 59)
        return std::nullopt;
    // The wall-clock digits are carried over as they are; no time zone is involved.
    return QStringLiteral("%1-%2-%3T%4:%5:%6")
        .arg(match.captured(1), match.captured(2), match.captured(3), match.captured(4), match.captured(5),
             match.captured(6));
}

std::optional<quint64> NativeMetaExtractor::defaultAddressSpaceLimitBytes()
{
    // The sanitizer's shadow memory alone is far larger than any limit.
    if (kAddressSanitizerBuild)
        return std::nullopt;
    // 1 GiB, or 1073741824 bytes.
    return quint64(1) << 30;
}

// The first match wins: the environment variable, an executable beside the application, then the
// build tree's path if one was compiled in, else the bare name.
QString NativeMetaExtractor::helperPath()
{
    const QByteArray fromEnvironment = qgetenv("ZELVO_METADATA_HELPER");
    // Taken without looking at the file, so a wrong path shows up later as a helper that cannot be
    // started.
    if (!fromEnvironment.isEmpty())
        return QFile::decodeName(fromEnvironment);
    // applicationDirPath needs an application object, so without one this place is skipped.
    if (QCoreApplication::instance()) {
        const QString besideExecutable = QCoreApplication::applicationDirPath() + QLatin1Char('/') + kHelperName;
        if (QFileInfo(besideExecutable).isExecutable())
            return besideExecutable;
    }
#ifdef ZELVO_METADATA_HELPER_BUILD_PATH
    // A development build runs the helper where the build tree put it.
    return QStringLiteral(ZELVO_METADATA_HELPER_BUILD_PATH);
#else
    return kHelperName;
#endif
}

} // namespace zelvo
