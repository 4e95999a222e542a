#pragma once

#include "kit/coordinator/core/space_host.h"
#include "kit/skills/aggregation_suggestion.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelvo {

class EditGate;
struct CanvasSnapshot;

using AggregationSuggestionList = QList<AggregationSuggestion>;

/// Where loose cards of an open space could go: the suggestions a relocation run leaves for the user to accept or
/// ignore, one at a time or all at once, and the bookkeeping that keeps automatic runs from offering a decided card
/// again. Lives on the GUI thread, owned by the space's coordinator; every entry point asserts that. Accepting moves
/// cards through the space's canvas editing as recorded steps; the lists live only as long as the coordinator.
class RelocationSuggestions final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/relocation/relocation_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the suggestions reach of the space.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;
        /// Puts the cards into their groups as one recorded step (`label` none: the label follows from what moved).
        virtual void placeCardsInGroups(const QList<CardGroupChange> &changes, const std::optional<QString> &label,
                                        CanvasOperationKind kind) = 0;
        /// Adds the files to the canvas as loose cards.
        virtual void addFiles(const QStringList &paths) = 0;
    };

    /// The suggestions own their window onto the space.
    RelocationSuggestions(const EditGate &gate, std::unique_ptr<Host> host, QObject *parent = nullptr);
    ~RelocationSuggestions() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/relocation/relocation_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    /// Understood cards left loose by the latest runs that are still loose and have no pending suggestion; 0 while
    /// nothing is pending.
    qsizetype relocateUnmatchedCount() const;
    /// The loose cards of the published snapshot.
    qsizetype looseCardCount() const;

    /// Makes the list the pending suggestions, without those that keep their card loose (the order stays).
    void ingestSuggestions(const AggregationSuggestionList &suggestions);
    /// Records which understood cards the latest run left loose (the relocation run's report).
    void noteUnmatchedCards(const QSet<QString> &cardIds);
    /// Applies the suggestion; a move that can no longer be made drops it without deciding its card. Nothing while
    /// the space refuses edits.
    void acceptSuggestion(const QString &id);
    /// Drops the suggestion and marks it decided; works also while the space refuses edits.
    void ignoreSuggestion(const QString &id);
    /// Applies every pending suggestion as one recorded step labelled with the number applied; the list empties.
    /// Nothing while the space refuses edits.
    void acceptAllSuggestions();
    /// Marks every pending suggestion decided and empties the list; works also while the space refuses edits.
    void ignoreAllSuggestions();
    /// Drops the suggestions that no longer hold: their card is gone or no longer loose, or their target is gone.
    void scrubPendingSuggestions();

    /// The suggestions that still hold, in their order: one without a card always; one with a card only when the
    /// card is not decided, is loose, and its placement names no group or one of `validLeafIds`.
    static AggregationSuggestionList suggestionsStillValid(const AggregationSuggestionList &suggestions,
                                                           const QSet<QString> &processed,
                                                           const QSet<QString> &looseCardIds,
                                                           const QSet<QString> &validLeafIds);

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::RelocationSuggestions::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/relocation/relocation_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(RelocationSuggestions)

    /// What applying the suggestion would do now: the card's move, or nothing when it cannot be made.
    struct Resolution
    {
        /// The suggestion is used up (moved, added, or keeps its card loose).
        bool consumed = false;
        std::optional<CardGroupChange> move;
        std::optional<QString> addPath;
    };
    Resolution resolve(const AggregationSuggestion &suggestion, const CanvasSnapshot &snapshot,
                       const QSet<QString> &targetIds, const QSet<QString> &claimedCards) const;
    void markProcessed(const QSet<QString> &ids);
    void enforceRelocateUnmatchedInvariant();
    static QSet<QString> looseCardIdsOf(const CanvasSnapshot &snapshot);
    static QSet<QString> relocationTargetIdsOf(const CanvasSnapshot &snapshot);

    const EditGate &m_gate;
    std::unique_ptr<Host> m_ownedHost;
    Host &m_host;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/relocation/relocation_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
