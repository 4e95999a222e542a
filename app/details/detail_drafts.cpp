#include "app/details/detail_drafts.h"

#include "kit/vocabulary/tag_input_parser.h"

#include <QLoggingCategory>

#include <vector>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcDetailDrafts, "ai.zelvo.app.details")

const char *draftKindName(DetailDrafts::Kind kind)
{
    switch (kind) {
    case DetailDrafts::Kind::Note:
        return "note";
    case DetailDrafts::Kind::Summary:
        return "summary";
    case DetailDrafts::Kind::Tags:
        return "tags";
    }
    return "?";
}

std::optional<QString> noneWhenEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

DetailDrafts::DetailDrafts(Writer writer, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_writer(std::move(writer)), m_clock(std::move(clock))
{
    Q_ASSERT(m_clock && m_writer.note && m_writer.summary && m_writer.tags);
}

DetailDrafts::~DetailDrafts()
{
    // What waits goes out now; nobody hears the answers, the store logs a failure.
    for (auto &[key, pending] : m_pending) {
        if (pending.timer)
            m_clock->cancel(pending.timer);
        if (!pending.inFlight || pending.startedSerial != pending.serial)
            awaitWrite(QPointer<DetailDrafts>(), callWriter(key, pending), key, pending.serial);
    }
}

bool DetailDrafts::isPending(Kind kind, const QString &refId) const
{
    return m_pending.count({kind, refId}) > 0;
}

bool DetailDrafts::hasFailed(Kind kind, const QString &refId) const
{
    const auto found = m_pending.find({kind, refId});
    return found != m_pending.end() && found->second.failed;
}

void DetailDrafts::switchTo(const QString &refId)
{
    if (refId == m_refId)
        return;
    flush();
    m_refId = refId;
    m_note.clear();
    m_summary.clear();
    m_tags.clear();
    m_metadata.reset();
    m_loading = !refId.isEmpty();
    Q_EMIT draftsReplaced();
}

void DetailDrafts::applyLoad(const QString &refId, const std::optional<FileUnderstandingMetadata> &metadata,
                             bool initial)
{
    if (refId != m_refId)
        return;
    const bool replaces = initial || m_loading;
    m_metadata = metadata;
    // A draft whose write has not been stored yet wins over the stored text: it is what the user typed.
    const auto pendingText = [this](Kind kind) -> const Pending * {
        const auto found = m_pending.find({kind, m_refId});
        return found == m_pending.end() ? nullptr : &found->second;
    };
    const Pending *summary = pendingText(Kind::Summary);
    if (replaces) {
        const Pending *note = pendingText(Kind::Note);
        const Pending *tags = pendingText(Kind::Tags);
        m_note = note ? note->text.value_or(QString()) : (metadata ? metadata->note.value_or(QString()) : QString());
        m_tags = tags ? tags->tags : (metadata ? metadata->tags : QStringList());
    }
    if (summary)
        m_summary = summary->text.value_or(QString());
    else
        m_summary = metadata ? metadata->summary.value_or(QString()) : QString();
    m_loading = false;
    Q_EMIT draftsReplaced();
    Q_EMIT tagsChanged();
}

void DetailDrafts::editNote(const QString &text)
{
    if (m_loading || m_refId.isEmpty() || text == m_note)
        return;
    m_note = text;
    schedule(Kind::Note, noneWhenEmpty(text), true);
}

void DetailDrafts::editSummary(const QString &text)
{
    if (m_loading || m_refId.isEmpty() || text == m_summary)
        return;
    m_summary = text;
    const std::optional<QString> value = noneWhenEmpty(text);
    const std::optional<QString> stored = m_metadata ? m_metadata->summary : std::nullopt;
    if (value == stored) {
        // Back to the stored text: nothing to write.
        drop(Kind::Summary, m_refId);
        return;
    }
    schedule(Kind::Summary, value, true);
}

bool DetailDrafts::addTags(const QString &input)
{
    if (m_loading || m_refId.isEmpty())
        return false;
    const QStringList added = TagInputParser::parse(input, QSet<QString>(m_tags.cbegin(), m_tags.cend()));
    if (added.isEmpty())
        return false;
    m_tags += added;
    schedule(Kind::Tags, std::nullopt, false);
    Q_EMIT tagsChanged();
    return true;
}

void DetailDrafts::removeTag(const QString &tag)
{
    if (m_loading || m_refId.isEmpty() || !m_tags.contains(tag))
        return;
    m_tags.removeAll(tag);
    schedule(Kind::Tags, std::nullopt, false);
    Q_EMIT tagsChanged();
}

void DetailDrafts::flush()
{
    std::vector<Key> keys;
    for (const auto &[key, pending] : m_pending) {
        if (!pending.inFlight || pending.startedSerial != pending.serial)
            keys.push_back(key);
    }
    for (const Key &key : keys)
        start(key);
}

void DetailDrafts::schedule(Kind kind, std::optional<QString> text, bool delayed)
{
    const Key key{kind, m_refId};
    Pending &pending = m_pending[key];
    if (pending.timer)
        m_clock->cancel(pending.timer);
    pending.timer = 0;
    pending.serial = ++m_serial;
    pending.failed = false;
    pending.text = std::move(text);
    pending.tags = m_tags;
    if (!delayed) {
        start(key);
        return;
    }
    const QPointer<DetailDrafts> self(this);
    pending.timer = m_clock->schedule(writeDelay, [self, key] {
        if (self)
            self->start(key);
    });
}

void DetailDrafts::drop(Kind kind, const QString &refId)
{
    const auto found = m_pending.find({kind, refId});
    if (found == m_pending.end())
        return;
    if (found->second.timer)
        m_clock->cancel(found->second.timer);
    m_pending.erase(found);
}

void DetailDrafts::start(const Key &key)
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
    // The text is read at the start of the write: a note edited while a delayed write waited writes the latest.
    awaitWrite(QPointer<DetailDrafts>(this), callWriter(key, pending), key, pending.serial);
}

QCoro::Task<bool> DetailDrafts::callWriter(const Key &key, const Pending &pending) const
{
    switch (key.first) {
    case Kind::Note:
        return m_writer.note(key.second, pending.text);
    case Kind::Summary:
        return m_writer.summary(key.second, pending.text);
    case Kind::Tags:
        break;
    }
    return m_writer.tags(key.second, pending.tags);
}

QCoro::Task<void> DetailDrafts::awaitWrite(QPointer<DetailDrafts> self, QCoro::Task<bool> write, Key key,
                                           quint64 serial)
{
    bool stored = false;
    try {
        stored = co_await std::move(write);
    } catch (const std::exception &error) {
        qCWarning(lcDetailDrafts) << "writing the" << draftKindName(key.first) << "failed:" << error.what();
    } catch (...) {
        qCWarning(lcDetailDrafts) << "writing the" << draftKindName(key.first) << "failed";
    }
    if (self)
        self->finished(key, serial, stored);
    else if (!stored)
        qCWarning(lcDetailDrafts) << "the" << draftKindName(key.first) << "of" << key.second
                                  << "was not stored after its view closed";
}

void DetailDrafts::finished(const Key &key, quint64 serial, bool stored)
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
    qCWarning(lcDetailDrafts) << "the" << draftKindName(key.first) << "of" << key.second
                              << "was not stored; it stays pending";
    pending.inFlight = false;
    pending.failed = true;
    Q_EMIT writeFailed(key.first, key.second);
}

} // namespace zelvo
