#include "app/details/group_details_drafts.h"

namespace zelvo {

namespace {

const char *groupDraftKindName(GroupDetailsDrafts::Kind kind)
{
    return kind == GroupDetailsDrafts::Kind::Note ? "note" : "summary";
}

std::optional<QString> groupDraftValue(const QString &text)
{
    // No trimming: a note of spaces is stored as typed; only an empty editor clears the field.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

DelayedDraftWrites::Hooks groupDraftHooks(GroupDetailsDrafts::Write write, GroupDetailsDrafts *drafts)
{
    Q_ASSERT(write);
    DelayedDraftWrites::Hooks hooks;
    hooks.write = [write = std::move(write)](const DelayedDraftWrites::Key &key, const DraftValue &value) {
        return write(GroupDetailsDrafts::Kind(key.first), key.second, value.text);
    };
    // Called only while the drafts live: the writes' answers are dropped once they are gone.
    hooks.failed = [drafts](const DelayedDraftWrites::Key &key) {
        Q_EMIT drafts->writeFailed(GroupDetailsDrafts::Kind(key.first), key.second);
    };
    hooks.describe = [](const DelayedDraftWrites::Key &key) {
        return QStringLiteral("group %1 of %2")
            .arg(QLatin1String(groupDraftKindName(GroupDetailsDrafts::Kind(key.first))), key.second);
    };
    return hooks;
}

} // namespace

GroupDetailsDrafts::GroupDetailsDrafts(Write write, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_writes(groupDraftHooks(std::move(write), this), std::move(clock), writeDelay)
{
}

GroupDetailsDrafts::~GroupDetailsDrafts() = default;

bool GroupDetailsDrafts::isPending(Kind kind, const QString &groupId) const
{
    return m_writes.isPending(writeKey(kind, groupId));
}

bool GroupDetailsDrafts::hasFailed(Kind kind, const QString &groupId) const
{
    return m_writes.hasFailed(writeKey(kind, groupId));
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
        if (const DraftValue *pending = m_writes.pendingValue(writeKey(kind, groupId)))
            return pending->text.value_or(QString());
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
    const DelayedDraftWrites::Key key = writeKey(kind, m_groupId);
    const std::optional<QString> value = groupDraftValue(text);
    // While a write runs the store is about to change, so the stored value says nothing about what to write.
    if (!m_writes.isWriting(key) && ((!groupExists && !value) || (groupExists && value == storedValue))) {
        m_writes.drop(key);
        return;
    }
    m_writes.schedule(key, DraftValue{value, {}}, true);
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
    m_writes.flushAll();
}

} // namespace zelvo
