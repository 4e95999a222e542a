/*
 * Holds the newest value per key and passes it to the write hook, at most once per pause for
 * delayed edits. An edit travels from schedule() to start(), then through the awaitWrite()
 * coroutine to finished(), which erases the entry, marks it failed or starts a newer edit. Serial
 * numbers link an answer to the edit it belongs to. A write may finish before start() returns and
 * erase its entry, so code that calls start() must not keep using references or iterators into the
 * map.
 */
#include "app/details/delayed_draft_writes.h"

#include <QLoggingCategory>

#include <vector>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcDelayedDraftWrites, "ai.zelvo.app.details")

} // namespace

DelayedDraftWrites::DelayedDraftWrites(Hooks hooks, std::shared_ptr<Clock> clock, Clock::Duration delay)
    : m_state(std::make_shared<State>(State{std::move(hooks), std::move(clock), delay}))
{
    // `failed` is the one optional hook; finished() checks it before the call.
    Q_ASSERT(m_state->hooks.write && m_state->hooks.describe && m_state->clock);
}

DelayedDraftWrites::~DelayedDraftWrites()
{
    // What waits goes out now; nobody hears the answers, and a failure is logged.
    for (auto &[key, pending] : m_state->pending) {
        if (pending.timer)
            m_state->clock->cancel(pending.timer);
        // Skips an entry whose current value is already with a running write: started 5 and serial
        // 5 is skipped, started 5 and serial 6 is written. Failed entries are no longer in flight,
        // so they get another try. The empty state pointer makes awaitWrite() log a refusal
        // instead of calling finished().
        if (!pending.inFlight || pending.startedSerial != pending.serial)
            awaitWrite({}, m_state->hooks.write(key, pending.value), key, pending.serial,
                       m_state->hooks.describe(key));
    }
}

void DelayedDraftWrites::schedule(const Key &key, DraftValue value, bool delayed)
{
    Pending &pending = m_state->pending[key];
    // Cancelling first makes the pause count from the last edit: with a delay of 450, edits at 0,
    // 200 and 400 lead to one start at 850.
    if (pending.timer)
        m_state->clock->cancel(pending.timer);
    pending.timer = 0;
    // The counter is shared by all keys and never reused. An entry dropped and created again thus
    // gets a new serial, and the answer of its earlier write can't pass for the new one's.
    pending.serial = ++m_state->serial;
    pending.failed = false;
    pending.value = std::move(value);
    if (!delayed) {
        start(m_state, key);
        return;
    }
    pending.timer = m_state->clock->schedule(m_state->delay, [weak = std::weak_ptr<State>(m_state), key] {
        if (const std::shared_ptr<State> state = weak.lock())
            start(state, key);
    });
}

void DelayedDraftWrites::drop(const Key &key)
{
    const auto found = m_state->pending.find(key);
    if (found == m_state->pending.end())
        return;
    if (found->second.timer)
        m_state->clock->cancel(found->second.timer);
    m_state->pending.erase(found);
}

void DelayedDraftWrites::flushAll()
{
    // Keys are collected first because start() can erase entries, which would break a loop over
    // the map itself.
    std::vector<Key> keys;
    for (const auto &[key, pending] : m_state->pending) {
        if (!pending.inFlight || pending.startedSerial != pending.serial)
            keys.push_back(key);
    }
    for (const Key &key : keys)
        start(m_state, key);
}

bool DelayedDraftWrites::isPending(const Key &key) const
{
    return m_state->pending.count(key) > 0;
}

bool DelayedDraftWrites::hasFailed(const Key &key) const
{
    const auto found = m_state->pending.find(key);
    return found != m_state->pending.end() && found->second.failed;
}

bool DelayedDraftWrites::isWriting(const Key &key) const
{
    const auto found = m_state->pending.find(key);
    return found != m_state->pending.end() && found->second.inFlight;
}

// The pointer leads into the map, so it is good only until the entry is erased, by drop() or by a
// successful write.
const DraftValue *DelayedDraftWrites::pendingValue(const Key &key) const
{
    const auto found = m_state->pending.find(key);
    return found == m_state->pending.end() ? nullptr : &found->second.value;
}

void DelayedDraftWrites::start(const std::shared_ptr<State> &state, const Key &key)
{
    const auto found = state->pending.find(key);
    if (found == state->pending.end())
        return;
    Pending &pending = found->second;
    if (pending.timer)
        state->clock->cancel(pending.timer);
    pending.timer = 0;
    // finished() sees the flag and starts the entry again when the running write ends.
    if (pending.inFlight) {
        pending.wantsStart = true;
        return;
    }
    pending.inFlight = true;
    pending.wantsStart = false;
    pending.startedSerial = pending.serial;
    // The value is read at the start of the write: an edit made while a delayed write waited writes the latest.
    QCoro::Task<bool> write = state->hooks.write(key, pending.value);
    awaitWrite(state, std::move(write), key, pending.serial, state->hooks.describe(key));
}

// The parameters are taken by value because the coroutine outlives the call that started it.
// `described` is built beforehand, since the hooks may be gone when the answer arrives.
QCoro::Task<void> DelayedDraftWrites::awaitWrite(std::weak_ptr<State> state, QCoro::Task<bool> write, Key key,
                                                 quint64 serial, QString described)
{
    bool stored = false;
    try {
        stored = co_await write;
    } catch (const std::exception &error) {
        qCWarning(lcDelayedDraftWrites) << "writing the" << described << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcDelayedDraftWrites) << "writing the" << described << "failed";
    }
    if (const std::shared_ptr<State> live = state.lock())
        finished(live, key, serial, stored);
    else if (!stored)
        qCWarning(lcDelayedDraftWrites) << "the" << described << "was not stored after its view closed";
}

void DelayedDraftWrites::finished(const std::shared_ptr<State> &state, const Key &key, quint64 serial, bool stored)
{
    const auto found = state->pending.find(key);
    if (found == state->pending.end())
        return;
    Pending &pending = found->second;
    pending.inFlight = false;
    // If write 7 is running and an edit makes the serial 8, the answer to 7 settles nothing,
    // whether stored or refused: the entry still holds 8.
    if (pending.serial != serial) {
        // A newer edit replaced this write; it goes out now if it waited for this one, else after its pause.
        if (pending.wantsStart)
            start(state, key);
        return;
    }
    if (stored) {
        state->pending.erase(found);
        return;
    }
    qCWarning(lcDelayedDraftWrites) << "the" << state->hooks.describe(key) << "was not stored; it stays pending";
    // Set before the hook runs, so a listener that asks hasFailed() gets true.
    pending.failed = true;
    if (state->hooks.failed)
        state->hooks.failed(key);
}

} // namespace zelvo
