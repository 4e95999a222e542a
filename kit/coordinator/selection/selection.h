#pragma once

#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/nl_block_target_flight.h"
#include "kit/coordinator/core/selection_kind.h"
#include "kit/coordinator/session_coordinator_field_types.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

class CanvasViewPort;
struct CanvasSnapshot;

/// What is selected in an open space: cards, a group, the groups of a marquee, or a link between files; and whether
/// every link is drawn. Lives on the GUI thread, owned by the space's coordinator; every entry point asserts that.
class Selection final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field of the selection, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/selection/selection_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the selection reads of its space.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;
        /// The attached canvas view; null without one.
        virtual CanvasViewPort *canvasView() const = 0;
    };

    explicit Selection(const Host &host, QObject *parent = nullptr);
    ~Selection() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/selection/selection_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // Reading ---------------------------------------------------------------------------------------------------

    /// Reads every field but `showAllAssociations`.
    SelectionKind kind() const;
    /// The groups of the selected cards of the snapshot (loose cards and unknown ids contribute nothing).
    QSet<QString> selectedGroupIds() const;
    /// For each file shown by exactly one card, when that card is in a group: the group. Reads the snapshot only.
    QHash<QString, QString> groupIdsOfSingleCardFiles() const;
    /// The cards of the selected group and of the groups below it; none without a selected group.
    std::optional<QSet<QString>> selectedGroupMemberCardIds() const;
    /// The files of the cards given (the selected cards without an override) that the snapshot shows; ids without
    /// a card give nothing, two cards of one file give it once.
    QSet<QString> selectedFileRefIds(const std::optional<QSet<QString>> &selectionOverride = std::nullopt) const;
    /// The block holding the whole selection (`SelectionKind::selectedBlockId` over the snapshot), the override's
    /// cards in place of the selected ones when given; none while a link is selected.
    std::optional<QString> currentSelectedBlockId(
        const std::optional<QSet<QString>> &selectionOverride = std::nullopt) const;

    // Reports of the canvas view ----------------------------------------------------------------------------------

    /// Cards selected by the canvas; the group and link selections are emptied.
    void canvasViewDidChangeSelection(const QSet<QString> &cardIds);
    /// As above, then the groups become the marquee's group selection.
    void canvasViewDidChangeSelection(const QSet<QString> &cardIds, const QSet<QString> &groupIds);
    void canvasViewDidSelectGroup(const QString &groupId);

    // Selections made on the space's side -------------------------------------------------------------------------

    /// Selects a group and tells the view, which did not make this selection (reveal, search, related files).
    void adoptGroupSelection(const QString &groupId);
    /// Selects exactly these cards, telling the view without a report back (what it takes counts), and ends a group
    /// or marquee selection.
    void selectCardsOnCanvas(const QSet<QString> &cardIds);
    /// Selects the link when the snapshot has it; the cards and the group are deselected.
    void selectAssociation(const QString &associationId);
    void clearAssociationSelection();
    /// Draws every link, or only those of the selection; the view follows.
    void toggleShowAllAssociations();
    /// Drops the group and link selections whose object a newly published snapshot no longer has. Reads the
    /// published snapshot's links.
    void forgetVanished(const QSet<QString> &presentGroupIds);

    // One part of the selection as given, the others left alone --------------------------------------------------

    void selectCards(const QSet<QString> &cardIds);
    /// Also ends a marquee group selection, even when the group stays the same.
    void selectGroup(const std::optional<QString> &groupId);
    void deselectGroup() { selectGroup(std::nullopt); }
    void selectSpatialGroups(const QSet<QString> &groupIds);
    /// The link as given, unchecked; the attached view's highlight follows.
    void selectAssociationId(const std::optional<QString> &associationId);

    // The block target of a natural-language request -------------------------------------------------------------

    /// Starts a request's flight, or ends it with none; written by the request's owner.
    void recordNLBlockTargetFlight(const OptNLBlockTargetFlight &flight);

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::Selection::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/selection/selection_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(Selection)

    void didSetSelectedGroupId(const std::optional<QString> &previous);
    void didSetSelectedAssociationId(const std::optional<QString> &previous);

    const Host &m_host;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/selection/selection_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
