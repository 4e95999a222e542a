/*
 * Saves a record of a crash while the process is dying. install() opens the spool file, sets up
 * the alternate stack and registers the handlers. Both the signal handler and the terminate
 * handler then go through crashCaptureWrite, which fills one static record, collects the return
 * addresses, matches them against /proc/self/maps and writes the bytes to the open descriptor. The
 * handlers reach all of this through globals, so install() must have the descriptor ready before
 * it registers them.
 */
#include "kit/crash_reports/crash_capture.h"

#include "kit/base/log.h"
#include "kit/crash_reports/crash_record.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace zelvo {

namespace {

constexpr int crashCaptureSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t crashCaptureAltStackBytes = 256 * 1024;
// A longer map is cut at this size; a frame whose mapping lies beyond the cut keeps an empty path
// and offset 0.
constexpr std::size_t crashCaptureMapsBytes = 1024 * 1024;

// Everything the handlers touch lives here, made before any crash: no allocation happens in a handler.
int g_crashCaptureFd = -1;
std::atomic<bool> g_crashCaptureInstalled = false;
std::atomic<bool> g_crashCaptureWritten = false;
CrashRecord g_crashCaptureRecord;
char g_crashCaptureMaps[crashCaptureMapsBytes];
alignas(16) char g_crashCaptureAltStack[crashCaptureAltStackBytes];

// Parses a hexadecimal number at `p`, leaving `p` after it.
std::uint64_t crashCaptureHex(const char *&p, const char *end)
{
    std::uint64_t value = 0;
    for (; p < end; ++p) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            break;
        // Each digit moves the value up by four bits: "7f" gives 7, then 7 * 16 + 15 = 127.
        value = value * 16 + std::uint64_t(digit);
    }
    return value;
}

// Reads /proc/self/maps whole into the static buffer with plain system calls; answers the length.
std::size_t crashCaptureReadMaps()
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t length = 0;
    // One read may return only part of the map, so the loop goes on until end of file, an error or
    // a full buffer.
    while (length < crashCaptureMapsBytes) {
        const ssize_t got = ::read(fd, g_crashCaptureMaps + length, crashCaptureMapsBytes - length);
        if (got <= 0)
            break;
        length += std::size_t(got);
    }
    ::close(fd);
    return length;
}

// Fills the module path and offset of each frame from the mappings: the offset counts from the first mapping of the
// same file, so that it means the same in any run of that file.
void crashCaptureResolveFrames(std::size_t mapsLength)
{
    const char *p = g_crashCaptureMaps;
    const char *const end = g_crashCaptureMaps + mapsLength;
    const char *basePath = nullptr;
    std::size_t basePathLength = 0;
    std::uint64_t base = 0;
    while (p < end) {
        const char *lineEnd = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        if (!lineEnd)
            lineEnd = end;
        const char *q = p;
        const std::uint64_t start = crashCaptureHex(q, lineEnd);
        ++q; // '-'
        const std::uint64_t stop = crashCaptureHex(q, lineEnd);
        // Permissions, then the file offset.
        while (q < lineEnd && *q == ' ')
            ++q;
        while (q < lineEnd && *q != ' ')
            ++q;
        while (q < lineEnd && *q == ' ')
            ++q;
        const std::uint64_t fileOffset = crashCaptureHex(q, lineEnd);
        // Device and inode, then the path (possibly none).
        for (int field = 0; field < 2; ++field) {
            while (q < lineEnd && *q == ' ')
                ++q;
            while (q < lineEnd && *q != ' ')
                ++q;
        }
        while (q < lineEnd && *q == ' ')
            ++q;
        const char *path = q;
        const std::size_t pathLength = std::size_t(lineEnd - q);
        const bool samePath =
            basePath && pathLength == basePathLength && std::memcmp(path, basePath, pathLength) == 0;
        // A new path, or file offset 0, starts a new base. A file mapped at 0x7f0000000000 with
        // offset 0 and again at 0x7f0000028000 with offset 0x28000 keeps the first base, so
        // address 0x7f0000028123 gets offset 0x28123. If the first line seen for a file has a
        // nonzero offset, subtracting it gives the place where the file's start would be: 0x5000 -
        // 0x1000 = 0x4000.
        if (!samePath || fileOffset == 0) {
            basePath = path;
            basePathLength = pathLength;
            base = start - fileOffset;
            if (fileOffset == 0)
                base = start;
        }
        // A mapping covers start up to, but not including, stop. Anonymous memory and names such
        // as [stack] have no path beginning with '/', so they leave the frame unresolved.
        for (std::uint32_t index = 0; index < g_crashCaptureRecord.frameCount; ++index) {
            CrashRecord::Frame &frame = g_crashCaptureRecord.frames[index];
            if (frame.address < start || frame.address >= stop || pathLength == 0 || path[0] != '/')
                continue;
            frame.offset = frame.address - base;
            // Paths of 256 bytes or more are cut to 255, which leaves room for the terminating
            // NUL.
            const std::size_t copied = std::min(pathLength, std::size_t(CrashRecord::maxPathBytes - 1));
            std::memcpy(frame.path, path, copied);
            frame.path[copied] = '\0';
        }
        p = lineEnd + 1;
    }
}

