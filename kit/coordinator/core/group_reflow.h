#pragma once

#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_model/group_arrangement.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class Database;
class DatabaseQueue;
struct CanvasSnapshot;

/// The one re-layout of groups and blocks after an edit: measuring cards and groups, arranging a plain group's
/// members by its rule, re-laying a block by its lanes and fitting a group's frame to its contents. It works on rows
/// read once and keeps them up to date as it goes, so that any number of groups is re-laid from one read; the
/// writes it collects go to the store in one transaction. Start-up healing and every canvas edit use it.
class GroupReflow final
{
public:
    struct Plan
    {
        /// Final frames, in the order the groups were first written.
        QList<std::pair<QString, QRectF>> frames;
        /// Final card positions with the cards' z values, in the order the cards were first written.
        QList<std::pair<QString, QPointF>> cardPositions;
        /// Groups whose arrangement consumed their top-level group's stow anchor.
        QSet<QString> consumedStowAnchors;
        bool isEmpty() const { return frames.isEmpty() && cardPositions.isEmpty() && consumedStowAnchors.isEmpty(); }
    };

    /// `refsById`: the file references the cards show (aspect ratios, names, dates). `snapshotGroupIds`: the groups
    /// the canvas shows; the frame of a shown group encloses only its shown child groups.
    GroupReflow(QList<GroupRecord> groups, QList<CardRecord> cards, QHash<QString, FileRefRecord> refsById,
                std::optional<QSet<QString>> snapshotGroupIds = std::nullopt);
    /// Where the cards of each group stand in `cards`, in the order of the rows; a group without cards has no entry.
    using CardsByGroup = QHash<QString, QList<qsizetype>>;
    static CardsByGroup cardsByGroupOf(const QList<CardRecord> &cards);
    /// As above, with the cards of each group already filed: `cardsByGroup` must be `cardsByGroupOf(cards)` (kept
    /// rows keep it as they change, so that a re-layout need not file every card of the space).
    GroupReflow(QList<GroupRecord> groups, QList<CardRecord> cards, QHash<QString, FileRefRecord> refsById,
                std::optional<QSet<QString>> snapshotGroupIds, CardsByGroup cardsByGroup);
    /// Reads the space's groups and cards in one read transaction; references and shown groups from `snapshot`.
    /// Throws the store's error.
    static GroupReflow read(DatabaseQueue &db, const QString &sessionId, const CanvasSnapshot &snapshot);

    const QList<GroupRecord> &groups() const { return m_groups; }
    /// The cards as the re-layout left them.
    const QList<CardRecord> &cards() const;
    const GroupRecord *group(const QString &id) const;
    /// Whether any card sits in the group.
    bool holdsCards(const QString &groupId) const { return m_cardsByGroup.contains(groupId); }
    const Plan &plan() const { return m_plan; }
    /// Where the cards of each group stand in `cards()` (a re-layout moves cards, never into another group).
    const CardsByGroup &cardsByGroup() const { return m_cardsByGroup; }

    /// Top to bottom, then left to right, then by id: the order in which groups are read off the canvas.
    static bool readingOrder(const GroupRecord &a, const GroupRecord &b)
    {
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        return a.id < b.id;
    }

    /// The size at which the card is drawn.
    QSizeF cardRenderSize(const CardRecord &card) const;
    /// No card of a reflow without cards renders wider or taller than this.
    static QSizeF largestCardRenderSize();
    /// The frame of a group that just holds these cards.
    QRectF groupBounds(const QList<CardRecord> &cards) const;
    /// The frame the group should have around its contents; nothing when there is nothing to enclose.
    std::optional<QRectF> expectedFrame(const QString &groupId);
    /// The block's lane layout as the rows stand; nothing for a plain group or a block without configuration.
    std::optional<FlowBlockLayout::Result> blockLayout(const GroupRecord &block) const;
    QList<FlowBlockLayout::Item> layoutItems(const GroupRecord &block, const QList<GroupRecord> &groups,
                                             const QList<CardRecord> &cards) const;

    /// A block is re-laid by its lanes; otherwise (with `arrangeAutomatically` and the group's automatic arrangement
    /// on) its members are arranged by its rule, and its frame is fitted to its contents.
    void reflow(const QString &groupId, bool arrangeAutomatically);
    /// Positions of members and child groups by the lanes, and the block's frame. Nothing for a plain group.
    void reflowBlock(const QString &blockId);
    /// Arranges a plain group's members by its rule; consumes its stow anchor.
    void arrangeMembers(const QString &groupId);
    /// The plain group's members as the rows stand (cards, then shown child groups).
    QList<GroupArrangement::Item> members(const QString &groupId) const;
    /// The width a plain group's arrangement fills.
    static double contentWidth(const GroupRecord &group);
    /// Puts the members at the arranged frames (relative to the content origin); a child group's cards travel with
    /// its corner. Consumes the stow anchor.
    void placeMembers(const QString &groupId, const QList<GroupArrangement::Item> &arranged);
    /// The automatically arranged plain parents of these groups, reflowed with arrangement.
    void reflowAutomaticParents(const QStringList &groupIds);

    /// Writes the plan in one transaction. Throws the store's error; then nothing is written.
    void write(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId) const;
    /// Writes the plan inside the caller's open write transaction. Throws the store's error.
    void write(Database &db, const QString &sessionId) const;
    /// Writes the plan as `write` does, only when `condition` holds at the start of the write transaction; whether it
    /// wrote (true for an empty plan). Throws the store's error; then nothing is written.
    bool writeIf(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                 const std::function<bool(Database &)> &condition) const;

private:
    void indexGroups();
    void setFrame(const QString &groupId, const QRectF &frame);
    void moveCard(qsizetype index, QPointF position);
    /// The card at `index` as the re-layout left it.
    const CardRecord &card(qsizetype index) const;
    QList<qsizetype> cardIndexesOf(const QString &groupId) const;
    QList<qsizetype> childIndexesOf(const QString &groupId) const;

    QList<GroupRecord> m_groups;
    /// The rows as given, shared with the caller's while the re-layout moves none of them in place.
    mutable QList<CardRecord> m_cards;
    /// The cards moved while `m_cards` was shared, by their index: a move copies that card, not every card of the
    /// space. `cards()` takes them into the rows.
    mutable QHash<qsizetype, CardRecord> m_movedCards;
    QHash<QString, FileRefRecord> m_refs;
    std::optional<QSet<QString>> m_snapshotGroupIds;
    QHash<QString, qsizetype> m_groupIndex;
    CardsByGroup m_cardsByGroup;
    QHash<QString, QList<qsizetype>> m_childrenByParent;
    Plan m_plan;
    /// Where each card's entry stands in `m_plan.cardPositions`, so that a large reflow stays linear.
    QHash<QString, qsizetype> m_cardPositionIndex;
    /// The index into the cards of each entry of `m_plan.cardPositions`, in its order.
    QList<qsizetype> m_plannedCardRows;
};

} // namespace zelvo
