#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <memory>

namespace zelvo {

class CardLayer;
class Layer;
struct CanvasSnapshot;
struct CardRecord;
struct FileRefRecord;

/// The animations a snapshot application asks of card layers: the staggered fade-and-scale-in of entering cards,
/// the fade-and-shrink of leaving ones, and the flight of member cards into and out of a group's collapsed box.
/// Plain logic over layers; the times come from the layers' driver clock.
struct EnterExitAnimation
{
    enum class CollapsedMemberKind { Expand, Collapse };
    struct CollapsedMemberTransition
    {
        QString groupId;
        CollapsedMemberKind kind = CollapsedMemberKind::Collapse;
        /// The centre of the collapsed face, canvas coordinates.
        QPointF boxCenter;
        friend bool operator==(const CollapsedMemberTransition &, const CollapsedMemberTransition &) = default;
    };

    /// The delay between consecutive entering or moving cards: the whole wave fits in the stagger budget, no step
    /// longer than the base stagger, none for a single card.
    static double staggerStep(qsizetype count);

    /// Fades and scales the layer in after `staggerIndex` × `stagger` seconds; it shows the start values meanwhile.
    static void animateEnter(Layer &layer, int staggerIndex, double stagger);
    /// Fades and shrinks a leaving layer; `finished` runs once the fade has ended or was removed.
    static void animateExit(Layer &layer, std::function<void()> finished);
    /// Moves the card into (collapse) or out of (expand) the group's box. A collapse hides the layer when it ends,
    /// unless the card was expanded again meanwhile.
    static void animateCollapsedMember(const std::shared_ptr<CardLayer> &layer,
                                       const CollapsedMemberTransition &transition, bool reduceMotion);

    /// Up to four references of the group's members, topmost-leftmost first, for its collapsed preview.
    static QList<FileRefRecord> collapsedThumbnailRefs(const QString &groupId, const CanvasSnapshot &snapshot);
    /// The same from the group's member cards already at hand.
    static QList<FileRefRecord> collapsedThumbnailRefs(QList<const CardRecord *> members,
                                                       const CanvasSnapshot &snapshot);
};

} // namespace zelvo
