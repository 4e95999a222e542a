#include "app/details/group_details_drafts.h"

#include <QLoggingCategory>

#include <vector>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcGroupDrafts, "ai.zelvo.app.details")

const char *groupDraftKindName(GroupDetailsDrafts::Kind kind)
{
    return kind == GroupDetailsDrafts::Kind::Note ? "note" : "summary";
}

std::optional<QString> groupDraftValue(const QString &text)
{
    // No trimming: a note of spaces is stored as typed; only an empty editor clears the field.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

GroupDetailsDrafts::GroupDetailsDrafts(Write write, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_write(std::move(write)), m_clock(std::move(clock))
{
    Q_ASSERT(m_write && m_clock);
}

GroupDetailsDrafts::~GroupDetailsDrafts()
{
    // What waits goes out now; nobody hears the answers, and a failure is logged.
    for (auto &[key, pending] : m_pending) {
        if (pending.timer)
            m_clock->cancel(pending.timer);
        if (!pending.inFlight || pending.startedSerial != pending.serial)
            awaitWrite(QPointer<GroupDetailsDrafts>(), m_write(key.first, key.second, pending.value), key,
                       pending.serial);
    }
}

bool GroupDetailsDrafts::isPending(Kind kind, const QString &groupId) const
{
    return m_pending.count({kind, groupId}) > 0;
}

bool GroupDetailsDrafts::hasFailed(Kind kind, const QString &groupId) const
{
    const auto found = m_pending.find({kind, groupId});
    return found != m_pending.end() && found->second.failed;
}

void GroupDetailsDrafts::switchTo(const QString &groupId, const std::optional<Stored> &stored)
{
    if (groupId == m_groupId && !m_groupId.isEmpty())
        return;
    flushAll();
    m_groupId = groupId;
    m_loading = true;
    // A write of this group that has not been stored yet wins over the stored text: it is what the user typed.
    const auto draftOf = [&](Kind kind, const std::optional<QString> &storedValue) {
        const auto found = m_pending.find({kind, groupId});
        if (found != m_pending.end())
            return found->second.value.value_or(QString());
        return storedValue.value_or(QString());
    };
    m_note = draftOf(Kind::Note, stored ? stored->note : std::nullopt);
    m_summary = draftOf(Kind::Summary, stored ? stored->summary : std::nullopt);
    // Editors take the drafts while loading, so the text they echo back is not an edit.
    Q_EMIT draftsReplaced();
    m_loading = false;
}

void GroupDetailsDrafts::editNote(const QString &text, const std::optional<Stored> &stored)
{
    if (m_loading || m_groupId.isEmpty() || text == m_note)
        return;
    m_note = text;
    edit(Kind::Note, text, stored ? stored->note : std::nullopt, stored.has_value());
}

void GroupDetailsDrafts::editSummary(const QString &text, const std::optional<Stored> &stored)
{
    if (m_loading || m_groupId.isEmpty() || text == m_summary)
        return;
    m_summary = text;
    edit(Kind::Summary, text, stored ? stored->summary : std::nullopt, stored.has_value());
}

void GroupDetailsDrafts::edit(Kind kind, const QString &text, const std::optional<QString> &storedValue,
                              bool groupExists)
{
    const Key key{kind, m_groupId};
    const std::optional<QString> value = groupDraftValue(text);
    const auto found = m_pending.find(key);
    // While a write runs the store is about to change, so the stored value says nothing about what to write.
    const bool writing = found != m_pending.end() && found->second.inFlight;
    if (!writing && ((!groupExists && !value) || (groupExists && value == storedValue))) {
        drop(key);
        return;
    }
    Pending &pending = m_pending[key];
    if (pending.timer)
        m_clock->cancel(pending.timer);
    pending.serial = ++m_serial;
    pending.failed = false;
    pending.value = value;
    const QPointer<GroupDetailsDrafts> self(this);
    pending.timer = m_clock->schedule(writeDelay, [self, key] {
        if (self)
            self->start(key);
    });
}

void GroupDetailsDrafts::followStoredSummary(const std::optional<QString> &summary, bool editorFocused)
{
    if (editorFocused || isPending(Kind::Summary, m_groupId))
        return;
    replaceSummary(summary.value_or(QString()));
}

void GroupDetailsDrafts::replaceSummary(const QString &text)
{
    if (text == m_summary)
        return;
    m_loading = true;
    m_summary = text;
    Q_EMIT draftsReplaced();
    m_loading = false;
}

void GroupDetailsDrafts::flushAll()
{
    std::vector<Key> keys;
    for (const auto &[key, pending] : m_pending) {
        if (!pending.inFlight || pending.startedSerial != pending.serial)
            keys.push_back(key);
    }
    for (const Key &key : keys)
        start(key);
}

void GroupDetailsDrafts::drop(const Key &key)
{
    const auto found = m_pending.find(key);
    if (found == m_pending.end())
        return;
    if (found->second.timer)
        m_clock->cancel(found->second.timer);
    m_pending.erase(found);
}

void GroupDetailsDrafts::start(const Key &key)
{
    const auto found = m_pending.find(key);
    if (found == m_pending.end())
        return;
    Pending &pending = found->second;
    if (pending.timer)
        m_clock->cancel(pending.timer);
    pending.timer = 0;
    if (pending.inFlight) {
        pending.wantsStart = true;
        return;
    }
    pending.inFlight = true;
    pending.wantsStart = false;
    pending.startedSerial = pending.serial;
    awaitWrite(QPointer<GroupDetailsDrafts>(this), m_write(key.first, key.second, pending.value), key,
               pending.serial);
}

QCoro::Task<void> GroupDetailsDrafts::awaitWrite(QPointer<GroupDetailsDrafts> self, QCoro::Task<bool> write, Key key,
                                                 quint64 serial)
{
    bool stored = false;
    try {
        stored = co_await write;
    } catch (const std::exception &error) {
        qCWarning(lcGroupDrafts) << "writing the group" << groupDraftKindName(key.first) << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcGroupDrafts) << "writing the group" << groupDraftKindName(key.first) << "failed";
    }
    if (self)
        self->finished(key, serial, stored);
    else if (!stored)
        qCWarning(lcGroupDrafts) << "the" << groupDraftKindName(key.first) << "of group" << key.second
                                 << "was not stored after its view closed";
}

void GroupDetailsDrafts::finished(const Key &key, quint64 serial, bool stored)
{
    const auto found = m_pending.find(key);
    if (found == m_pending.end())
        return;
    Pending &pending = found->second;
    pending.inFlight = false;
    if (pending.serial != serial) {
        // A newer edit replaced this write; it goes out now if it waited for this one, else after its pause.
        if (pending.wantsStart)
            start(key);
        return;
    }
    if (stored) {
        m_pending.erase(found);
        return;
    }
    qCWarning(lcGroupDrafts) << "the" << groupDraftKindName(key.first) << "of group" << key.second
                             << "was not stored; it stays pending";
    pending.failed = true;
    Q_EMIT writeFailed(key.first, key.second);
}

} // namespace zelvo
