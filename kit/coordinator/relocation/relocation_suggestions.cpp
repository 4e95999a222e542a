// Relocation suggestions of an open space: the pending list, its invariants, and accepting or ignoring suggestions.

#include "kit/coordinator/relocation/relocation_suggestions.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/vocabulary/timeline_localization.h"

namespace zelvo {

namespace {

constexpr bool relocationFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/relocation/relocation_fields.h"
#undef ZELVO_FIELD
};

} // namespace

RelocationSuggestions::RelocationSuggestions(const EditGate &gate, std::unique_ptr<Host> host, QObject *parent)
    : QObject(parent), m_gate(gate), m_ownedHost(std::move(host)), m_host(*m_ownedHost)
{
    assertGuiThread();
    Q_ASSERT(m_ownedHost);
}

RelocationSuggestions::~RelocationSuggestions() = default;

bool RelocationSuggestions::isObserved(Field field) { return relocationFieldObserved[int(field)]; }

QString RelocationSuggestions::fieldName(Field field) { return fieldTableName(field); }

QSet<QString> RelocationSuggestions::looseCardIdsOf(const CanvasSnapshot &snapshot)
{
    QSet<QString> ids;
    for (const CardRecord &card : snapshot.cards) {
        if (!card.groupId)
            ids.insert(card.id);
    }
    return ids;
}

QSet<QString> RelocationSuggestions::relocationTargetIdsOf(const CanvasSnapshot &snapshot)
{
    QSet<QString> ids;
    for (const GroupRecord &group : GroupHierarchy::relocationTargets(snapshot.groups, snapshot.cards))
        ids.insert(group.id);
    return ids;
}

qsizetype RelocationSuggestions::relocateUnmatchedCount() const
{
    assertGuiThread();
    if (m_relocateUnmatchedCardIds.isEmpty())
        return 0;
    QSet<QString> suggested;
    for (const AggregationSuggestion &suggestion : m_pendingSuggestions) {
        if (suggestion.cardId)
            suggested.insert(*suggestion.cardId);
    }
    qsizetype count = 0;
    for (const CardRecord &card : m_host.publishedSnapshot().cards) {
        if (!card.groupId && m_relocateUnmatchedCardIds.contains(card.id) && !suggested.contains(card.id))
            ++count;
    }
    return count;
}

qsizetype RelocationSuggestions::looseCardCount() const
{
    assertGuiThread();
    return std::count_if(m_host.publishedSnapshot().cards.cbegin(), m_host.publishedSnapshot().cards.cend(),
                         [](const CardRecord &card) { return !card.groupId; });
}

AggregationSuggestionList RelocationSuggestions::suggestionsStillValid(const AggregationSuggestionList &suggestions,
                                                                       const QSet<QString> &processed,
                                                                       const QSet<QString> &looseCardIds,
                                                                       const QSet<QString> &validLeafIds)
{
    AggregationSuggestionList kept;
    for (const AggregationSuggestion &suggestion : suggestions) {
        if (suggestion.cardId && !suggestion.cardId->isEmpty()) {
            if (processed.contains(*suggestion.cardId) || !looseCardIds.contains(*suggestion.cardId))
                continue;
            if (const std::optional<QString> leaf = suggestion.leafId(); leaf && !validLeafIds.contains(*leaf))
                continue;
        }
        kept.append(suggestion);
    }
    return kept;
}

void RelocationSuggestions::ingestSuggestions(const AggregationSuggestionList &suggestions)
{
    assertGuiThread();
    AggregationSuggestionList pending;
    for (const AggregationSuggestion &suggestion : suggestions) {
        if (!suggestion.placesLoose())
            pending.append(suggestion);
    }
    setPendingSuggestions(std::move(pending));
    enforceRelocateUnmatchedInvariant();
}

void RelocationSuggestions::noteUnmatchedCards(const QSet<QString> &cardIds)
{
    assertGuiThread();
    setRelocateUnmatchedCardIds(cardIds);
    enforceRelocateUnmatchedInvariant();
}

RelocationSuggestions::Resolution RelocationSuggestions::resolve(const AggregationSuggestion &suggestion,
                                                                 const CanvasSnapshot &snapshot,
                                                                 const QSet<QString> &targetIds,
                                                                 const QSet<QString> &claimedCards) const
{
    Resolution resolution;
    if (!suggestion.cardId || suggestion.cardId->isEmpty() || !suggestion.placement) {
        // A file not yet on the canvas: accepting adds it.
        resolution.consumed = true;
        if (!suggestion.filePath.isEmpty())
            resolution.addPath = suggestion.filePath;
        return resolution;
    }
    if (suggestion.placesLoose()) {
        resolution.consumed = true;
        return resolution;
    }
    const QString &cardId = *suggestion.cardId;
    const std::optional<QString> leaf = suggestion.leafId();
    if (claimedCards.contains(cardId) || !leaf || !targetIds.contains(*leaf))
        return resolution;
    const auto card = std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                   [&](const CardRecord &record) { return record.id == cardId; });
    // The user may have moved the card into a group meanwhile, or taken it off the canvas.
    if (card == snapshot.cards.cend() || card->groupId)
        return resolution;
    resolution.consumed = true;
    resolution.move = CardGroupChange{cardId, *leaf};
    return resolution;
}

