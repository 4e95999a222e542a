#pragma once

#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_model/group_thumbnail_layout.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

struct CanvasSnapshot;
struct CardRecord;
struct GroupRecord;

/// Whether a card reference may be dropped at a point of a group, and into which lane.
struct ReferenceSlot
{
    bool isValid = false;
    std::optional<QString> slot;

    friend bool operator==(const ReferenceSlot &, const ReferenceSlot &) = default;
};

/// Where the cards and blocks of one snapshot are drawn: block lane layouts, the frames of a group's direct cards,
/// the frame a card is drawn at in whatever holds it, and the lane a reference may be dropped into. Depends on
/// nothing but the snapshot, so the renderer, the pointer handlers and the coordinator agree on where a card is.
///
/// Built once per snapshot: the cards and child groups of every group are indexed in one pass, so asking about every
/// group costs the members of each rather than a scan of the whole snapshot per group. Block and thumbnail layouts
/// are computed on first use and kept. The snapshot must outlive the object and stay unchanged while it lives. Not for use from several threads.
class DrawnFrames final
{
public:
    explicit DrawnFrames(const CanvasSnapshot &snapshot);
    ~DrawnFrames();

    DrawnFrames(const DrawnFrames &) = delete;
    DrawnFrames &operator=(const DrawnFrames &) = delete;

    /// A calendar row's size, for a calendar card the layout has no frame for.
    static constexpr QSizeF calendarRowSize{126, 28};
    /// The item size of a child group inside a block, whatever its own frame.
    static constexpr QSizeF collapsedGroupSize{162, 146};

    /// The card size rule: the card's display mode and its file reference's aspect ratio (none when the snapshot
    /// lacks the reference).
    QSizeF cardSize(const CardRecord &card) const;

    /// The lane layout of a flow or calendar block; nothing for a plain group or a block without configuration.
    std::optional<FlowBlockLayout::Result> flowLayoutResult(const GroupRecord &group) const;

    /// One frame per card directly in the group, in snapshot order, at the stored origin with the card size rule.
    QList<QRectF> directCardFrames(const QString &groupId) const;

    /// The cards directly in the group, in snapshot order.
    const QList<const CardRecord *> &directCards(const QString &groupId) const;
    /// The groups whose parent is `groupId`, in snapshot order.
    const QList<const GroupRecord *> &childGroups(const QString &groupId) const;

    /// The frame the card is drawn at: in a calendar block its stored origin with its lane item's size (a calendar
    /// row without one), in a thumbnail host its tile, otherwise its stored origin with the card size rule.
    QRectF renderedCardFrame(const CardRecord &card) const;

    /// Card by id; the first in snapshot order wins when two share an id.
    const QHash<QString, CardRecord> &cardsById() const;

    /// Whether a reference may be dropped at `point` of `block`, and into which lane: anywhere in a plain group;
    /// in a flow block the stage under the point; in a calendar block only a day lane.
    ReferenceSlot referenceSlot(QPointF point, const GroupRecord &block) const;

    // The same questions for one call, without keeping an index.
    static std::optional<FlowBlockLayout::Result> flowLayoutResult(const GroupRecord &group,
                                                                   const CanvasSnapshot &snapshot);
    static QList<QRectF> directCardFrames(const QString &groupId, const CanvasSnapshot &snapshot);
    static QRectF renderedCardFrame(const CardRecord &card, const CanvasSnapshot &snapshot);
    static QHash<QString, CardRecord> cardsById(const CanvasSnapshot &snapshot);
    static ReferenceSlot referenceSlot(QPointF point, const GroupRecord &block, const CanvasSnapshot &snapshot);

private:
    struct Index;
    const CanvasSnapshot &m_snapshot;
    std::unique_ptr<Index> m_index;
};

} // namespace zelvo
