#pragma once

#include "kit/canvas_interaction/canvas_snapping.h"
#include "kit/canvas_model/group_arrangement.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

/// The positions of a dragged group and what moves with it, frozen when the drag begins.
struct GroupDragBaseline
{
    struct Card
    {
        /// The stored origin.
        QPointF position;
        qint64 zOrder = 0;
        /// The drawn origin.
        QPointF visual;
        friend bool operator==(const Card &, const Card &) = default;
    };

    /// Where the dragged group is drawn at the press.
    QPointF renderOrigin;
    QRectF rootFrame;
    QHash<QString, QRectF> childFrames;
    QHash<QString, Card> cards;
    QHash<QString, QRectF> childVisualFrames;

    friend bool operator==(const GroupDragBaseline &, const GroupDragBaseline &) = default;
};

/// The positions of a dragged selection that holds groups, frozen when the drag begins.
struct SelectionDragBaseline
{
    /// The element through which the pressed item moves.
    struct CardAnchor
    {
        QString id;
        friend bool operator==(const CardAnchor &, const CardAnchor &) = default;
    };
    struct GroupAnchor
    {
        QString id;
        friend bool operator==(const GroupAnchor &, const GroupAnchor &) = default;
    };
    using Anchor = std::variant<CardAnchor, GroupAnchor>;

    /// The canvas point of the press.
    QPointF origin;
    /// Stored frames by group id.
    QHash<QString, QRectF> groupFrames;
    /// Drawn frames by group id.
    QHash<QString, QRectF> renderedGroupFrames;
    QHash<QString, GroupDragBaseline::Card> cards;
    /// The selected group ids.
    QSet<QString> roots;
    /// The individually selected card ids.
    QSet<QString> independentCards;
    std::optional<Anchor> anchor;

    friend bool operator==(const SelectionDragBaseline &, const SelectionDragBaseline &) = default;
};

/// The pointer gesture in progress on the canvas: exactly one case at a time, `Idle` when the view is created.
/// Points named "view" are in view coordinates, the others in canvas coordinates.
namespace MouseSession {

struct Idle
{
    friend bool operator==(const Idle &, const Idle &) = default;
};
/// Button down on a card, not yet moved far enough to drag; one grab offset per card that will move.
struct PendingCards
{
    QHash<QString, QPointF> grabOffsets;
    QPointF downView;
    QString downCard;
    friend bool operator==(const PendingCards &, const PendingCards &) = default;
};
struct DraggingCards
{
    QHash<QString, QPointF> grabOffsets;
    QList<CanvasSnapCandidate> snapCandidates;
    friend bool operator==(const DraggingCards &, const DraggingCards &) = default;
};
/// Rubber-band selection.
struct Marquee
{
    QPointF originCanvas;
    friend bool operator==(const Marquee &, const Marquee &) = default;
};
/// Button down on a selection that holds a group.
struct PendingSelection
{
    SelectionDragBaseline baseline;
    QPointF downView;
    std::optional<QString> cardId;
    std::optional<QString> groupId;
    friend bool operator==(const PendingSelection &, const PendingSelection &) = default;
};
struct DraggingSelection
{
    SelectionDragBaseline baseline;
    QPointF delta;
    friend bool operator==(const DraggingSelection &, const DraggingSelection &) = default;
};
struct Panning
{
    QPointF lastView;
    friend bool operator==(const Panning &, const Panning &) = default;
};
/// Button down on a group; `raiseOnClick` raises its z island when the press ends as a click.
struct PendingGroup
{
    QString groupId;
    QPointF grab;
    GroupDragBaseline baseline;
    QPointF downView;
    bool raiseOnClick = false;
    friend bool operator==(const PendingGroup &, const PendingGroup &) = default;
};
struct DraggingGroup
{
    QString groupId;
    QPointF grabOffset;
    GroupDragBaseline baseline;
    friend bool operator==(const DraggingGroup &, const DraggingGroup &) = default;
};
struct ResizingGroup
{
    QString id;
    GroupArrangement::ResizeHandle handle = GroupArrangement::ResizeHandle::BottomRight;
    QRectF baseline;
    QPointF down;
    std::optional<QRectF> content;
    friend bool operator==(const ResizingGroup &, const ResizingGroup &) = default;
};
/// A link being dragged from a card's port.
struct LinkDragging
{
    QString fromCardId;
    friend bool operator==(const LinkDragging &, const LinkDragging &) = default;
};

} // namespace MouseSession

using PointerSession =
    std::variant<MouseSession::Idle, MouseSession::PendingCards, MouseSession::DraggingCards, MouseSession::Marquee,
                 MouseSession::PendingSelection, MouseSession::DraggingSelection, MouseSession::Panning,
                 MouseSession::PendingGroup, MouseSession::DraggingGroup, MouseSession::ResizingGroup,
                 MouseSession::LinkDragging>;

/// The culling decision of the last attachment pass; an unchanged key makes the next pass free.
struct CullKey
{
    /// The visible canvas rectangle joined with a running transition's start rectangle, grown by one card.
    QRectF padded;
    /// The generation of the card spatial index.
    quint64 generation = 0;
    std::optional<QRectF> transitionRect;
    /// Some card is animating.
    bool animating = false;

    friend bool operator==(const CullKey &, const CullKey &) = default;
};

/// The press-to-drag rule of the pointer session.
namespace PointerSessionRules {

/// Points the pointer must travel from the press before a pending gesture becomes a drag.
inline constexpr double dragThreshold = 4;

/// Whether the pointer has travelled at least `dragThreshold` from the press.
bool exceedsDragThreshold(QPointF downView, QPointF currentView);

/// The press point of a pending case; nothing for every other case.
std::optional<QPointF> pendingDownView(const PointerSession &session);

} // namespace PointerSessionRules

/// The pointer state the canvas view keeps beside the session, with its initial values.
struct PointerSessionState
{
    PointerSession mouseSession = MouseSession::Idle{};
    bool copyingReferences = false;
    bool referenceDropAllowed = true;
    std::optional<QPointF> draggingOutScreenPoint;
    QSet<QString> activeInternalDragCardIDs;
    QSet<QString> promotedDragVisualCardIDs;
    std::optional<QString> activeInternalDragGroupID;
    bool spaceHeld = false;
    bool spacePanUsed = false;
    QSet<QString> gravityEscaped;
    /// The group each dragged element started in, kept from the first step of a gesture to its end.
    std::optional<QHash<QString, QString>> gravityHomes;
    std::optional<QString> gravityAnchorCardId;
    /// The target of the drag's previous step: absent before the first step, else that target, which may be none.
    std::optional<std::optional<QString>> gravityLastTarget;
    std::optional<QString> gravityBumpGroupId;
    std::optional<QString> hoveredGroupId;
    std::optional<QString> hoveredCardId;
    std::optional<QString> highlightedGroupId;
    std::optional<QPointF> lastContextMenuCanvasPoint;
    int dragGhostRasterizationCount = 0;
};

} // namespace zelvo
