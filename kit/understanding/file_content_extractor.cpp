#include "kit/understanding/file_content_extractor.h"

#include "kit/base/caught_exception.h"
#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/fileref/native_metadata_extractor.h"
#include "kit/vocabulary/path_extension.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcContentExtractor, "ai.zelvo.app.understanding.extract")

using nlohmann::json;

/// The pool extraction runs on when awaited: a person usually waits for the understanding it feeds. Two at a time
/// at most, since each recognition runs a helper that uses several cores of its own.
QThreadPool &extractorPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("understanding extraction"),
                                                  QThread::InheritPriority, 2);
    return pool;
}

/// The helper's options for one kind of work: its executable, the time limit given, and an address-space limit
/// `factor` times the helper's default (recognition keeps two language models and a thread per core in memory).
NativeMetaExtractor::Options extractorHelperOptions(const FileContentExtractor::Options &options,
                                                   std::chrono::milliseconds timeLimit, quint64 factor)
{
    NativeMetaExtractor::Options helper;
    helper.helperPath = options.helperPath;
    helper.timeLimit = timeLimit;
    if (helper.addressSpaceLimitBytes)
        helper.addressSpaceLimitBytes = *helper.addressSpaceLimitBytes * factor;
    return helper;
}

/// Runs the helper and parses its JSON answer; nothing (logged without the file's content) when it fails, times
/// out or answers something that is no JSON object.
std::optional<json> extractorHelperAnswer(const QStringList &arguments, const NativeMetaExtractor::Options &options,
                                          const QList<std::pair<QString, QString>> &environment = {})
{
    const NativeMetaExtractor::HelperRun run = NativeMetaExtractor::runHelperProcess(arguments, options, environment);
    if (run.outcome != NativeMetaExtractor::Outcome::Nothing) {
        qCWarning(lcContentExtractor).noquote() << "[FileContentExtractor]" << arguments.first() << "failed:"
                                                << run.detail;
        return std::nullopt;
    }
    try {
        json answer = json::parse(run.output.constData(), run.output.constData() + run.output.size());
        if (answer.is_object())
            return answer;
    } catch (...) {
        logCaughtException(lcContentExtractor(), "FileContentExtractor", QStringLiteral("unreadable helper answer"));
        return std::nullopt;
    }
    qCWarning(lcContentExtractor).noquote() << "[FileContentExtractor]" << arguments.first()
                                            << "answered no object";
    return std::nullopt;
}

