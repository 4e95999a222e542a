#include "kit/canvas_view/thumbnail_helper_generator.h"

#include "kit/base/caught_exception.h"
#include "kit/fileref/native_metadata_extractor.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QThreadPool>

#include <algorithm>
#include <deque>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcThumbnails, "ai.zelvo.app.thumbnails")

QString privatePath(const QString &path)
{
#ifdef QT_NO_DEBUG
    Q_UNUSED(path);
    return QStringLiteral("<private>");
#else
    return path;
#endif
}

/// How often a waiting worker looks whether the generator is going away.
constexpr int kPollMilliseconds = 50;

} // namespace

struct HelperThumbnailGenerator::State
{
    struct Job
    {
        ThumbnailRequest request;
        Completion completion;
    };

    Options options;
    QString program;
    QThreadPool pool;
    mutable QMutex mutex;
    std::deque<Job> waiting;
    int running = 0;
    std::atomic<bool> stopping{false};

    /// Starts workers while helpers may still be added. Called with the mutex held.
    /// The workers may use `this` freely: the generator waits for them before the state goes.
    void startWorkersLocked()
    {
        while (running < options.maxConcurrent && !waiting.empty()) {
            ++running;
            pool.start([this] { work(); });
        }
    }

    void work()
    {
        for (;;) {
            Job job;
            {
                QMutexLocker locker(&mutex);
                if (waiting.empty() || stopping.load()) {
                    --running;
                    return;
                }
                job = std::move(waiting.front());
                waiting.pop_front();
            }
            std::optional<QImage> image;
            if (!job.request.isWithdrawn() && !stopping.load())
                image = run(job.request);
            try {
                job.completion(std::move(image));
            } catch (...) {
                logCaughtException(lcThumbnails(), "HelperThumbnailGenerator", QStringLiteral("thumbnail completion"));
            }
        }
    }

    /// One helper run: its PNG answer decoded, or nothing.
    std::optional<QImage> run(const ThumbnailRequest &request) const
    {
        const int pixels = ThumbnailGenerator::pixelSize(request.size, request.scale);
        QProcess process;
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.setStandardInputFile(QProcess::nullDevice());
        // "--" keeps a file name that starts with "-" from being read as an option.
        process.start(program, {QStringLiteral("--thumbnail"), QString::number(pixels),
                                QStringLiteral("--allocation-limit"), QString::number(options.allocationLimitMiB),
                                QStringLiteral("--kinds"), QStringLiteral("image,pdf,text,media"),
                                QStringLiteral("--"), request.path});
        const QDeadlineTimer deadline(std::max<qint64>(options.timeLimit.count(), 1));
        QByteArray answer;
        QString failure;
        if (!process.waitForStarted(int(std::clamp<qint64>(deadline.remainingTime(), 1, 60000))))
            failure = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        while (failure.isEmpty() && process.state() != QProcess::NotRunning) {
            if (deadline.hasExpired()) {
                failure = QStringLiteral("still running after %1 ms").arg(options.timeLimit.count());
            } else if (stopping.load()) {
                failure = QStringLiteral("stopped");
            } else {
                process.waitForFinished(int(std::clamp<qint64>(deadline.remainingTime(), 1, kPollMilliseconds)));
                answer += process.readAllStandardOutput();
                if (answer.size() > options.answerLimitBytes)
                    failure = QStringLiteral("answer longer than %1 bytes").arg(options.answerLimitBytes);
            }
        }
        if (!failure.isEmpty() && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(-1);
        }
        if (failure.isEmpty()) {
            answer += process.readAllStandardOutput();
            if (process.exitStatus() != QProcess::NormalExit)
                failure = QStringLiteral("crashed");
            else if (process.exitCode() != 0)
                failure = QStringLiteral("exit code %1: %2")
                              .arg(process.exitCode())
                              .arg(QString::fromUtf8(process.readAllStandardError().left(400)));
        }
        if (!failure.isEmpty()) {
            if (!stopping.load())
                qCWarning(lcThumbnails).noquote()
                    << "[HelperThumbnailGenerator] thumbnail failed for" << privatePath(request.path) << "-" << failure;
            return std::nullopt;
        }
        // An empty answer is a file without a picture.
        if (answer.isEmpty())
            return std::nullopt;
        QImage image;
        if (!image.loadFromData(answer, "PNG")) {
            qCWarning(lcThumbnails).noquote()
                << "[HelperThumbnailGenerator] answer is no PNG for" << privatePath(request.path);
            return std::nullopt;
        }
        return image;
    }
};

HelperThumbnailGenerator::HelperThumbnailGenerator() : HelperThumbnailGenerator(Options{}) {}

HelperThumbnailGenerator::HelperThumbnailGenerator(Options options) : m_state(std::make_unique<State>())
{
    options.maxConcurrent = std::max(options.maxConcurrent, 1);
    options.allocationLimitMiB = std::clamp(options.allocationLimitMiB, 1, 65536);
    m_state->options = options;
    m_state->program = options.helperPath.isEmpty() ? NativeMetaExtractor::helperPath() : options.helperPath;
    m_state->pool.setMaxThreadCount(options.maxConcurrent);
}

HelperThumbnailGenerator::~HelperThumbnailGenerator()
{
    std::deque<State::Job> dropped;
    {
        QMutexLocker locker(&m_state->mutex);
        m_state->stopping.store(true);
        dropped.swap(m_state->waiting);
    }
    for (State::Job &job : dropped) {
        try {
            job.completion(std::nullopt);
        } catch (...) {
            logCaughtException(lcThumbnails(), "HelperThumbnailGenerator", QStringLiteral("thumbnail completion"));
        }
    }
    // Running helpers are killed at their next poll, so this wait is short.
    m_state->pool.waitForDone();
}

void HelperThumbnailGenerator::generate(const ThumbnailRequest &request, Completion completion)
{
    Q_ASSERT(completion);
    QMutexLocker locker(&m_state->mutex);
    m_state->waiting.push_back({request, std::move(completion)});
    m_state->startWorkersLocked();
}

int HelperThumbnailGenerator::waitingCount() const
{
    QMutexLocker locker(&m_state->mutex);
    return int(m_state->waiting.size());
}

} // namespace zelvo
