#pragma once

#include "kit/crash_reports/app_identity.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace zelvo {

class Clock;

/// Turns crash diagnostics into small JSON envelope files in "CrashReports/pending" inside the data folder, sends
/// each to the crash-report address, deletes a file once the address has taken it, and sends what is left at the
/// next start. Strictly opt-in: the sharing test is asked before a payload is handled, before each upload and at
/// the start of the sweep; while it answers no nothing is written or sent, and pending files are deleted.
///
/// All work runs in order on the channel's own thread; the public calls only hand work to it and return, and
/// completions are called on that thread. An envelope carries the application's identity, the processor
/// architecture, the system version and the crash part of the payload: no file name, path, key or content.
class CrashReportChannel final
{
public:
    static constexpr int defaultMaxPendingCount = 20;
    static constexpr qint64 defaultMaxEnvelopeBytes = 1048576;

    struct Outcome
    {
        enum class Kind {
            /// Written to `file`; `uploaded` only when the address answered 2xx (and the file was then deleted).
            Persisted,
            DiscardedSharingDisabled,
            /// The payload holds no crash diagnostics.
            DiscardedNotCrash,
            /// The envelope is larger than the cap; nothing was written.
            DiscardedTooLarge,
            /// The envelope could not be serialised, or the folder or file could not be written.
            FailedToPersist,
        };
        Kind kind = Kind::FailedToPersist;
        QString file;
        bool uploaded = false;

        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    struct Options
    {
        /// The data folder; the pending folder lies inside it.
        QString directory;
        /// Called on the channel's thread.
        std::function<bool()> isSharingEnabled;
        AppIdentity identity;
        QUrl endpoint;
        int maxPendingCount = defaultMaxPendingCount;
        qint64 maxEnvelopeBytes = defaultMaxEnvelopeBytes;
        /// The system clock unless one is given; read on the channel's thread.
        std::shared_ptr<Clock> clock;
        /// What the envelope says of the machine; the running one's unless given.
        QString arch;
        QString osVersion;
    };

    /// Touches no file and asks nothing.
    explicit CrashReportChannel(Options options);
    /// Stops the channel's thread; uploads still running are abandoned, their files left for the next sweep.
    ~CrashReportChannel();
    CrashReportChannel(const CrashReportChannel &) = delete;
    CrashReportChannel &operator=(const CrashReportChannel &) = delete;

    /// The address reports go to; empty when none is configured (then no channel is made).
    static QUrl resolveEndpoint();

    /// Hands one diagnostic payload (JSON) to the channel; `completion` is called once with what became of it.
    void receive(const QByteArray &payload, std::function<void(Outcome)> completion = {});
    /// Sends the envelopes earlier runs left behind, or deletes them while sharing is off; `completion` is called once
    /// every upload it started has been answered.
    void startupSweep(std::function<void()> completion = {});

    QString pendingDirectory() const;

private:
    class Worker;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zelvo
