#pragma once

#include "kit/canvas_view/card_layer.h"
#include "kit/database/calendar_day.h"
#include "kit/vocabulary/appearance.h"

#include <nlohmann/json_fwd.hpp>

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QSize>

#include <optional>

namespace zelvo {

struct CanvasSnapshot;

/// What an offscreen render shows besides the snapshot: the canvas transform, the look, and the per-card and
/// per-group states the view would otherwise set from selection, hover, drags and plans.
struct CanvasRenderOptions
{
    QSize size{1280, 800};
    /// The zoom; the whole canvas is fitted into the image (at most 1) without one.
    std::optional<double> scale;
    /// The canvas point at the image's top-left corner; the content's top-left (less a margin) without one.
    std::optional<QPointF> origin;
    Appearance appearance = Appearance::Light;
    /// The day the calendar chrome marks as today.
    std::optional<CalendarDay> today;

    QSet<QString> pendingCardIds;
    QHash<QString, CardLayer::InteractionState> cardStates;
    QHash<QString, int> overlapCounts;
    QSet<QString> searchDimmedCardIds;
    QSet<QString> portCardIds;
    /// Per group: "selected", "hovered", "highlighted" or "dragging".
    QHash<QString, QString> groupStates;

    // What the pointer and the coordinator would have set, played through the view's own controller.
    /// Selected cards (their edges and peers show) and selected groups.
    QSet<QString> selectedCardIds;
    QSet<QString> selectedGroupIds;
    /// The card under the pointer (its edges, peers and link port show).
    std::optional<QString> hoveredCardId;
    std::optional<QString> selectedAssociationId;
    bool showAllAssociations = false;
    /// The related-files preview: the files whose cards are peers and the relation clusters shown.
    QSet<QString> previewRefIds;
    QSet<QString> previewRelationGroupIds;

    /// Reads the optional "render" member of a snapshot file: {"pendingCardIds": [...], "cardStates": {id: state},
    /// "overlapCounts": {id: n}, "searchDimmed": [...], "ports": [...], "groupStates": {id: state}, "today":
    /// "yyyy-MM-dd", "selection": [...], "selectedGroups": [...], "hover": id, "selectedAssociation": id,
    /// "showAllAssociations": bool, "relatedFilesPreview": {"refIds": [...], "relationGroupIds": [...]}}.
    /// Throws `JsonDecodingError` for a wrong shape.
    void readDecorations(const nlohmann::json &render);
};

/// Reads the optional "associations" ([{id, fromRefId, toRefId, label?, direction?}]) and "relationGroups"
/// ([{id, kind, status?, naturalKey?, members: [{refId, role?}]}]) members of a snapshot file into the snapshot.
/// Throws `JsonDecodingError` for a wrong shape.
void readSnapshotRelations(const nlohmann::json &input, CanvasSnapshot &snapshot);

/// An offscreen picture of a snapshot and what the view would log about it.
struct CanvasRenderResult
{
    QImage image;
    /// {"attachedCards": [...], "groups": [...], "thumbnailRequests": [...], "transitions": [{"id", "kind"}...],
    /// "scale", "origin"}.
    nlohmann::json log() const;
    QStringList attachedCardIds;
    /// Card id and transition kind ("enter", "move", "exit", "instant") of the view's last application.
    QList<std::pair<QString, QString>> transitions;
    QStringList groupIds;
    QStringList thumbnailRequestRefIds;
    double scale = 1;
    QPointF origin;
    /// Where text was drawn, in image pixels.
    QList<QRectF> textRects;
};

/// Draws the snapshot through the view's own layers and scene items into an image (GUI thread). Thumbnails are not
/// decoded here: every card shows its type placeholder and the requests are logged.
CanvasRenderResult renderCanvasSnapshot(const CanvasSnapshot &snapshot, const CanvasRenderOptions &options);

/// Draws the snapshot through a canvas view of the image's size exactly as a window would: the snapshot applied,
/// the viewport set, only the cards near it attached, thumbnails asked for (never answered: every card shows its
/// type placeholder). Selection, hover and the association options are played through the view's own controller,
/// so edges, relation clusters and peers show as they would in a window; cluster images are rendered before the
/// picture is taken. The logs are the view's own (GUI thread).
CanvasRenderResult renderCanvasThroughView(const CanvasSnapshot &snapshot, const CanvasRenderOptions &options);

} // namespace zelvo
