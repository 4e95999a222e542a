#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

class CrashReportChannel;

/// What the crash handlers left in "CrashReports/spool", turned into diagnostic payloads for the crash-report
/// channel at the next start.
namespace CrashSpool {

/// One return address: the module's file name (no folder), the offset into it and its GNU build id (lower-case
/// hexadecimal, empty when the file has none or is gone).
struct Frame
{
    QString module;
    quint64 offset = 0;
    QString buildId;

    friend bool operator==(const Frame &, const Frame &) = default;
};

struct Crash
{
    int signal = 0;
    int code = 0;
    /// Ended by `std::terminate` rather than by a signal of its own.
    bool terminate = false;
    QDateTime capturedAt;
    QList<Frame> frames;
};

/// The crash recorded in a spool file; none for an empty file (a run that did not crash) or anything else.
std::optional<Crash> readRecord(const QString &file);

/// The diagnostic payload of a crash, in the shape the channel reduces: {"crashDiagnostics":[…],
/// "timeStampBegin","timeStampEnd"}. "os.version"-style text is the kernel release's three numbers.
QByteArray payloadFor(const Crash &crash, const QString &osVersion);

/// "SIGSEGV", …; "SIG<n>" for another number.
QString signalName(int signal);

/// The GNU build id of an ELF file, lower-case hexadecimal; empty when it has none or cannot be read.
QString buildIdOf(const QString &path);

/// Hands the crash of every spool file left by an earlier run to `channel` and deletes the file once the channel
/// has handled it; files that hold no crash are deleted unsent. The spool file of this process, and the still empty
/// one of another running instance, are left alone. `completion` is called (on the channel's thread, or at once when
/// there was nothing to hand over) with the number of crashes handed over. Reads files: not for the GUI thread.
void deliverPending(const QString &dataDirectory, CrashReportChannel &channel,
                    std::function<void(int delivered)> completion = {});

} // namespace CrashSpool

} // namespace zelvo
