#pragma once

// What a canvas view works out of a whole snapshot before it builds a layer: the cards' frames and facts, the
// stacking, what collapsed groups hide, the frames of the groups and the index of every card. Plain data, so a large
// space's first application can have it worked out on a worker while the snapshot is read, and the GUI thread then
// builds only the layers the viewport shows.

#include "kit/canvas_model/canvas_card_spatial_index.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_z_island_layout.h"
#include "kit/canvas_model/group_thumbnail_layout.h"
#include "kit/canvas_view/canvas_cards_by_file.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zelvo {

class DrawnFrames;

/// What a card's layer shows beyond its record and file.
struct CanvasCardFacts
{
    bool pendingMove = false;
    bool calendarRow = false;
    int referenceCount = 1;
    int spaceCount = 1;
};

/// A card whose layer is still to be built: where it is in the snapshot, the frame it is indexed at meanwhile and
/// its facts.
struct CanvasPendingCardLayer
{
    qsizetype cardIndex = 0;
    QRectF frame;
    CanvasCardFacts facts;
};

/// The order waiting layers are built in: nearest a point first, then the ids added later in turn. The ranked ones
/// are sorted a share at a time as the building reaches them, so placing a large space's waiting cards costs one
/// pass over them, not a sort of them all, and the order is the same as a whole sort's.
class CanvasPendingLayerOrder
{
public:
    /// Ranks these ids by their squared distances (ids are unique).
    void reset(std::vector<std::pair<double, QString>> ranked);
    /// After every ranked one and every one added before.
    void append(const QString &id) { m_added.append(id); }
    void clear() { *this = {}; }
    bool atEnd() const { return m_next >= m_ranked.size() && m_addedNext >= m_added.size(); }
    /// The next id to build. Not at the end.
    QString next();

    /// Ranked this many at a time.
    static constexpr size_t rankedShare = 2048;

private:
    std::vector<std::pair<double, QString>> m_ranked;
    size_t m_next = 0;
    size_t m_sortedEnd = 0;
    QStringList m_added;
    qsizetype m_addedNext = 0;
};

/// The loose cards under the ghost label: each one's left edge and bottom (x, y), and how many stand at each left
/// edge and each bottom, so that the leftmost and lowest are known also after the card at an edge went or moved.
struct CanvasGhostLabelBounds
{
    QHash<QString, QPointF> corners;
    std::map<double, qsizetype> lefts;
    std::map<double, qsizetype> bottoms;

    void add(const QString &cardId, QPointF corner);
    void remove(const QString &cardId);
    double left() const { return lefts.empty() ? 0 : lefts.begin()->first; }
    double bottom() const { return bottoms.empty() ? 0 : bottoms.rbegin()->first; }
    bool operator==(const CanvasGhostLabelBounds &) const = default;
};

/// What collapsed groups, stacks, thumbnail hosts and calendar lanes leave shown.
struct CanvasVisibility
{
    QSet<QString> hiddenGroupIds;
    QSet<QString> hiddenCardIds;
    QHash<QString, GroupThumbnailLayout> thumbnailLayouts;
    QSet<QString> thumbnailStackedGroupIds;
    QHash<QString, QRectF> calendarItemFrames;

    /// Worked out from the snapshot `frames` was built on.
    static CanvasVisibility of(const CanvasSnapshot &snapshot, const DrawnFrames &frames);
};

/// How many cards show each file.
QHash<QString, int> canvasCardsPerRef(const CanvasSnapshot &snapshot);
/// Where each group's cards stand in the list, ascending.
QHash<QString, QList<qsizetype>> canvasCardPlacesByGroup(const QList<CardRecord> &cards);
/// The files that associations and relation groups join: their cards' layers are built at once, so edges find
/// their ends.
QSet<QString> canvasJoinedRefIds(const CanvasSnapshot &snapshot);
/// The cards of the group and of its direct child groups.
QList<const CardRecord *> canvasMemberCards(const DrawnFrames &frames, const QString &groupId);
/// The frame the group is drawn at.
QRectF canvasDrawnGroupFrame(const GroupRecord &group, const DrawnFrames &frames,
                             const QHash<QString, GroupThumbnailLayout> &thumbnailLayouts);
/// A card's facts: `owner` is its group, if any.
CanvasCardFacts canvasCardFacts(const CardRecord &card, const FileRefRecord &ref, const GroupRecord *owner,
                                const QSet<QString> &statusCardIds, const QHash<QString, int> &cardsPerRef,
                                const QHash<QString, int> &spaceCountByRefId);

/// The whole-space part of a view's first application of one snapshot, worked out on any thread. It serves only an
/// application of that very snapshot (its lists and tables shared with the one it was made from, so nothing was
/// edited since) with the same pending cards; any other application works everything out itself.
class CanvasAttachPreparation
{
public:
    /// A first application of more cards than this builds only the layers near the viewport at once.
    static constexpr int layersBuiltAtOnce = 256;
    /// Worked out from the snapshot, with the pending moves its records carry. Any thread.
    static std::shared_ptr<CanvasAttachPreparation> make(const CanvasSnapshot &snapshot);
    /// Made for a snapshot whose first application builds its layers in slices; nothing for a smaller one.
    static std::shared_ptr<CanvasAttachPreparation> makeIfLarge(const CanvasSnapshot &snapshot);
    ~CanvasAttachPreparation();

    /// Whether this was worked out from exactly `snapshot` with these pending cards, and no view took it up yet.
    bool serves(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds) const;

    /// Set by the view that takes it up, which moves its parts out: it serves no other.
    bool taken = false;

    /// The snapshot it was made from; `frames` points into it.
    CanvasSnapshot snapshot;
    QSet<QString> pendingCardIds;
    std::unique_ptr<DrawnFrames> frames;
    QHash<QString, int> cardsPerRef;
    QHash<QString, int> pendingCountsByGroupId;
    QSet<QString> statusCardIds;
    CanvasVisibility visibility;
    CanvasZIslandStacking stacking;
    CanvasZIslandLayout zIslandLayout;
    /// Where the cards of files that links join stand in the snapshot.
    QList<qsizetype> joinedCardIndexes;
    /// Where each group's cards stand in the snapshot, ascending: the view's index of card places starts from it.
    QHash<QString, QList<qsizetype>> cardPlacesByGroup;
    /// Every card whose file the snapshot holds, at its drawn frame, with its facts.
    QHash<QString, CanvasPendingCardLayer> cards;
    /// The frames of `cards`.
    CanvasCardSpatialIndex index;
    /// The ids of `cards` in the snapshot's order, for the waiting layers' order (the distances left to fill in),
    /// and their frames' centres.
    std::vector<std::pair<double, QString>> order;
    std::vector<QPointF> orderCentres;
    /// Each group's drawn frame, and the count of the cards it and its direct children hold.
    QHash<QString, QRectF> groupFrames;
    QHash<QString, int> groupCardCounts;
    /// Every card by file, for the edges.
    CanvasCardsByFile cardsByFile;
    /// The loose cards under the ghost label, each at its pending frame's height (the default one for a card whose
    /// file the snapshot lacks).
    CanvasGhostLabelBounds ghostLabel;

private:
    CanvasAttachPreparation();
};

} // namespace zelvo
