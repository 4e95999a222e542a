/*
 * Keeps the editable texts of one file and turns edits into pending writes keyed by field and file
 * id. The order is switchTo(), then applyLoad() with the same id, then edits: the edit methods do
 * nothing while the id is empty or the load is outstanding. Because the key carries the file id, a
 * write left over from an earlier file still goes to that file, and its value reappears when the
 * file is loaded again.
 */
#include "app/details/detail_drafts.h"

#include "kit/vocabulary/tag_input_parser.h"

namespace zelvo {

namespace {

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
    // Reached only by a number outside the enum, which is possible because the key stores the kind
    // as a plain int.
    return "?";
}

// A cleared field is stored as no text instead of an empty one, so it also compares equal to a
// stored value that is missing.
std::optional<QString> noneWhenEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

DelayedDraftWrites::Hooks detailDraftHooks(DetailDrafts::Writer writer, DetailDrafts *drafts)
{
    Q_ASSERT(writer.note && writer.summary && writer.tags);
    DelayedDraftWrites::Hooks hooks;
    // Each branch reads just its own part of the value: `text` for the note and the summary,
    // `tags` for the tags. The tags return stands after the switch so that every path returns a
    // task.
    hooks.write = [writer = std::move(writer)](const DelayedDraftWrites::Key &key, const DraftValue &value) {
        switch (DetailDrafts::Kind(key.first)) {
        case DetailDrafts::Kind::Note:
            return writer.note(key.second, value.text);
        case DetailDrafts::Kind::Summary:
            return writer.summary(key.second, value.text);
        case DetailDrafts::Kind::Tags:
            break;
        }
        return writer.tags(key.second, value.tags);
    };
    // Called only while the drafts live: the writes' answers are dropped once they are gone.
    hooks.failed = [drafts](const DelayedDraftWrites::Key &key) {
        Q_EMIT drafts->writeFailed(DetailDrafts::Kind(key.first), key.second);
    };
    hooks.describe = [](const DelayedDraftWrites::Key &key) {
        return QStringLiteral("%1 of %2").arg(QLatin1String(draftKindName(DetailDrafts::Kind(key.first))), key.second);
    };
    return hooks;
}

} // namespace

// The hooks take `this` before construction has ended; that works because DelayedDraftWrites only
// stores them, and the first call comes with a scheduled edit.
DetailDrafts::DetailDrafts(Writer writer, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_writes(detailDraftHooks(std::move(writer), this), std::move(clock), writeDelay)
{
}

// m_writes is declared last and so destroyed first; its destructor sends what is pending.
DetailDrafts::~DetailDrafts() = default;

bool DetailDrafts::isPending(Kind kind, const QString &refId) const
{
    return m_writes.isPending(writeKey(kind, refId));
}

bool DetailDrafts::hasFailed(Kind kind, const QString &refId) const
{
    return m_writes.hasFailed(writeKey(kind, refId));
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
    // An empty id means no file, so there is no load to wait for. Edits stay blocked by the check
    // for an empty id.
    m_loading = !refId.isEmpty();
    Q_EMIT draftsReplaced();
}

void DetailDrafts::applyLoad(const QString &refId, const std::optional<FileUnderstandingMetadata> &metadata,
                             bool initial)
{
    if (refId != m_refId)
        return;
    // The first load after a switch replaces everything even if it isn't marked initial, since
    // switchTo() has emptied the note and tags.
    const bool replaces = initial || m_loading;
    m_metadata = metadata;
    // A draft whose write has not been stored yet wins over the stored text: it is what the user typed.
    const auto pendingText = [this](Kind kind) { return m_writes.pendingValue(writeKey(kind, m_refId)); };
    // A null pointer means no pending write; an entry without text means the user cleared the
    // field. With "A" stored, the first shows "A" and the second shows nothing.
    const DraftValue *summary = pendingText(Kind::Summary);
    if (replaces) {
        const DraftValue *note = pendingText(Kind::Note);
        const DraftValue *tags = pendingText(Kind::Tags);
        m_note = note ? note->text.value_or(QString()) : (metadata ? metadata->note.value_or(QString()) : QString());
        m_tags = tags ? tags->tags : (metadata ? metadata->tags : QStringList());
    }
    if (summary)
        m_summary = summary->text.value_or(QString());
    else
        m_summary = metadata ? metadata->summary.value_or(QString()) : QString();
    // Cleared before the signals, so listeners already see the loaded state and may edit.
    m_loading = false;
    Q_EMIT draftsReplaced();
    Q_EMIT tagsChanged();
}

void DetailDrafts::editNote(const QString &text)
{
    // The last check also stops an editor from causing a write when it reports the text it was
    // just given.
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
        m_writes.drop(writeKey(Kind::Summary, m_refId));
        return;
    }
    schedule(Kind::Summary, value, true);
}

bool DetailDrafts::addTags(const QString &input)
{
    if (m_loading || m_refId.isEmpty())
        return false;
    // The parser gets the present tags along with the input; an empty result ends here without a
    // write or a signal.
    const QStringList added = TagInputParser::parse(input, QSet<QString>(m_tags.cbegin(), m_tags.cend()));
    if (added.isEmpty())
        return false;
    // Must come before schedule(), which copies m_tags: the write carries the whole list, not the
    // difference.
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
    m_writes.flushAll();
}

// The file id goes into the key now, so a later switch can't redirect the write. The tags are
// copied for every kind, but the write hook reads them only for Kind::Tags.
void DetailDrafts::schedule(Kind kind, std::optional<QString> text, bool delayed)
{
    m_writes.schedule(writeKey(kind, m_refId), DraftValue{std::move(text), m_tags}, delayed);
}

} // namespace zelvo
