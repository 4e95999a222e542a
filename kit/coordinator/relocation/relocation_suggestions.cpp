// Relocation suggestions of an open space: the pending list, its invariants, and accepting or ignoring suggestions.

#include "kit/coordinator/relocation/relocation_suggestions.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/relocation/relocation_rules.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QPointer>

namespace zelvo {

namespace {

// QT_TRANSLATE_NOOP only marks the literal for extraction under the context "Kit" and leaves it as
// it is. The translation happens when acceptFailedPartwayMessage looks it up, so a constant
// initialised at load time can still follow the user's language.
constexpr const char *relocationAcceptFailedPartwayText = QT_TRANSLATE_NOOP("Kit", "放进组中途失败，可 ⌘Z 撤销");

// One flag per row of the field table. The Field enum expands the same table, so int(field) is the
// matching index as long as both read the same rows in the same order.
constexpr bool relocationFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/relocation/relocation_fields.h"
#undef ZELVO_FIELD
};

} // namespace

// m_ownedHost is declared before m_host in the class, so it is already initialised when the
// reference binds to its target. Swapping the two declarations would bind the reference through an
// uninitialised pointer.
RelocationSuggestions::RelocationSuggestions(const EditGate &gate, std::unique_ptr<Host> host, QObject *parent)
    : QObject(parent), m_gate(gate), m_ownedHost(std::move(host)), m_host(*m_ownedHost)
{
    assertGuiThread();
    Q_ASSERT(m_ownedHost);
    // The coordinator owns the part as a child; its flows only need to see when it is gone.
    m_self = std::shared_ptr<RelocationSuggestions>(this, [](RelocationSuggestions *) {});
    // m_self has a deleter that does nothing, so releasing it never deletes this object; the
    // QObject parent keeps that role. It exists only to give the two flows an owner whose end they
    // can observe.
    m_debounceFlow.setOwner(m_self);
    m_runFlow.setOwner(m_self);
}

RelocationSuggestions::~RelocationSuggestions()
{
    // The reference goes before the flows are cancelled, so by the time the cancellations run this
    // object no longer holds itself out as a living owner.
    m_self.reset();
    m_runFlow.cancel();
    m_debounceFlow.cancel();
}

QString RelocationSuggestions::acceptFailedPartwayMessage()
{
    return KitLocalization::text(relocationAcceptFailedPartwayText);
}

bool RelocationSuggestions::isObserved(Field field) { return relocationFieldObserved[int(field)]; }

QString RelocationSuggestions::fieldName(Field field) { return fieldTableName(field); }

QSet<QString> RelocationSuggestions::looseCardIdsOf(const CanvasSnapshot &snapshot)
{
    // A card is loose when its group id holds no value; an id that is present counts as grouped
    // whatever its text.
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

// Starts from the ids recorded by noteUnmatchedCards and counts only those that still qualify in
// the published snapshot. With a, b and c recorded, a since moved into a group and b named by a
// pending suggestion, the answer is 1. A recorded card that has left the canvas is not counted,
// because the loop walks the snapshot's cards and not the recorded ids.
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
        // A suggestion without a card id skips all the checks and is kept, since there is no card
        // whose state could invalidate it.
        if (suggestion.cardId && !suggestion.cardId->isEmpty()) {
            if (processed.contains(*suggestion.cardId) || !looseCardIds.contains(*suggestion.cardId))
                continue;
            // A placement that names no leaf passes this check; only a named leaf has to be among
            // the valid ones. For a loose, undecided card and valid leaves {g1}, a suggestion for
            // g1 stays and one for g2 is dropped.
            if (const std::optional<QString> leaf = suggestion.leafId(); leaf && !validLeafIds.contains(*leaf))
                continue;
        }
        kept.append(suggestion);
    }
    return kept;
}

// Replaces the pending list and does not merge into it. When a run reports both, this has to come
// before noteUnmatchedCards: ids noted while nothing is pending are cleared at once by the
// invariant.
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

