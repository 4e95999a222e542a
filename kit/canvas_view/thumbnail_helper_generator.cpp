#include "kit/canvas_view/thumbnail_helper_generator.h"

#include "kit/base/caught_exception.h"
#include "kit/base/child_environment.h"
#include "kit/base/clock.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"
#include "kit/fileref/native_metadata_extractor.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcThumbnails, "ai.zelvo.app.thumbnails")

/// How often a waiting worker looks whether the generator is going away.
constexpr int kPollMilliseconds = 50;
/// The most bytes of a helper's standard error kept for the log.
constexpr qsizetype kKeptErrorBytes = 400;
/// How long a retired helper may take to exit after its input closed before it is killed.
constexpr int kRetireGraceMilliseconds = 2000;

/// Closes a descriptor it owns.
class ThumbnailHelperFd
{
public:
    ThumbnailHelperFd() = default;
    explicit ThumbnailHelperFd(int fd) : m_fd(fd) {}
    ThumbnailHelperFd(ThumbnailHelperFd &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    ThumbnailHelperFd &operator=(ThumbnailHelperFd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    ~ThumbnailHelperFd() { reset(); }

    int get() const { return m_fd; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

/// One running "--thumbnail-server" helper: a socket that is its standard input and output, a pipe that is its
/// standard error, and its process id. Not tied to a thread: whichever worker holds it uses it, one at a time.
class ThumbnailHelperProcess
{
public:
    /// Starts the helper; throws nothing, answers nothing (with `failure` set) when it cannot start.
    static std::unique_ptr<ThumbnailHelperProcess> start(const QString &program, const QStringList &arguments,
                                                         QString *failure)
    {
        int channel[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
            *failure = QStringLiteral("cannot make a socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return nullptr;
        }
        ThumbnailHelperFd ours(channel[0]);
        ThumbnailHelperFd theirs(channel[1]);
        int errors[2];
        if (::pipe2(errors, O_CLOEXEC) != 0) {
            *failure = QStringLiteral("cannot make a pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
            return nullptr;
        }
        ThumbnailHelperFd errorsRead(errors[0]);
        ThumbnailHelperFd errorsWrite(errors[1]);

        // An argument vector, no shell. dup2 clears close-on-exec on the helper's three descriptors only.
        std::vector<QByteArray> encoded;
        encoded.push_back(QFile::encodeName(program));
        for (const QString &argument : arguments)
            encoded.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &argument : encoded)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errorsWrite.get(), STDERR_FILENO);
        // The helper decodes untrusted files: only the minimal environment, none of our variables.
        std::vector<QByteArray> variables = childProcessEnvironmentEntries(ChildProcessRole::Helper);
        std::vector<char *> envp;
        for (QByteArray &variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            *failure = QStringLiteral("cannot start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(spawned)));
            return nullptr;
        }
        ::fcntl(errorsRead.get(), F_SETFL, ::fcntl(errorsRead.get(), F_GETFL) | O_NONBLOCK);
        ::fcntl(ours.get(), F_SETFL, ::fcntl(ours.get(), F_GETFL) | O_NONBLOCK);
        auto process = std::unique_ptr<ThumbnailHelperProcess>(new ThumbnailHelperProcess);
        process->m_pid = pid;
        process->m_channel = std::move(ours);
        process->m_errors = std::move(errorsRead);
        return process;
    }

    /// Kills the helper (if it still runs) and reaps it.
    ~ThumbnailHelperProcess()
    {
        m_channel.reset();
        m_errors.reset();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    ThumbnailHelperProcess(const ThumbnailHelperProcess &) = delete;
    ThumbnailHelperProcess &operator=(const ThumbnailHelperProcess &) = delete;

    pid_t pid() const { return m_pid; }

    /// Closes the helper's input, so that it exits on its own as it does at the end of its requests, and reaps it;
    /// one still running after `graceMilliseconds` is killed. Whether it exited by itself with code 0.
    bool retire(int graceMilliseconds)
    {
        m_channel.reset();
        if (m_pid <= 0)
            return false;
        int status = 0;
        pid_t reaped = 0;
        QDeadlineTimer grace(graceMilliseconds);
        for (;;) {
            reaped = ::waitpid(m_pid, &status, WNOHANG);
            if (reaped > 0 || (reaped < 0 && errno != EINTR) || (reaped == 0 && grace.hasExpired()))
                break;
            ::usleep(2000);
        }
        // Still running after the grace (never when it is no child of ours any more: its id may be another's).
        if (reaped == 0) {
            ::kill(m_pid, SIGKILL);
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
        }
        m_pid = -1;
        m_errors.reset();
        return reaped > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    /// How one request ended.
    struct Exchange
    {
        /// Empty when the helper answered; the picture is then in `picture` (null: no picture).
        QString failure;
        QImage picture;
    };

    /// Sends one request and reads its answer, within `deadline`, while `stopping` stays false. After a failure the
    /// helper must not be used again.
    Exchange request(int pixels, const QString &path, const QDeadlineTimer &deadline, qint64 answerLimitBytes,
                     const std::atomic<bool> &stopping)
    {
        const QByteArray file = QFile::encodeName(path);
        QByteArray out = QByteArray::number(pixels) + ' ' + QByteArray::number(file.size()) + '\n' + file + '\n';
        QByteArray in;
        QImage picture;
        qint64 expected = -1; // the pixel bytes to come once the answer's line has arrived
        qint64 received = 0;
        for (;;) {
            if (stopping.load())
                return {QStringLiteral("stopped"), {}};
            if (deadline.hasExpired())
                return {QStringLiteral("still running after the time limit"), {}};
            pollfd fds[2] = {{m_channel.get(), short(POLLIN | (out.isEmpty() ? 0 : POLLOUT)), 0},
                             {m_errors.get(), POLLIN, 0}};
            const int ready
                = ::poll(fds, 2, int(std::clamp<qint64>(deadline.remainingTime(), 0, kPollMilliseconds)));
            if (ready < 0 && errno != EINTR)
                return {QStringLiteral("cannot wait: %1").arg(QString::fromLocal8Bit(std::strerror(errno))), {}};
            if (ready <= 0)
                continue;
            if (fds[1].revents)
                drainErrors();
            if (!out.isEmpty() && (fds[0].revents & POLLOUT)) {
                const ssize_t sent = ::send(m_channel.get(), out.constData(), size_t(out.size()), MSG_NOSIGNAL);
                if (sent < 0 && errno != EAGAIN && errno != EINTR)
                    return {exitDescription(), {}};
                if (sent > 0)
                    out.remove(0, qsizetype(sent));
            }
            if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (expected < 0) {
                // The answer's line, read a byte at a time so that no pixel is taken with it.
                char c = 0;
                const ssize_t got = ::recv(m_channel.get(), &c, 1, 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                    return {exitDescription(), {}};
                if (got < 0)
                    continue;
                if (c != '\n') {
                    in.append(c);
                    if (in.size() > 32)
                        return {QStringLiteral("answer is malformed"), {}};
                    continue;
                }
                const QList<QByteArray> sides = in.split(' ');
                bool wide = false, high = false;
                const int width = sides.size() == 2 ? sides[0].toInt(&wide) : 0;
                const int height = sides.size() == 2 ? sides[1].toInt(&high) : 0;
                if (!wide || !high || width < 0 || height < 0 || (width == 0) != (height == 0)
                    || width > ThumbnailGenerator::kLargestPixelSize || height > ThumbnailGenerator::kLargestPixelSize)
                    return {QStringLiteral("answer is malformed"), {}};
                expected = qint64(width) * height * 4;
                if (expected > answerLimitBytes)
                    return {QStringLiteral("answer longer than %1 bytes").arg(answerLimitBytes), {}};
                if (expected > 0) {
                    picture = QImage(width, height, QImage::Format_ARGB32);
                    if (picture.isNull())
                        return {QStringLiteral("no memory for a %1 x %2 picture").arg(width).arg(height), {}};
                }
            } else if (received < expected) {
                // Straight into the picture's rows: the rows of a 32-bit image carry no padding.
                Q_ASSERT(picture.bytesPerLine() == qsizetype(picture.width()) * 4);
                const ssize_t got = ::recv(m_channel.get(), picture.bits() + received, size_t(expected - received), 0);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                    return {exitDescription(), {}};
                if (got > 0)
                    received += got;
            }
            if (expected >= 0 && received == expected && out.isEmpty())
                return {QString(), std::move(picture)};
        }
    }

private:
    ThumbnailHelperProcess() = default;

    void drainErrors()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(m_errors.get(), buffer, sizeof buffer);
            if (got > 0) {
                m_errorTail.append(buffer, qsizetype(got));
                if (m_errorTail.size() > kKeptErrorBytes)
                    m_errorTail.remove(0, m_errorTail.size() - kKeptErrorBytes);
                continue;
            }
            if (got == 0)
                m_errors.reset(); // the helper closed it: it is exiting
            return;
        }
    }

    /// Why the helper stopped answering: the signal that ended it or its exit code, with its last words.
    QString exitDescription()
    {
        drainErrors();
        int status = 0;
        pid_t reaped = 0;
        // The channel closed: the helper is ending; give it a moment to be reaped.
        for (int i = 0; i < 100 && reaped == 0; ++i) {
            reaped = ::waitpid(m_pid, &status, WNOHANG);
            if (reaped == 0)
                ::usleep(2000);
        }
        if (reaped != m_pid)
            return QStringLiteral("closed its answers");
        m_pid = -1;
        if (WIFSIGNALED(status))
            return QStringLiteral("crashed");
        return QStringLiteral("exit code %1: %2").arg(WEXITSTATUS(status)).arg(QString::fromUtf8(m_errorTail));
    }

    pid_t m_pid = -1;
    ThumbnailHelperFd m_channel;
    ThumbnailHelperFd m_errors;
    QByteArray m_errorTail;
};

} // namespace

struct HelperThumbnailGenerator::State
{
    struct Job
    {
        ThumbnailRequest request;
        Completion completion;
    };
    /// A helper kept between requests, with the number it has answered and, while it waits idle, since when (on
    /// the clock's monotonic milliseconds).
    struct Helper
    {
        std::unique_ptr<ThumbnailHelperProcess> process;
        int served = 0;
        qint64 idleSince = 0;
    };

    Options options;
    QString program;
    QThreadPool pool;
    mutable QMutex mutex;
    std::deque<Job> waiting;
    /// Helpers no worker holds at the moment, ready for the next request.
    std::vector<Helper> idle;
    int running = 0;
    /// Helpers being started ahead of requests.
    int warming = 0;
    std::atomic<bool> stopping{false};
    std::atomic<int> started{0};
    std::atomic<int> retired{0};
    std::shared_ptr<Clock> clock;
    /// The clock's timer that looks for helpers idle too long; 0 when none is set.
    std::atomic<quint64> sweepTimer{0};

    /// Keeps `helper` for the next request, unless the generator is going away or enough wait already (it is then
    /// stopped as it goes, after the lock). Called with the mutex held.
    void keepIdleLocked(Helper &helper)
    {
        if (!helper.process || stopping.load() || int(idle.size()) >= options.maxConcurrent)
            return;
        helper.idleSince = clock->monotonicMilliseconds();
        idle.push_back(std::move(helper));
    }

    /// Sets the timer that looks for helpers idle too long, again after each look, on the thread that set the first.
    static void scheduleSweep(const std::shared_ptr<State> &state)
    {
        const Clock::Duration every
            = std::max(std::chrono::duration_cast<Clock::Duration>(state->options.idleLimit / 4), Clock::Duration(1));
        state->sweepTimer.store(state->clock->schedule(every, [weak = std::weak_ptr<State>(state)] {
            const std::shared_ptr<State> alive = weak.lock();
            if (!alive || alive->stopping.load())
                return;
            alive->retireIdleHelpers();
            scheduleSweep(alive);
        }));
    }

    /// Takes the helpers idle for the limit or longer out of the idle ones, under the lock, so that no request can
    /// take them any more (a request finding none starts a fresh helper), and retires them on the pool: closing and
    /// reaping never happen on the calling thread.
    void retireIdleHelpers()
    {
        auto expired = std::make_shared<std::vector<Helper>>();
        {
            QMutexLocker locker(&mutex);
            if (stopping.load())
                return;
            const qint64 now = clock->monotonicMilliseconds();
            const auto kept = std::stable_partition(idle.begin(), idle.end(), [&](const Helper &helper) {
                return now - helper.idleSince < qint64(options.idleLimit.count());
            });
            std::move(kept, idle.end(), std::back_inserter(*expired));
            idle.erase(kept, idle.end());
            if (expired->empty())
                return;
            // The workers may use `this` freely: the generator waits for them before the state goes.
            NamedPools::start(pool, [this, expired] {
                for (Helper &helper : *expired) {
                    const pid_t pid = helper.process->pid();
                    const bool clean = helper.process->retire(kRetireGraceMilliseconds);
                    helper = {};
                    retired.fetch_add(1);
                    qCInfo(lcThumbnails).noquote() << "[HelperThumbnailGenerator] idle helper" << pid
                                                   << (clean ? "exited" : "was killed after its input closed");
                }
            });
        }
    }

    /// Starts workers while helpers may still be added. Called with the mutex held.
    /// The workers may use `this` freely: the generator waits for them before the state goes.
    void startWorkersLocked()
    {
        while (running < options.maxConcurrent && !waiting.empty()) {
            ++running;
            NamedPools::start(pool, [this] { work(); });
        }
    }

    /// The waiting job to run next, highest priority first and oldest among equals; the withdrawn ones met on the
    /// way go to `dropped`, to be answered with nothing. Called with the mutex held.
    std::optional<Job> takeNextLocked(std::vector<Job> &dropped)
    {
        const auto kept = std::stable_partition(waiting.begin(), waiting.end(),
                                                [](const Job &job) { return !job.request.isWithdrawn(); });
        for (auto it = kept; it != waiting.end(); ++it)
            dropped.push_back(std::move(*it));
        waiting.erase(kept, waiting.end());
        if (waiting.empty())
            return std::nullopt;
        // The first of the highest: arrival order among equals.
        auto next = waiting.begin();
        int best = next->request.currentPriority();
        for (auto it = std::next(waiting.begin()); it != waiting.end(); ++it) {
            const int priority = it->request.currentPriority();
            if (priority > best) {
                best = priority;
                next = it;
            }
        }
        Job job = std::move(*next);
        waiting.erase(next);
        return job;
    }

    void answer(Job &job, std::optional<QImage> image)
    {
        try {
            job.completion(std::move(image));
        } catch (...) {
            logCaughtException(lcThumbnails(), "HelperThumbnailGenerator", QStringLiteral("thumbnail completion"));
        }
    }

    void work()
    {
        Helper helper;
        {
            QMutexLocker locker(&mutex);
            if (!idle.empty()) {
                helper = std::move(idle.back());
                idle.pop_back();
            }
        }
        for (;;) {
            std::optional<Job> job;
            std::vector<Job> dropped;
            bool done = false;
            {
                QMutexLocker locker(&mutex);
                if (!stopping.load())
                    job = takeNextLocked(dropped);
                if (!job) {
                    done = true;
                    --running;
                    // Kept for the next burst of requests, unless the generator is going away.
                    keepIdleLocked(helper);
                }
            }
            for (Job &withdrawn : dropped)
                answer(withdrawn, std::nullopt);
            if (done)
                return;
            std::optional<QImage> image;
            if (!job->request.isWithdrawn() && !stopping.load())
                image = run(job->request, helper);
            answer(*job, std::move(image));
        }
    }

    /// A fresh helper, counted; nothing (with `failure` set) when it cannot start.
    std::unique_ptr<ThumbnailHelperProcess> startHelper(QString *failure)
    {
        std::unique_ptr<ThumbnailHelperProcess> process = ThumbnailHelperProcess::start(
            program,
            {QStringLiteral("--thumbnail-server"), QStringLiteral("--allocation-limit"),
             QString::number(options.allocationLimitMiB), QStringLiteral("--kinds"),
             QStringLiteral("image,pdf,text,media")},
            failure);
        if (process)
            started.fetch_add(1);
        return process;
    }

    /// Starts helpers on the pool until `maxConcurrent` run, start or wait idle. Called with the mutex held.
    void prepareLocked()
    {
        while (!stopping.load() && running + warming + int(idle.size()) < options.maxConcurrent) {
            ++warming;
            NamedPools::start(pool, [this] { warm(); });
        }
    }

    /// Starts one helper and keeps it idle for the first request.
    void warm()
    {
        QString failure;
        Helper helper{startHelper(&failure), 0};
        if (!helper.process)
            qCWarning(lcThumbnails).noquote() << "[HelperThumbnailGenerator] cannot start a helper ahead -" << failure;
        QMutexLocker locker(&mutex);
        --warming;
        keepIdleLocked(helper);
        // Otherwise the helper is not wanted: it is stopped as it goes, after the lock.
        locker.unlock();
    }

    /// One request to `helper` (started, or replaced when it has answered its share): its PNG answer decoded, or
    /// nothing. A helper that fails is stopped, so the next request gets a fresh one.
    std::optional<QImage> run(const ThumbnailRequest &request, Helper &helper)
    {
        const int pixels = ThumbnailGenerator::pixelSize(request.size, request.scale);
        // The clock runs from the request, not from the helper's start: a fresh helper's start counts against it.
        const QDeadlineTimer deadline(std::max<qint64>(options.timeLimit.count(), 1));
        if (helper.process && helper.served >= options.requestsPerHelper)
            helper = {};
        QString failure;
        if (!helper.process)
            helper.process = startHelper(&failure);
        QImage picture;
        if (helper.process) {
            ThumbnailHelperProcess::Exchange exchange
                = helper.process->request(pixels, request.path, deadline, options.answerLimitBytes, stopping);
            ++helper.served;
            failure = std::move(exchange.failure);
            picture = std::move(exchange.picture);
            if (!failure.isEmpty())
                helper = {}; // killed and reaped: the next request starts afresh
        }
        if (!failure.isEmpty()) {
            if (!stopping.load())
                qCWarning(lcThumbnails).noquote()
                    << "[HelperThumbnailGenerator] thumbnail failed for" << privateLogPath(request.path) << "-" << failure;
            return std::nullopt;
        }
        // No pixels: a file without a picture.
        if (picture.isNull())
            return std::nullopt;
        return picture;
    }
};

HelperThumbnailGenerator::HelperThumbnailGenerator() : HelperThumbnailGenerator(Options{}) {}

HelperThumbnailGenerator::HelperThumbnailGenerator(Options options) : m_state(std::make_shared<State>())
{
    options.maxConcurrent = std::max(options.maxConcurrent, 1);
    options.allocationLimitMiB = std::clamp(options.allocationLimitMiB, 1, 65536);
    options.requestsPerHelper = std::max(options.requestsPerHelper, 1);
    m_state->clock = options.clock ? options.clock : Clock::system();
    m_state->options = std::move(options);
    m_state->program = m_state->options.helperPath.isEmpty() ? NativeMetaExtractor::helperPath()
                                                             : m_state->options.helperPath;
    // One thread beyond the helpers' for retiring idle ones, so that no request waits behind a retirement.
    m_state->pool.setMaxThreadCount(m_state->options.maxConcurrent + 1);
    // Thumbnails are drawn while a person looks, but the canvas paints without them: its workers, and the helpers
    // they start (a child process inherits its thread's nice value), yield to the GUI thread.
    m_state->pool.setThreadPriority(QThread::LowPriority);
    if (m_state->options.idleLimit.count() > 0)
        State::scheduleSweep(m_state);
}

HelperThumbnailGenerator::~HelperThumbnailGenerator()
{
    std::deque<State::Job> dropped;
    std::vector<State::Helper> idle;
    {
        QMutexLocker locker(&m_state->mutex);
        m_state->stopping.store(true);
        dropped.swap(m_state->waiting);
        idle.swap(m_state->idle);
    }
    if (const quint64 timer = m_state->sweepTimer.exchange(0))
        m_state->clock->cancel(timer);
    for (State::Job &job : dropped) {
        try {
            job.completion(std::nullopt);
        } catch (...) {
            logCaughtException(lcThumbnails(), "HelperThumbnailGenerator", QStringLiteral("thumbnail completion"));
        }
    }
    // Idle helpers are killed here; running ones at their worker's next poll, so this wait is short.
    idle.clear();
    m_state->pool.waitForDone();
}

void HelperThumbnailGenerator::generate(const ThumbnailRequest &request, Completion completion)
{
    Q_ASSERT(completion);
    QMutexLocker locker(&m_state->mutex);
    m_state->waiting.push_back({request, std::move(completion)});
    m_state->startWorkersLocked();
}

void HelperThumbnailGenerator::prepare()
{
    QMutexLocker locker(&m_state->mutex);
    m_state->prepareLocked();
}

int HelperThumbnailGenerator::helperCountFor(unsigned cores)
{
    if (cores == 0)
        return 2;
    return int(std::clamp(cores / 2, 2u, 6u));
}

int HelperThumbnailGenerator::waitingCount() const
{
    QMutexLocker locker(&m_state->mutex);
    return int(m_state->waiting.size());
}

int HelperThumbnailGenerator::idleCount() const
{
    QMutexLocker locker(&m_state->mutex);
    return int(m_state->idle.size());
}

int HelperThumbnailGenerator::helpersStarted() const
{
    return m_state->started.load();
}

int HelperThumbnailGenerator::helpersRetired() const
{
    return m_state->retired.load();
}

} // namespace zelvo
