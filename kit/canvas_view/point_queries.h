#pragma once

#include <QHash>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace zelvo {

struct CanvasHitState;
struct CardRecord;
struct GroupThumbnailLayout;

/// What lies at a point, for drops, edges and snapshots. They read the canvas and change nothing but the pruning of
/// stale animation marks.
namespace CanvasPointQueries {

/// The group a drop at `point` would land in: the front-most group there, unless a card of a higher island covers
/// the point, and only while that group is still in the snapshot.
std::optional<QString> groupId(CanvasHitState &state, QPointF point, const QSet<QString> &excludingCardIds,
                               const QSet<QString> &excludingGroupIds);

/// Whether a drop at `windowPoint` reaches the canvas rather than the calendar drawer or a panel hosted outside it.
bool calendarDropReachesCanvas(const QWidget *canvas, const QWidget *calendarDrawer, bool calendarPanelExternallyHosted,
                               QPoint windowPoint);

/// The card an edge of a file attaches to: the hovered card, else a selected one, else the first listed; only
/// among cards whose layers are shown.
std::optional<QString> associationCardId(const CanvasHitState &state,
                                         const QHash<QString, QStringList> &assocCardIdsByRefId, const QString &refId,
                                         const std::optional<QString> &hoveredCardId, const QSet<QString> &selection);

/// Where a card's layer is placed: its grid cell when its group is shown as thumbnails, else its stored position.
QPointF renderedCardOrigin(const CardRecord &card, const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts);

} // namespace CanvasPointQueries

} // namespace zelvo
