#include "kit/base/file_writeback.h"
#include "kit/base/named_pools.h"

#include <QThreadPool>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

/// The stretch at the file's end that is left to be written by the sync.
constexpr off_t kLeftAlone = 256 * 1024;
constexpr std::chrono::milliseconds kPeriod{3};

} // namespace

struct FileWriteback::State
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    /// Whether the pool's thread uses the file: a task that starts once the writeback is stopped never does.
    bool running = false;

    /// On the pool's thread, before it touches the file: false once stopped.
    bool begin()
    {
        const std::lock_guard lock(mutex);
        running = !stopped;
        return running;
    }
    void end()
    {
        const std::lock_guard lock(mutex);
        running = false;
        wake.notify_all();
    }
};

namespace {

/// The loop on the pool's thread, once `begin` let it touch the file: writes back through `fd` until stopped, then
/// closes it when `owned`.
void writeBackUntilStopped(const std::shared_ptr<FileWriteback::State> &state, int fd, bool owned)
{
    std::unique_lock lock(state->mutex);
    while (!state->stopped) {
        lock.unlock();
        struct stat info {};
        if (::fstat(fd, &info) == 0 && info.st_size > kLeftAlone)
            ::sync_file_range(fd, 0, (info.st_size - kLeftAlone) & ~off_t(4095), SYNC_FILE_RANGE_WRITE);
        lock.lock();
        state->wake.wait_for(lock, kPeriod, [&] { return state->stopped; });
    }
    lock.unlock();
    if (owned)
        ::close(fd);
    state->end();
}

} // namespace

std::unique_ptr<FileWriteback> FileWriteback::ofPath(QThreadPool &pool, const std::string &path)
{
    auto state = std::make_shared<State>();
    NamedPools::start(pool, [state, path] {
        if (!state->begin())
            return;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state->end();
            return;
        }
        writeBackUntilStopped(state, fd, true);
    });
    return std::unique_ptr<FileWriteback>(new FileWriteback(std::move(state)));
}

std::unique_ptr<FileWriteback> FileWriteback::ofDescriptor(QThreadPool &pool, int fd)
{
    Q_ASSERT(fd >= 0);
    auto state = std::make_shared<State>();
    NamedPools::start(pool, [state, fd] {
        if (state->begin())
            writeBackUntilStopped(state, fd, false);
    });
    return std::unique_ptr<FileWriteback>(new FileWriteback(std::move(state)));
}

FileWriteback::FileWriteback(std::shared_ptr<State> state) : m_state(std::move(state)) {}

FileWriteback::~FileWriteback()
{
    std::unique_lock lock(m_state->mutex);
    m_state->stopped = true;
    m_state->wake.notify_all();
    m_state->wake.wait(lock, [&] { return !m_state->running; });
}

} // namespace zelvo