// Answers the ids to count as decided, which is not the same as the ids to drop. An empty set
// means the move was refused or not written, and the callers still remove the suggestion from
// their list, but without marking it processed.
QSet<QString> RelocationSuggestions::applyRelocation(const AggregationSuggestion &suggestion)
{
    if (!suggestion.cardId || suggestion.cardId->isEmpty() || !suggestion.placement) {
        // A file not yet on the canvas: accepting adds it.
        if (!suggestion.filePath.isEmpty())
            m_host.addFiles({suggestion.filePath});
        return {suggestion.id};
    }
    // Keeping a card loose needs no edit, so the suggestion counts as used up without a step.
    if (suggestion.placesLoose())
        return {suggestion.id};
    // Checked again here although both callers test the gate before they start; a refusal leaves
    // the canvas untouched and the suggestion undecided.
    if (!m_gate.orderChangeAvailability().isAvailable())
        return {};
    const QString cardId = *suggestion.cardId;
    // A missing leaf becomes a null string and goes through the target lookup below like any other
    // id, so it is refused unless a target carries that id.
    const QString leaf = suggestion.leafId().value_or(QString());
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const auto card = std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                   [&](const CardRecord &record) { return record.id == cardId; });
    // The user may have moved the card into a group meanwhile, or taken it off the canvas.
    if (card == snapshot.cards.cend() || card->groupId || !relocationTargetIdsOf(snapshot).contains(leaf))
        return {};
    // The body fills this through a reference to a local, so runStep has to finish the body before
    // it returns. It stays empty when the card could not be positioned.
    QSet<QString> consumed;
    // The card gets its free place first, then joins the group: both are one step.
    m_host.runStep(CanvasStep::Relocate, [&]() -> CanvasStepOutcome {
        // A false answer ends the step as unchanged before the group is touched, so the card does
        // not become a member without having a place.
        if (!m_host.positionCardInGroup(cardId, leaf))
            return CanvasStepOutcome::unchanged();
        m_host.moveCardIntoGroup(cardId, leaf);
        consumed.insert(suggestion.id);
        return CanvasStepOutcome::recorded(TimelineLocalization::moveCardsInto(1, m_host.canvasUndoGroupName(leaf)),
                                           CanvasOperationKind::MoveCards);
    });
    return consumed;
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
    // Copied out, because the list the iterator points into is replaced further down and the apply
    // calls into the host in between.
    const AggregationSuggestion suggestion = *found;
    const QSet<QString> consumed = applyRelocation(suggestion);
    // Read again after the apply, so the removal works on the list as it is now and not as it was
    // when the suggestion was looked up.
    AggregationSuggestionList pending = m_pendingSuggestions;
    // The requested id goes even if nothing was consumed. If its card was moved into a group
    // meanwhile, the suggestion disappears but is not recorded as processed.
    pending.removeIf([&](const AggregationSuggestion &each) { return each.id == id || consumed.contains(each.id); });
    setPendingSuggestions(std::move(pending));
    markProcessed(consumed);
    // Accepting one suggestion can invalidate others, for example a second one for the same card,
    // so the rest is checked against the snapshot once more. This also restores the unmatched
    // invariant.
    scrubPendingSuggestions();
}

void RelocationSuggestions::ignoreSuggestion(const QString &id)
{
    assertGuiThread();
    // The id is recorded even when no pending suggestion carries it.
    markProcessed({id});
    AggregationSuggestionList pending = m_pendingSuggestions;
    pending.removeIf([&](const AggregationSuggestion &each) { return each.id == id; });
    setPendingSuggestions(std::move(pending));
    enforceRelocateUnmatchedInvariant();
}

