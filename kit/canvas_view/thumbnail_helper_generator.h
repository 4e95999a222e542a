#pragma once

#include "kit/canvas_view/thumbnail_generator.h"

#include <QString>
#include <QThread>

#include <chrono>
#include <memory>

namespace zelvo {

class Clock;

/// Makes thumbnails in metadata helper processes ("zelvo-metadata-helper --thumbnail-server"), so that a file that
/// crashes or hangs a decoder costs only the helper: each helper gets an argument vector (no shell) and an
/// allocation limit, each request a time limit, and at most `maxConcurrent` helpers work at once. A helper answers
/// many requests over its standard input and output, one at a time, and is kept between bursts of requests; after a
/// crash, a time-out or a malformed answer it is killed and the next request starts a fresh one, as it does after
/// `requestsPerHelper` requests. Waiting requests are taken highest priority first (as it stands when a helper
/// becomes free), in arrival order among equals; a request withdrawn while it waits is answered with nothing and
/// never reaches a helper. `prepare` starts the helpers ahead of the first request. A helper left idle for
/// `idleLimit` is asked to exit (its input closed; killed if it lingers) off the calling thread, and the next
/// request starts a fresh one: each holds tens of megabytes for nothing otherwise. Images, PDF first pages, video
/// frames, audio cover art and the first lines of text files have pictures; every other file gets nothing, and the
/// canvas shows the type's placeholder.
class HelperThumbnailGenerator final : public ThumbnailGenerator
{
public:
    /// How long a helper may wait for a request before it exits.
    static constexpr std::chrono::milliseconds kHelperIdleLimit{60000};

    struct Options
    {
        /// The helper executable; empty uses `NativeMetaExtractor::helperPath()`.
        QString helperPath;
        std::chrono::milliseconds timeLimit{10000};
        /// The most memory, in mebibytes, one decoded picture may take inside the helper.
        int allocationLimitMiB = 256;
        /// How many helpers may run at once; below 1 counts as 1. By default, as many as the processor threads this
        /// process may run on call for (a process held to a few cores by its affinity counts only those).
        int maxConcurrent = helperCountFor(unsigned(QThread::idealThreadCount()));
        /// The most bytes of answer read from one helper; a longer answer counts as a failure.
        qint64 answerLimitBytes = 64 * 1024 * 1024;
        /// How many requests one helper answers before a fresh one takes over (whatever a decoder leaked goes with
        /// it); below 1 counts as 1.
        int requestsPerHelper = 1000;
        /// How long a helper may wait idle before it exits; zero or below keeps idle helpers for the generator's
        /// life. Idle helpers are looked at every quarter of it, so one goes between 1 and 1.25 times this after
        /// its last answer.
        std::chrono::milliseconds idleLimit = kHelperIdleLimit;
        /// Times idle helpers; none: the system clock. Its timers run on the thread that makes the generator, which
        /// needs an event loop for idle helpers to be retired.
        std::shared_ptr<Clock> clock;
    };

    HelperThumbnailGenerator();
    explicit HelperThumbnailGenerator(Options options);
    /// Answers the waiting requests with nothing, stops the running helpers and waits for their threads.
    ~HelperThumbnailGenerator() override;

    HelperThumbnailGenerator(const HelperThumbnailGenerator &) = delete;
    HelperThumbnailGenerator &operator=(const HelperThumbnailGenerator &) = delete;

    void generate(const ThumbnailRequest &request, Completion completion) override;
    /// Starts helpers, off the calling thread, until `maxConcurrent` run or wait idle.
    void prepare() override;

    /// The helpers to run at once on a machine with `cores` processor threads: half of them, at least 2 and at
    /// most 6 (each helper may hold a large picture; the GUI thread keeps its share). 0 (unknown) counts as 2.
    static int helperCountFor(unsigned cores);

    /// The requests not yet started.
    int waitingCount() const;
    /// The helpers waiting idle for the next request.
    int idleCount() const;
    /// How many helper processes were started so far.
    int helpersStarted() const;
    /// How many helpers were retired after waiting idle, and have exited, so far.
    int helpersRetired() const;

private:
    struct State;
    /// Shared with the clock's timer, which holds it weakly.
    std::shared_ptr<State> m_state;
};

} // namespace zelvo