void RelocationSuggestions::acceptSuggestion(const QString &id)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    const auto found = std::find_if(m_pendingSuggestions.cbegin(), m_pendingSuggestions.cend(),
                                    [&](const AggregationSuggestion &suggestion) { return suggestion.id == id; });
    if (found == m_pendingSuggestions.cend())
        return;
    const AggregationSuggestion suggestion = *found;
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const Resolution resolution = resolve(suggestion, snapshot, relocationTargetIdsOf(snapshot), {});
    if (resolution.move)
        m_host.placeCardsInGroups({*resolution.move}, std::nullopt, CanvasOperationKind::MoveCards);
    if (resolution.addPath)
        m_host.addFiles({*resolution.addPath});

    AggregationSuggestionList pending = m_pendingSuggestions;
    pending.removeIf([&](const AggregationSuggestion &each) { return each.id == id; });
    setPendingSuggestions(std::move(pending));
    if (resolution.consumed)
        markProcessed({id});
    scrubPendingSuggestions();
}

void RelocationSuggestions::ignoreSuggestion(const QString &id)
{
    assertGuiThread();
    markProcessed({id});
    AggregationSuggestionList pending = m_pendingSuggestions;
    pending.removeIf([&](const AggregationSuggestion &each) { return each.id == id; });
    setPendingSuggestions(std::move(pending));
    enforceRelocateUnmatchedInvariant();
}

void RelocationSuggestions::acceptAllSuggestions()
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_pendingSuggestions.isEmpty())
        return;
    // Every move is decided against the canvas as it stands now and written as one step, so a long list costs one
    // write and one publication rather than one per card.
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const QSet<QString> targetIds = relocationTargetIdsOf(snapshot);
    QList<CardGroupChange> moves;
    QStringList addPaths;
    QSet<QString> claimedCards;
    QSet<QString> consumed;
    for (const AggregationSuggestion &suggestion : std::as_const(m_pendingSuggestions)) {
        if (consumed.contains(suggestion.id))
            continue;
        const Resolution resolution = resolve(suggestion, snapshot, targetIds, claimedCards);
        if (!resolution.consumed)
            continue;
        consumed.insert(suggestion.id);
        if (resolution.move) {
            claimedCards.insert(resolution.move->cardId);
            moves.append(*resolution.move);
        }
        if (resolution.addPath)
            addPaths.append(*resolution.addPath);
    }
    if (!moves.isEmpty())
        m_host.placeCardsInGroups(moves, TimelineLocalization::acceptPlacementSuggestions(moves.size()),
                                  CanvasOperationKind::AcceptSuggestions);
    if (!addPaths.isEmpty())
        m_host.addFiles(addPaths);
    markProcessed(consumed);
    setPendingSuggestions({});
    enforceRelocateUnmatchedInvariant();
}

void RelocationSuggestions::ignoreAllSuggestions()
{
    assertGuiThread();
    QSet<QString> ids;
    for (const AggregationSuggestion &suggestion : std::as_const(m_pendingSuggestions))
        ids.insert(suggestion.id);
    markProcessed(ids);
    setPendingSuggestions({});
    enforceRelocateUnmatchedInvariant();
}

void RelocationSuggestions::scrubPendingSuggestions()
{
    assertGuiThread();
    if (!m_pendingSuggestions.isEmpty()) {
        const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
        setPendingSuggestions(suggestionsStillValid(m_pendingSuggestions, {}, looseCardIdsOf(snapshot),
                                                    relocationTargetIdsOf(snapshot)));
    }
    enforceRelocateUnmatchedInvariant();
}

void RelocationSuggestions::markProcessed(const QSet<QString> &ids)
{
    QSet<QString> processed = m_processedRelocateCardIds;
    processed.unite(ids);
    setProcessedRelocateCardIds(std::move(processed));
}

void RelocationSuggestions::enforceRelocateUnmatchedInvariant()
{
    if (m_pendingSuggestions.isEmpty())
        setRelocateUnmatchedCardIds({});
}

} // namespace zelvo
