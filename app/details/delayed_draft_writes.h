#pragma once

#include "kit/base/clock.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo {

/// What one pending write stores: a text (none clears the field) or a list of tags.
struct DraftValue
{
    std::optional<QString> text;
    QStringList tags;
};

/// The bookkeeping of the detail drafts' writes, one entry per field of an item (a kind and an item id): a write goes
/// out after a pause or at once, one write of an entry runs at a time (a newer edit waits for it, so an older text
/// never lands after a newer one), a refused or failed write stays pending until the next start, and whatever still
/// waits when the writes go away is written then, its answer heard by nobody. GUI thread only.
class DelayedDraftWrites final
{
public:
    /// A field of an item: the owner's kind of field and the item's id.
    using Key = std::pair<int, QString>;
    struct Hooks
    {
        /// Stores one entry; the task answers whether the store took it.
        std::function<QCoro::Task<bool>(const Key &key, const DraftValue &value)> write;
        /// The latest write of the entry was refused or failed (already logged); it stays pending.
        std::function<void(const Key &key)> failed;
        /// The entry as the log names it ("note of …").
        std::function<QString(const Key &key)> describe;
    };

    DelayedDraftWrites(Hooks hooks, std::shared_ptr<Clock> clock, Clock::Duration delay);
    /// Writes what is still pending; those writes finish after this is gone.
    ~DelayedDraftWrites();
    DelayedDraftWrites(const DelayedDraftWrites &) = delete;
    DelayedDraftWrites &operator=(const DelayedDraftWrites &) = delete;

    /// Holds the value as the entry's pending write: started after the pause, or now unless `delayed`.
    void schedule(const Key &key, DraftValue value, bool delayed);
    /// Forgets the entry's pending write (a running one still ends, unheard).
    void drop(const Key &key);
    /// Writes every pending entry at once, failed ones included.
    void flushAll();

    /// Whether a write of the entry waits, runs, or failed and waits for its retry.
    bool isPending(const Key &key) const;
    bool hasFailed(const Key &key) const;
    /// Whether a write of the entry is with the store now.
    bool isWriting(const Key &key) const;
    /// The value the entry's pending write holds; null when none.
    const DraftValue *pendingValue(const Key &key) const;

private:
    struct Pending
    {
        DraftValue value;
        Clock::TimerId timer = 0;
        /// The edit this entry holds, and the one whose write was started last.
        quint64 serial = 0;
        quint64 startedSerial = 0;
        bool inFlight = false;
        /// A newer edit waits for the running write to end.
        bool wantsStart = false;
        bool failed = false;
    };
    /// Shared with the timers and the running writes, which hold it weakly: once this object is gone their answers
    /// are dropped.
    struct State
    {
        Hooks hooks;
        std::shared_ptr<Clock> clock;
        Clock::Duration delay;
        quint64 serial = 0;
        std::map<Key, Pending> pending;
    };

    static void start(const std::shared_ptr<State> &state, const Key &key);
    static void finished(const std::shared_ptr<State> &state, const Key &key, quint64 serial, bool stored);
    static QCoro::Task<void> awaitWrite(std::weak_ptr<State> state, QCoro::Task<bool> write, Key key,
                                        quint64 serial, QString described);

    std::shared_ptr<State> m_state;
};

} // namespace zelvo
