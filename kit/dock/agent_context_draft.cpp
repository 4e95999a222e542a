/*
 * Turns a canvas selection into an AgentContextDraft, or throws AgentContextFailure when part of
 * it cannot be resolved. The capture call picks cards by group, by id list or by dropped URL,
 * reduces them to files without repeats, then gathers the groups those files sit in along with
 * their ancestors. The helpers pass pointers into the snapshot's own lists, so the snapshot must
 * stay unchanged during the call; the finished draft holds copies. A small table maps each client
 * to its texts and back.
 */
#include "kit/dock/agent_context_draft.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_model/text_order.h"
#include "kit/dock/agent_context_failure.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace zelvo {
namespace {

struct AgentClientRow
{
    AgentContextClient client;
    const char *rawValue;
    const char *name;
    const char *bundleIdentifier;
};

// Row order matters: agentClientRow picks by position, while the reverse lookups scan the rows.
constexpr AgentClientRow kAgentClientRows[] = {
    {AgentContextClient::Cowork, "cowork", "Cowork", "com.anthropic.claudefordesktop"},
    {AgentContextClient::Codex, "codex", "ChatGPT", "com.openai.codex"},
};

const AgentClientRow &agentClientRow(AgentContextClient client)
{
    // Every value but Cowork lands on row 1, so a new enumerator needs both a row and a case here.
    return kAgentClientRows[client == AgentContextClient::Cowork ? 0 : 1];
}

// Being noreturn, it lets callers use a looked-up pointer or iterator right after the check,
// without an else branch.
[[noreturn]] void throwDraftFailure(AgentContextFailure::Case failureCase, std::optional<QString> path = std::nullopt)
{
    throw AgentContextFailure(failureCase, std::move(path));
}

const CardRecord *draftCardById(const CanvasSnapshot &snapshot, const QString &id)
{
    for (const CardRecord &card : snapshot.cards)
        if (card.id == id)
            return &card;
    return nullptr;
}

const GroupRecord *draftGroupById(const CanvasSnapshot &snapshot, const QString &id)
{
    for (const GroupRecord &group : snapshot.groups)
        if (group.id == id)
            return &group;
    return nullptr;
}

/// A file path in the form dropped URLs are compared in: dot segments and doubled separators gone, links kept.
QString draftStandardPath(const QString &path)
{
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

QList<const CardRecord *> draftGroupCards(const CanvasSnapshot &snapshot, const QString &groupID)
{
    if (!draftGroupById(snapshot, groupID))
        throwDraftFailure(AgentContextFailure::Case::InvalidSelection);
    const QStringList memberIds = GroupHierarchy::memberCardIds(groupID, snapshot.groups, snapshot.cards);
    const QSet<QString> members(memberIds.begin(), memberIds.end());
    QList<const CardRecord *> cards;
    for (const CardRecord &card : snapshot.cards)
        if (members.contains(card.id))
            cards.append(&card);
    // Sorting by id makes the file order independent of the order of cards in the snapshot.
    std::sort(cards.begin(), cards.end(),
              [](const CardRecord *a, const CardRecord *b) { return codePointLess(a->id, b->id); });
    return cards;
}

// Keeps the caller's order and any repeated ids; draftFiles drops the repeats later. One unknown
// id fails the whole selection.
QList<const CardRecord *> draftListedCards(const CanvasSnapshot &snapshot, const QStringList &cardIDs)
{
    QList<const CardRecord *> cards;
    for (const QString &id : cardIDs) {
        const CardRecord *card = draftCardById(snapshot, id);
        if (!card)
            throwDraftFailure(AgentContextFailure::Case::InvalidSelection);
        cards.append(card);
    }
    return cards;
}

QList<const CardRecord *> draftDroppedCards(const CanvasSnapshot &snapshot, const QList<QUrl> &fileURLs)
{
    QHash<QString, QList<const CardRecord *>> cardsByPath;
    for (const CardRecord &card : snapshot.cards) {
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        // Cards whose reference is missing gather under the empty path, which the lookup below
        // rejects, so no URL can match them.
        cardsByPath[ref == snapshot.refsById.constEnd() ? QString() : draftStandardPath(ref->currentPath)].append(&card);
    }
    QList<const CardRecord *> cards;
    for (const QUrl &url : fileURLs) {
        // Both sides go through the same cleaning, so a dropped /a//b/../c.txt finds a card stored
        // as /a/c.txt. A URL that is not a local file gives an empty path and fails.
        const QString path = url.isLocalFile() ? draftStandardPath(url.toLocalFile()) : QString();
        const auto found = cardsByPath.constFind(path);
        // The same file placed twice leaves it open which card is meant.
        if (path.isEmpty() || found == cardsByPath.constEnd() || found->size() != 1)
            throwDraftFailure(AgentContextFailure::Case::InvalidSelection);
        cards.append(found->first());
    }
    return cards;
}

// Yields one file per reference, in card order. The first card wins: if cards in groups g1 and g2
// share a reference, the file carries g1 only.
QList<AgentContextDraft::File> draftFiles(const CanvasSnapshot &snapshot, const QList<const CardRecord *> &cards,
                                          const QHash<QString, QString> &notes)
{
    QList<AgentContextDraft::File> files;
    QSet<QString> taken;
    for (const CardRecord *card : cards) {
        if (taken.contains(card->fileRefId))
            continue;
        taken.insert(card->fileRefId);
        const auto ref = snapshot.refsById.constFind(card->fileRefId);
        if (ref == snapshot.refsById.constEnd())
            throwDraftFailure(AgentContextFailure::Case::InvalidSelection);
        // Checked before the kind, so a directory that is not on disk is reported as unavailable
        // rather than unsupported.
        if (!FileRefRecord::isOnDisk(ref->status))
            throwDraftFailure(AgentContextFailure::Case::UnavailableFile, ref->currentPath);
        if (ref->resolvedItemKind() == FileRefRecord::ItemKind::Directory)
            throwDraftFailure(AgentContextFailure::Case::UnsupportedFile, ref->currentPath);
        // Notes are keyed by file reference id, not card id. An empty note stays a present value,
        // distinct from none.
        const auto note = notes.constFind(ref->id);
        files.append({*ref, card->groupId,
                      note == notes.constEnd() ? std::nullopt : std::optional<QString>(*note)});
    }
    return files;
}

QList<AgentContextDraft::Group> draftGroups(const CanvasSnapshot &snapshot, const std::optional<QString> &groupID,
                                            const QList<AgentContextDraft::File> &files)
{
    QSet<QString> included;
    QStringList starts;
    // The selected group is a starting point of its own, so it and its ancestors are included even
    // when no file sits directly in it.
    if (groupID) {
        for (const GroupRecord &child : GroupHierarchy::children(*groupID, snapshot.groups))
            included.insert(child.id);
        starts.append(*groupID);
    }
    for (const AgentContextDraft::File &file : files)
        if (file.groupID)
            starts.append(*file.groupID);
    for (const QString &start : starts) {
        // Fresh for each start, because starts may share ancestors: with files in b and c, both
        // under a, a common set would take the second visit to a for a cycle.
        QSet<QString> visited;
        std::optional<QString> next = start;
        while (next) {
            // With parents a to b to a, the third step meets a again and throws instead of looping
            // forever.
            if (visited.contains(*next))
                throwDraftFailure(AgentContextFailure::Case::InvalidSelection);
            visited.insert(*next);
            const GroupRecord *group = draftGroupById(snapshot, *next);
            // A parent id without a record also fails, so each walk that completes has included
            // the whole chain up to a group without a parent.
            if (!group)
                throwDraftFailure(AgentContextFailure::Case::InvalidSelection);
            included.insert(group->id);
            next = group->parentId;
        }
    }
    QList<AgentContextDraft::Group> groups;
    for (const GroupRecord &group : snapshot.groups)
        if (included.contains(group.id))
            groups.append({group.id, group.parentId, group.name, group.note});
    std::sort(groups.begin(), groups.end(), [](const AgentContextDraft::Group &a, const AgentContextDraft::Group &b) {
        return codePointLess(a.id, b.id);
    });
    return groups;
}

} // namespace

QString agentContextClientRawValue(AgentContextClient client)
{
    return QString::fromLatin1(agentClientRow(client).rawValue);
}

std::optional<AgentContextClient> agentContextClientFromRawValue(QStringView text)
{
    for (const AgentClientRow &row : kAgentClientRows)
        if (text == QLatin1String(row.rawValue))
            return row.client;
    return std::nullopt;
}

QString agentContextClientName(AgentContextClient client)
{
    return QString::fromLatin1(agentClientRow(client).name);
}

QString agentContextClientBundleIdentifier(AgentContextClient client)
{
    return QString::fromLatin1(agentClientRow(client).bundleIdentifier);
}

std::optional<AgentContextClient> agentContextClientFromBundleIdentifier(QStringView bundleIdentifier)
{
    for (const AgentClientRow &row : kAgentClientRows)
        if (bundleIdentifier == QLatin1String(row.bundleIdentifier))
            return row.client;
    return std::nullopt;
}

QString agentContextTaskIdText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toLower();
}