void crashCaptureWrite(CrashRecord::Kind kind, int signal, int code)
{
    // The flag is set by the first caller and never cleared, so a process writes at most one
    // record. This also keeps the terminate record: the SIGABRT that follows it comes back here
    // and returns at once.
    if (g_crashCaptureWritten.exchange(true) || g_crashCaptureFd < 0)
        return;
    CrashRecord &record = g_crashCaptureRecord;
    std::memcpy(record.magic, CrashRecord::magicText, sizeof record.magic);
    record.kind = kind;
    record.signal = signal;
    record.code = code;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    record.seconds = now.tv_sec;
    record.nanoseconds = now.tv_nsec;
    void *addresses[CrashRecord::maxFrames];
    const int count = ::backtrace(addresses, CrashRecord::maxFrames);
    record.frameCount = std::uint32_t(count < 0 ? 0 : count);
    // Offset and path are cleared first because the resolving step fills in only the frames for
    // which it finds a module.
    for (std::uint32_t index = 0; index < record.frameCount; ++index) {
        record.frames[index].address = reinterpret_cast<std::uintptr_t>(addresses[index]);
        record.frames[index].offset = 0;
        record.frames[index].path[0] = '\0';
    }
    crashCaptureResolveFrames(crashCaptureReadMaps());
    const char *bytes = reinterpret_cast<const char *>(&record);
    std::size_t written = 0;
    // A write may take only part of the record, so each round continues at the offset reached so
    // far. An error ends the loop and leaves the file shorter than a full record.
    while (written < sizeof record) {
        const ssize_t n = ::pwrite(g_crashCaptureFd, bytes + written, sizeof record - written, off_t(written));
        if (n <= 0)
            break;
        written += std::size_t(n);
    }
    ::fsync(g_crashCaptureFd);
}

void crashCaptureSignalHandler(int signal, siginfo_t *info, void *)
{
    crashCaptureWrite(CrashRecord::KindSignal, signal, info ? info->si_code : 0);
    // The default action ends the process as the signal would have, core dump and exit status included.
    struct sigaction fallback{};
    // The signal is blocked while its own handler runs, so the raise below stays pending and takes
    // effect with the default action once the handler returns. Without the reset, it would enter
    // this handler again.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    ::raise(signal);
}

[[noreturn]] void crashCaptureTerminateHandler()
{
    // The record is written before abort() so that it says KindTerminate; the signal handler alone
    // would have recorded a plain SIGABRT.
    crashCaptureWrite(CrashRecord::KindTerminate, SIGABRT, 0);
    std::abort();
}

} // namespace

namespace CrashCapture {

QString spoolDirectory(const QString &dataDirectory)
{
    return QDir(dataDirectory).filePath(QStringLiteral("CrashReports/spool"));
}

bool isInstalled()
{
    return g_crashCaptureInstalled.load();
}

bool install(const QString &dataDirectory)
{
    Q_ASSERT(!dataDirectory.isEmpty());
    // The static initialiser runs once, even with concurrent callers. Its result is kept, failure
    // included, so a later call with another folder neither retries nor moves the spool file.
    static const bool installed = [&dataDirectory] {
        const QString folder = spoolDirectory(dataDirectory);
        if (!QDir().mkpath(folder))
            return false;
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Process ids are reused, so the start time in milliseconds is added to keep an earlier
        // run's record from being truncated by the open below.
        const QString name = QStringLiteral("%1-%2.record")
                                 .arg(::getpid())
                                 .arg(QDateTime::currentMSecsSinceEpoch());
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        g_crashCaptureFd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (g_crashCaptureFd < 0) {
            qCWarning(lcCrashReport) << "crash capture not installed: the spool file cannot be made";
            return false;
        }
        // The first call loads the unwinder, which must not happen inside a handler.
        void *warm[4];
        ::backtrace(warm, 4);

        // A stack overflow leaves no room for a handler on the normal stack. This stack serves the
        // thread that calls install(), as sigaltstack works per thread, and SA_ONSTACK below makes
        // the handler use it.
        stack_t stack{};
        stack.ss_sp = g_crashCaptureAltStack;
        stack.ss_size = sizeof g_crashCaptureAltStack;
        ::sigaltstack(&stack, nullptr);
        struct sigaction action{};
        action.sa_sigaction = crashCaptureSignalHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (const int signal : crashCaptureSignals)
            ::sigaction(signal, &action, nullptr);
        std::set_terminate(crashCaptureTerminateHandler);
        g_crashCaptureInstalled = true;
        return true;
    }();
    return installed;
}

} // namespace CrashCapture

} // namespace zelvo