// Cuts the longest usable prefix off the list. An empty answer leaves the list as it was, both
// when the gate refuses and when the first suggestion does not fit, and the caller then has to
// handle that first one itself.
AggregationSuggestionList RelocationSuggestions::takeBatchRun(AggregationSuggestionList &remaining) const
{
    if (!m_gate.orderChangeAvailability().isAvailable())
        return {};
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    QHash<QString, const CardRecord *> cardsById;
    for (const CardRecord &card : snapshot.cards)
        cardsById.insert(card.id, &card);
    QHash<QString, const GroupRecord *> targets;
    for (const GroupRecord &group : GroupHierarchy::relocationTargets(snapshot.groups, snapshot.cards)) {
        // Targets that do not place in batch are left out, so a suggestion for one of them ends
        // the run and goes through applyRelocation.
        if (RelocationRules::placesInBatch(group, snapshot.groups))
            targets.insert(group.id, &group);
    }
    AggregationSuggestionList run;
    QSet<QString> runIds;
    QSet<QString> runCards;
    qsizetype taken = 0;
    // Take s1 (c1 to g1), s1 again, s2 (c2 to g1), s3 (c1 to g2), s1. The repeated s1 is skipped,
    // s3 stops the loop because c1 is already in the run, and taken is 3. The run is s1, s2;
    // removing three entries and then the trailing s1 leaves only s3.
    for (; taken < remaining.size(); ++taken) {
        const AggregationSuggestion &suggestion = remaining.at(taken);
        // A suggestion of an id already in the run went with it, as it would have after the first was applied.
        if (runIds.contains(suggestion.id))
            continue;
        // Breaking instead of skipping keeps the order: nothing behind an unsuitable suggestion is
        // applied ahead of it.
        if (!suggestion.cardId || suggestion.cardId->isEmpty() || !suggestion.placement || suggestion.placesLoose())
            break;
        const QString cardId = *suggestion.cardId;
        const auto card = cardsById.constFind(cardId);
        // A card may appear once per run, since after its first move it would no longer be loose.
        // The later suggestion is judged in the next round against the snapshot of that moment.
        if (runCards.contains(cardId) || card == cardsById.cend() || (*card)->groupId
            || !targets.contains(suggestion.leafId().value_or(QString())))
            break;
        run.append(suggestion);
        runIds.insert(suggestion.id);
        runCards.insert(cardId);
    }
    remaining.remove(0, taken);
    remaining.removeIf([&](const AggregationSuggestion &each) { return runIds.contains(each.id); });
    return run;
}

QSet<QString> RelocationSuggestions::applyRelocationBatch(const AggregationSuggestionList &run, bool &interrupted)
{
    QList<RelocationRules::GroupPlacementRequest> requests;
    QHash<QString, QString> suggestionByCard;
    for (const AggregationSuggestion &suggestion : run) {
        requests.append({*suggestion.cardId, suggestion.leafId().value_or(QString())});
        // takeBatchRun admits each card once and only with a non-empty id, so the optional can be
        // dereferenced and no entry overwrites another.
        suggestionByCard.insert(*suggestion.cardId, suggestion.id);
    }
    QSet<QString> consumed;
    // The cards get their free places first, then join their groups: both are one step.
    m_host.runStep(CanvasStep::Relocate, [&]() -> CanvasStepOutcome {
        const RelocationRules::GroupPlacementOutcome outcome = m_host.placeCardsInGroups(requests);
        for (const QString &cardId : outcome.placed)
            consumed.insert(suggestionByCard.value(cardId));
        // Combined with the earlier value, so a later run that succeeds does not erase a failure.
        // It is set before the empty check, so a failure is reported even if no card was placed.
        interrupted = interrupted || outcome.interrupted;
        if (consumed.isEmpty())
            return CanvasStepOutcome::unchanged();
        return CanvasStepOutcome::recorded(TimelineLocalization::acceptPlacementSuggestions(consumed.size()),
                                           CanvasOperationKind::AcceptSuggestions);
    });
    return consumed;
}

bool RelocationSuggestions::acceptBatchInBackground(const AggregationSuggestionList &run)
{
    QList<RelocationRules::GroupPlacementRequest> requests;
    for (const AggregationSuggestion &suggestion : run)
        requests.append({*suggestion.cardId, suggestion.leafId().value_or(QString())});
    const QPointer<RelocationSuggestions> self(this);
    // The callback runs after this function has returned, so it holds its own copy of the run and
    // a QPointer, which turns null if this object is destroyed first. In that case the step is
    // reported as unchanged.
    return m_host.placeCardsInGroupsInBackground(
        requests, [self, run](const RelocationRules::GroupPlacementOutcome &outcome) -> CanvasStepOutcome {
            if (!self)
                return CanvasStepOutcome::unchanged();
            return self->finishAccept(run, outcome);
        });
}

// Background counterpart of the tail of acceptAllSuggestions. Only suggestions whose card was
// placed are marked processed; the others leave the list undecided, so with three in the run and
// two placed, the label says 2.
CanvasStepOutcome RelocationSuggestions::finishAccept(const AggregationSuggestionList &run,
                                                      const RelocationRules::GroupPlacementOutcome &outcome)
{
    assertGuiThread();
    QSet<QString> consumed;
    for (const AggregationSuggestion &suggestion : run) {
        if (outcome.placed.contains(*suggestion.cardId))
            consumed.insert(suggestion.id);
    }
    markProcessed(consumed);
    // What was written before a failure stays, as the one step the user can undo.
    if (outcome.interrupted)
        m_host.showCanvasHint(acceptFailedPartwayMessage(), std::nullopt);
    setPendingSuggestions({});
    enforceRelocateUnmatchedInvariant();
    if (consumed.isEmpty())
        return CanvasStepOutcome::unchanged();
    return CanvasStepOutcome::recorded(TimelineLocalization::acceptPlacementSuggestions(consumed.size()),
                                       CanvasOperationKind::AcceptSuggestions);
}