std::optional<QString> extractorAnswerText(const json &answer, const char *key)
{
    const auto found = answer.find(key);
    if (found == answer.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

bool extractorIsRegularFile(const QString &path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

FileContentExtractor::FileContentExtractor() : FileContentExtractor(Options{}) {}

FileContentExtractor::FileContentExtractor(Options options) : m_options(std::move(options))
{
    performOCR = [helperOptions = m_options](const QString &imagePath) {
        return recognizeInHelper(imagePath, helperOptions);
    };
}

std::optional<QString> FileContentExtractor::extract(const QString &path, FileType type) const
{
    std::optional<QString> text;
    switch (type) {
    case FileType::Image:
        try {
            if (performOCR)
                text = performOCR(path);
        } catch (...) {
            logCaughtException(lcContentExtractor(), "FileContentExtractor", QStringLiteral("recognition step"));
            text.reset();
        }
        break;
    case FileType::Doc:
        text = extractDocument(path);
        break;
    default:
        // Other types are never opened.
        return std::nullopt;
    }
    if (!text || text->isEmpty())
        return std::nullopt;
    return firstCharacters(*text, kMaxCharacters);
}

QCoro::Task<std::optional<QString>> FileContentExtractor::extractAsync(QString path, FileType type) const
{
    // A copy: the task may outlive the extractor it was started on.
    const FileContentExtractor extractor = *this;
    const QFuture<std::optional<QString>> extracting = runPooled(
        extractorPool(), [extractor, path, type] { return extractor.extract(path, type); });
    std::optional<QString> text = co_await extracting;
    co_return text;
}

std::optional<QString> FileContentExtractor::extractDocument(const QString &path) const
{
    const QString extension = pathExtension(path).toLower();
    if (extension == QLatin1String("pdf"))
        return pdfTextInHelper(path, m_options);
    if (extension == QLatin1String("txt") || extension == QLatin1String("md") || extension == QLatin1String("rtf")
        || extension == QLatin1String("csv"))
        return readTextPrefix(path);
    // Office formats and every other document yield nothing.
    return std::nullopt;
}

std::optional<QByteArray> FileContentExtractor::downscaledJPEG(const QString &path, int maxEdge) const
{
    Q_ASSERT(maxEdge >= 1 && maxEdge <= NativeMetaExtractor::kLargestThumbnailSize);
    if (maxEdge < 1 || maxEdge > NativeMetaExtractor::kLargestThumbnailSize)
        return std::nullopt;
    // "--" keeps a file name that starts with "-" from being read as an option.
    const NativeMetaExtractor::HelperRun run = NativeMetaExtractor::runHelperProcess(
        {QStringLiteral("--vision-jpeg"), QString::number(maxEdge), QStringLiteral("--"), path},
        extractorHelperOptions(m_options, m_options.pictureTimeLimit, 1));
    if (run.outcome != NativeMetaExtractor::Outcome::Nothing) {
        qCWarning(lcContentExtractor).noquote() << "[FileContentExtractor] --vision-jpeg failed:" << run.detail;
        return std::nullopt;
    }
    // An empty answer is an image that could not be read.
    if (run.output.isEmpty())
        return std::nullopt;
    return run.output;
}

std::optional<QString> FileContentExtractor::recognizeInHelper(const QString &imagePath, const Options &options)
{
    // One recognition thread: Tesseract's OpenMP threads spin while they wait for one another, and on a machine
    // whose cores are busy (other files, other programs) that makes recognition many times slower, not faster.
    // The limit is read when the OpenMP runtime loads, so it is set in the helper's environment.
    const std::optional<json> answer =
        extractorHelperAnswer({QStringLiteral("--recognize"), QStringLiteral("--"), imagePath},
                              extractorHelperOptions(options, options.recognitionTimeLimit, 4),
                              {{QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1")}});
    if (!answer)
        return std::nullopt;
    const auto lines = answer->find("lines");
    if (lines == answer->end() || !lines->is_array())
        return std::nullopt;
    QStringList collected;
    for (const json &line : *lines) {
        if (line.is_string() && !line.get<std::string>().empty())
            collected.append(QString::fromStdString(line.get<std::string>()));
    }
    if (collected.isEmpty())
        return std::nullopt;
    return collected.join(QLatin1Char('\n'));
}

std::optional<QString> FileContentExtractor::pdfTextInHelper(const QString &path, const Options &options)
{
    const std::optional<json> answer =
        extractorHelperAnswer({QStringLiteral("--pdf-text"), QStringLiteral("--"), path},
                              extractorHelperOptions(options, options.documentTimeLimit, 1));
    if (!answer)
        return std::nullopt;
    return extractorAnswerText(*answer, "text");
}

std::optional<QString> FileContentExtractor::readTextPrefix(const QString &path)
{
    // Only regular files: a FIFO or a device could block the read for ever.
    if (!extractorIsRegularFile(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kTextPrefixBytes);
    if (bytes.size() < 0)
        return std::nullopt;
    const bool truncated = bytes.size() == kTextPrefixBytes && !file.atEnd();
    return decodeUtf8Prefix(bytes, truncated);
}

std::optional<QString> FileContentExtractor::decodeUtf8Prefix(const QByteArray &bytes, bool truncated)
{
    // A stateful decoder keeps a sequence cut by the end of the bytes as pending rather than calling it an error;
    // that is right only when the file goes on after the prefix. Without more to come, the stateless decoder
    // counts the cut sequence as invalid.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           truncated ? QStringDecoder::Flag::Default : QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString FileContentExtractor::firstCharacters(const QString &text, qsizetype count)
{
    Q_ASSERT(count >= 0);
    // Every character takes at least one UTF-16 unit.
    if (text.size() <= count)
        return text;
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype taken = 0; taken < count; ++taken) {
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
    }
    return text.left(end);
}

} // namespace zelvo