QString AgentContextTarget::historyKey() const
{
    // The word cannot collide with a task's key, which is always a hyphenated UUID text.
    return existing ? agentContextTaskIdText(existing->id) : QStringLiteral("new");
}

AgentContextDraft AgentContextDraft::capture(AgentContextClient client, const QString &applicationURL,
                                             const QString &spaceName, const CanvasSnapshot &snapshot,
                                             const QList<QUrl> &fileURLs, const std::optional<QString> &groupID,
                                             const std::optional<QStringList> &cardIDs,
                                             const QHash<QString, QString> &notes)
{
    // A group takes precedence over listed cards, and those over dropped URLs; the arguments
    // passed over are not checked.
    const QList<const CardRecord *> cards = groupID ? draftGroupCards(snapshot, *groupID)
        : cardIDs                                   ? draftListedCards(snapshot, *cardIDs)
                                                    : draftDroppedCards(snapshot, fileURLs);
    // Reached by an empty card list, an empty drop, or a group without member cards.
    if (cards.isEmpty())
        throwDraftFailure(AgentContextFailure::Case::EmptySelection);
    AgentContextDraft draft;
    draft.files = draftFiles(snapshot, cards, notes);
    // Needs the files first, since their group ids are where the walks to the ancestors start.
    draft.groups = draftGroups(snapshot, groupID, draft.files);
    // A new id on each call makes two captures of the same selection compare unequal.
    draft.id = QUuid::createUuid();
    draft.client = client;
    draft.applicationURL = applicationURL;
    draft.spaceName = spaceName;
    return draft;
}

} // namespace zelvo