void RelocationSuggestions::acceptAllSuggestions()
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_pendingSuggestions.isEmpty())
        return;
    // Moves into plain groups alone: placed against one index of the space, and written off the GUI thread.
    AggregationSuggestionList remainder = m_pendingSuggestions;
    // takeBatchRun works on a copy, so a list that does not fit entirely leaves the pending list
    // intact for the loop below. The order of the conditions matters: the background write is
    // tried last, once the run is known to cover everything.
    if (const AggregationSuggestionList run = takeBatchRun(remainder);
        !run.isEmpty() && remainder.isEmpty() && acceptBatchInBackground(run))
        return;
    // Each suggestion is applied as its own step inside this one, so the whole list is one entry of the history.
    // Moves into plain groups that follow one another are placed against one index of the space and moved as one.
    bool interrupted = false;
    m_host.runStep(CanvasStep::AcceptSuggestions, [&]() -> CanvasStepOutcome {
        AggregationSuggestionList remaining = m_pendingSuggestions;
        qsizetype total = 0;
        // Each pass shortens the list: a run removes at least one entry, and otherwise the first
        // suggestion is removed by id even when it could not be applied. The snapshot is read anew
        // on each pass, so earlier moves are taken into account.
        while (!remaining.isEmpty()) {
            if (const AggregationSuggestionList run = takeBatchRun(remaining); !run.isEmpty()) {
                const QSet<QString> consumed = applyRelocationBatch(run, interrupted);
                markProcessed(consumed);
                total += consumed.size();
                continue;
            }
            const AggregationSuggestion first = remaining.first();
            const QSet<QString> consumed = applyRelocation(first);
            markProcessed(consumed);
            // Counts consumed ids, not list entries. Five pending with three placed as a run, one
            // file added and one card grouped meanwhile give 4, which is the number in the history
            // label.
            total += consumed.size();
            remaining.removeIf(
                [&](const AggregationSuggestion &each) { return each.id == first.id || consumed.contains(each.id); });
        }
        if (total == 0)
            return CanvasStepOutcome::unchanged();
        return CanvasStepOutcome::recorded(TimelineLocalization::acceptPlacementSuggestions(total),
                                           CanvasOperationKind::AcceptSuggestions);
    });
    // What was written before a failure stays, as the one step the user can undo.
    if (interrupted)
        m_host.showCanvasHint(acceptFailedPartwayMessage(), std::nullopt);
    // Suggestions that could not be applied are dropped too, but they were not marked processed
    // above.
    setPendingSuggestions({});
    enforceRelocateUnmatchedInvariant();
}

void RelocationSuggestions::ignoreAllSuggestions()
{
    assertGuiThread();
    QSet<QString> ids;
    // The ids are collected before the list is emptied; as_const keeps the loop from detaching the
    // shared list.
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
        // The processed set is passed empty, so this pass judges only by looseness and target and
        // does not drop a suggestion because its card was decided.
        setPendingSuggestions(suggestionsStillValid(m_pendingSuggestions, {}, looseCardIdsOf(snapshot),
                                                    relocationTargetIdsOf(snapshot)));
    }
    enforceRelocateUnmatchedInvariant();
}

// Adds to the earlier decisions and removes none, so marking the same id twice changes nothing.
void RelocationSuggestions::markProcessed(const QSet<QString> &ids)
{
    QSet<QString> processed = m_processedRelocateCardIds;
    processed.unite(ids);
    setProcessedRelocateCardIds(std::move(processed));
}

// Unmatched ids may exist only while suggestions are pending. Code that changes either set calls
// this afterwards; without it, relocateUnmatchedCount could report cards after the last suggestion
// is gone.
void RelocationSuggestions::enforceRelocateUnmatchedInvariant()
{
    if (m_pendingSuggestions.isEmpty())
        setRelocateUnmatchedCardIds({});
}

} // namespace zelvo
