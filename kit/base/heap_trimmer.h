#pragma once

#include "kit/base/clock.h"

#include <functional>
#include <memory>

namespace zelvo {

/// Gives the heap's freed memory back to the system a while after large frees, on a worker. The C library keeps the
/// blocks a program frees for its next allocations, inside each of its arenas (one per thread that allocated), so a
/// process that opened a large space and left it keeps most of that memory resident, and it creeps up with each
/// opening as the arenas fragment. The trim gives back the free blocks inside every arena, but not the free space at
/// the top of an arena other than the main one: a worker's arena gives that back only when a free leaves more than
/// the C library's trim threshold there, which grows with every large block freed (to tens of megabytes once a
/// window-sized image went), so work on a worker should leave its temporaries below blocks that stay rather than
/// at the top. Fixing the thresholds low for the process gave those tops back but slowed the watcher's batches on
/// the GUI thread (blocks faulted in anew), so they are left to the C library. Requests made within `delay` of each
/// other come to one trim, made `delay` after the last: the frees of a space left (its view's layers released in
/// slices, its coordinator let go) are done by then. The trim holds each arena's lock while it hands that arena's
/// pages back, so threads allocating meanwhile may wait a few milliseconds; it runs at normal priority so that it
/// never holds a lock while starved. Requests and the clock's timers belong to the thread that made the trimmer (the
/// GUI thread in the application).
class HeapTrimmer final
{
public:
    using Trim = std::function<void()>;
    static constexpr Clock::Duration kDefaultDelay{5000};

    /// `clock` none: the system clock. `trim` none: the C library's trim of every arena.
    explicit HeapTrimmer(std::shared_ptr<Clock> clock = nullptr, Clock::Duration delay = kDefaultDelay, Trim trim = {});
    /// A trim still waiting for its delay is dropped; one under way finishes on its worker.
    ~HeapTrimmer();

    HeapTrimmer(const HeapTrimmer &) = delete;
    HeapTrimmer &operator=(const HeapTrimmer &) = delete;

    /// Asks for a trim `delay` from now, in place of one asked for earlier and still waiting.
    void requestSoon();
    /// Whether a trim waits for its delay.
    bool isPending() const { return m_timer != 0; }

    /// Hands the freed memory of every arena back to the system now; blocks for tens of milliseconds on a large
    /// heap: call it off the GUI thread.
    static void trimNow();

private:
    std::shared_ptr<Clock> m_clock;
    Clock::Duration m_delay;
    Trim m_trim;
    Clock::TimerId m_timer = 0;
    /// Shared with the timer's callback, which may outlive no trimmer.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zelvo
