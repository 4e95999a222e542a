/*
 * Works out which group frames no longer match what the groups hold, and collects the frame and
 * card writes that bring them back in line. HealState keeps the rows in memory; healPass compares
 * each candidate with the frame the state derives and reflows those that differ, changing the rows
 * and the Plan together so that later groups build on earlier results. Groups with a parent go
 * first and the others after them, because an outer frame is computed from the inner ones.
 * Planning stores nothing: the finished Plan reaches the database only through write.
 */
#include "kit/coordinator/group_frame_healer.h"

#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_model/group_arrangement.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/database/block_config.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/store/session_store.h"

#include <QHash>

#include <cmath>
#include <optional>

namespace zelvo::GroupFrameHealer {

namespace {

// Size of a calendar block's card as layout input, and its render size when the block's layout
// gives no frame for it.
constexpr QSizeF calendarCardSize{126, 28};
// Child groups enter a block's layout with this size whatever their stored width and height are;
// reflowBlock sets the real frame afterwards.
constexpr QSizeF memberGroupSize{162, 146};

/// The stored rows as the heal changes them, standing in for the fresh reads of healing group by group.
class HealState
{
public:
    HealState(QList<GroupRecord> groups, QList<CardRecord> cards, const CanvasSnapshot &snapshot)
        : m_groups(std::move(groups)), m_cards(std::move(cards)), m_snapshot(snapshot)
    {
        // The indexes hold positions in the lists. They stay valid because the heal only changes
        // coordinates and sizes in place: adding, removing or reordering rows, or changing a
        // groupId or parentId, would require rebuilding them.
        for (qsizetype i = 0; i < m_groups.size(); ++i)
            m_groupIndex.insert(m_groups[i].id, i);
        for (qsizetype i = 0; i < m_cards.size(); ++i) {
            m_cardIndex.insert(m_cards[i].id, i);
            if (m_cards[i].groupId)
                m_cardsByGroup[*m_cards[i].groupId].append(i);
        }
        for (qsizetype i = 0; i < m_groups.size(); ++i) {
            if (m_groups[i].parentId)
                m_childrenByParent[*m_groups[i].parentId].append(i);
        }
    }

    const QList<CardRecord> &cards() const { return m_cards; }

    // Null for an id without a row. The pointer leads into the live list, so it shows what
    // setFrame has written so far.
    const GroupRecord *group(const QString &id) const
    {
        const auto it = m_groupIndex.constFind(id);
        return it == m_groupIndex.constEnd() ? nullptr : &m_groups[*it];
    }

    // The frame the group should have, given the rows as they now stand: a block takes its
    // layout's frame, any other group the padded union of its cards and child groups. None when
    // there is nothing to derive a frame from, which healPass treats as nothing to heal.
    std::optional<QRectF> expectedFrame(const QString &groupId) const
    {
        const GroupRecord *stored = group(groupId);
        if (stored && stored->kind != GroupRecord::Kind::Plain) {
            const std::optional<FlowBlockLayout::Result> layout = blockLayout(*stored);
            if (!layout)
                return std::nullopt;
            return layout->frame;
        }
        // The snapshot's children of the group, as the rows now stand, in stored order.
        QSet<QString> snapshotChildren;
        for (const GroupRecord &child : GroupHierarchy::children(groupId, m_snapshot.groups))
            snapshotChildren.insert(child.id);
        QRectF united;
        // Tells a group without content from one whose content has been united, and lets the first
        // frame start the union instead of the default rectangle at the origin.
        bool any = false;
        const auto add = [&](const QRectF &frame) {
            united = any ? united.united(frame) : frame;
            any = true;
        };
        // Every stored card of the group counts here, while child groups count only if the
        // snapshot also has them.
        for (const qsizetype index : m_cardsByGroup.value(groupId)) {
            const CardRecord &card = m_cards[index];
            add(QRectF(QPointF(card.x, card.y), cardRenderSize(card)));
        }
        for (const qsizetype index : m_childrenByParent.value(groupId)) {
            const GroupRecord &child = m_groups[index];
            // The snapshot only decides which children take part; their geometry comes from the
            // rows, so a child healed earlier counts with its new frame.
            if (snapshotChildren.contains(child.id))
                add(QRectF(child.x, child.y, child.w, child.h));
        }
        if (!any)
            return std::nullopt;
        // Padding goes on the left, right and bottom, the header height on top. If padding were 10
        // and the header 30, content at (100, 200) sized 300 x 150 would give a frame at (90, 170)
        // sized 320 x 190.
        const QRectF enclosing(united.x() - CanvasLayout::groupPadding,
                               united.y() - CanvasLayout::groupHeaderHeight,
                               united.width() + 2 * CanvasLayout::groupPadding,
                               CanvasLayout::groupHeaderHeight + united.height() + CanvasLayout::groupPadding);
        return stored ? GroupArrangement::frame(enclosing, *stored) : enclosing;
    }

    /// Re-lays the group as a reflow without automatic arrangement does, recording the writes.
    void reflow(const QString &groupId, Plan &plan)
    {
        const GroupRecord *stored = group(groupId);
        if (stored && stored->kind != GroupRecord::Kind::Plain) {
            reflowBlock(*stored, plan);
            return;
        }
        // A group known to the snapshot but without a row can still have an expected frame; it is
        // not written, since setFrame needs an existing row.
        if (const std::optional<QRectF> frame = expectedFrame(groupId); frame && stored)
            setFrame(groupId, *frame, plan);
    }

private:
    // The size a card is drawn at. Inside a calendar block it comes from the block's layout,
    // elsewhere from the file's aspect ratio and the display mode; a card whose file reference is
    // not in the snapshot is sized without a ratio.
    QSizeF cardRenderSize(const CardRecord &card) const
    {
        if (card.groupId) {
            const GroupRecord *owner = group(*card.groupId);
            if (owner && owner->kind == GroupRecord::Kind::Calendar) {
                if (const auto layout = blockLayout(*owner)) {
                    const auto frame = layout->itemFrames.constFind(card.id);
                    if (frame != layout->itemFrames.constEnd())
                        return frame->size();
                }
                return calendarCardSize;
            }
        }
        const auto ref = m_snapshot.refsById.constFind(card.fileRefId);
        const std::optional<double> ratio =
            ref == m_snapshot.refsById.constEnd() ? std::nullopt : CanvasLayout::usableAspectRatio(ref->aspectRatio);
        return CanvasLayout::cardSize(ratio, card.displayMode);
    }

    QList<FlowBlockLayout::Item> layoutItems(const GroupRecord &block, const QList<GroupRecord> &groups,
                                             const QList<CardRecord> &cards) const
    {
        const bool calendar = block.kind == GroupRecord::Kind::Calendar;
        QList<FlowBlockLayout::Item> items;
        for (const CardRecord &card : cards) {
            // The groupId is optional, so a card outside any group matches no block. In a calendar
            // block the fixed size also prevents endless recursion: cardRenderSize would ask
            // blockLayout for the same block, which would come back here.
            if (card.groupId == block.id)
                items.append({card.id, false, card.slot, card.slotOrder,
                              calendar ? calendarCardSize : cardRenderSize(card)});
        }
        for (const GroupRecord &child : groups) {
            if (child.parentId == block.id)
                items.append({child.id, true, child.slot, child.slotOrder, memberGroupSize});
        }
        return items;
    }

    // Lays the block out from the current rows at its current position. None for a plain group,
    // for a block without a configuration, and for a calendar block that the projection does not
    // return or returns without a configuration.
    std::optional<FlowBlockLayout::Result> blockLayout(const GroupRecord &block) const
    {
        if (block.kind == GroupRecord::Kind::Plain || !block.blockConfig)
            return std::nullopt;
        if (block.kind == GroupRecord::Kind::Flow)
            return FlowBlockLayout::layout(QPointF(block.x, block.y), *block.blockConfig,
                                           layoutItems(block, m_groups, m_cards));
        // A calendar block is laid out from projected groups, cards and configuration rather than
        // from the raw rows. Only the origin still comes from the stored block.
        const CalendarBlockProjection::Projection projected =
            CalendarBlockProjection::project(m_groups, m_cards, m_snapshot.refsById);
        for (const GroupRecord &candidate : projected.groups) {
            if (candidate.id != block.id)
                continue;
            if (!candidate.blockConfig)
                return std::nullopt;
            return FlowBlockLayout::layout(QPointF(block.x, block.y), *candidate.blockConfig,
                                           layoutItems(candidate, projected.groups, projected.cards));
        }
        return std::nullopt;
    }

    // Moves the block's cards and child groups to their layout positions, then sets the block's
    // own frame. The layout is computed once before any row changes, so the moves made here cannot
    // shift the targets of later items. Items without a position in the layout stay where they
    // are.
    void reflowBlock(const GroupRecord &block, Plan &plan)
    {
        const std::optional<FlowBlockLayout::Result> layout = blockLayout(block);
        if (!layout)
            return;
        const QString blockId = block.id;
        for (const qsizetype index : m_cardsByGroup.value(blockId)) {
            const auto position = layout->positions.constFind(m_cards[index].id);
            if (position != layout->positions.constEnd())
                moveCard(index, *position, plan);
        }
        for (const qsizetype childIndex : m_childrenByParent.value(blockId)) {
            const GroupRecord child = m_groups[childIndex];
            const auto target = layout->positions.constFind(child.id);
            if (target == layout->positions.constEnd())
                continue;
            const QList<qsizetype> members = m_cardsByGroup.value(child.id);
            // Without cards there are no bounds to measure, so the child keeps its stored size and
            // only its corner moves.
            if (members.isEmpty()) {
                if (QPointF(child.x, child.y) != *target)
                    setFrame(child.id, QRectF(*target, QSizeF(child.w, child.h)), plan);
                continue;
            }
            const QRectF bounds = memberBounds(members);
            // The cards shift together and keep their arrangement. With bounds starting at (40,
            // 60) and a target of (100, 60) the offset is (60, 0), so each card moves 60 to the
            // right.
            const QPointF offset = *target - bounds.topLeft();
            if (!offset.isNull()) {
                for (const qsizetype member : members)
                    moveCard(member, QPointF(m_cards[member].x, m_cards[member].y) + offset, plan);
            }
            // Shifting the cards does not change their extent, so the size measured before the
            // move still holds. The child's stored size is replaced by the one its cards need.
            const QRectF frame(*target, bounds.size());
            if (frame != QRectF(child.x, child.y, child.w, child.h))
                setFrame(child.id, frame, plan);
        }
        const GroupRecord *now = group(blockId);
        if (now && layout->frame != QRectF(now->x, now->y, now->w, now->h))
            setFrame(blockId, layout->frame, plan);
    }

    // The frame that encloses these cards with padding and header. The list must not be empty: the
    // zero start values would then yield a frame around the origin.
    QRectF memberBounds(const QList<qsizetype> &members) const
    {
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        bool first = true;
        for (const qsizetype index : members) {
            const CardRecord &card = m_cards[index];
            const QSizeF size = cardRenderSize(card);
            // The first card seeds all four limits; otherwise the initial zeros would take part,
            // and a single card at x 500 would stretch the bounds back to 0.
            minX = first ? card.x : std::min(minX, card.x);
            minY = first ? card.y : std::min(minY, card.y);
            maxX = first ? card.x + size.width() : std::max(maxX, card.x + size.width());
            maxY = first ? card.y + size.height() : std::max(maxY, card.y + size.height());
            first = false;
        }
        return QRectF(minX - CanvasLayout::groupPadding, minY - CanvasLayout::groupHeaderHeight,
                      (maxX - minX) + 2 * CanvasLayout::groupPadding,
                      (maxY - minY) + CanvasLayout::groupHeaderHeight + CanvasLayout::groupPadding);
    }

    // Updates the row and records the write. The id must belong to a stored group, because the
    // index lookup answers 0 for an unknown one and the first row would be overwritten.
    void setFrame(const QString &groupId, const QRectF &frame, Plan &plan)
    {
        GroupRecord &stored = m_groups[m_groupIndex.value(groupId)];
        stored.x = frame.x();
        stored.y = frame.y();
        stored.w = frame.width();
        stored.h = frame.height();
        // Keeps one write per group, the last one. A child fitted in the first pass can get
        // another frame when its block is laid out in the second.
        plan.frames.removeIf([&](const FrameWrite &write) { return write.groupId == groupId; });
        plan.frames.append({groupId, frame});
    }

    void moveCard(qsizetype index, QPointF position, Plan &plan)
    {
        CardRecord &card = m_cards[index];
        if (QPointF(card.x, card.y) == position)
            return;
        card.x = position.x();
        card.y = position.y();
        // A card moved twice keeps only its final position. Its present zOrder goes along
        // unchanged, so a move does not alter the stacking.
        plan.cards.removeIf([&](const CardWrite &write) { return write.cardId == card.id; });
        plan.cards.append({card.id, position, card.zOrder});
    }

    QList<GroupRecord> m_groups;
    QList<CardRecord> m_cards;
    // Held by reference, so the snapshot must outlive the state.
    const CanvasSnapshot &m_snapshot;
    QHash<QString, qsizetype> m_groupIndex;
    QHash<QString, qsizetype> m_cardIndex;
    QHash<QString, QList<qsizetype>> m_cardsByGroup;
    QHash<QString, QList<qsizetype>> m_childrenByParent;
};

// One differing coordinate or dimension is enough, but a difference of up to half a unit is
// tolerated: against an expected x of 100, 100.5 still passes and 100.6 is stale.
bool isStale(const GroupRecord &record, const QRectF &expected)
{
    return std::abs(record.x - expected.x()) > 0.5 || std::abs(record.y - expected.y()) > 0.5
        || std::abs(record.w - expected.width()) > 0.5 || std::abs(record.h - expected.height()) > 0.5;
}

/// One pass over `candidates` (snapshot records): reflows each stale one. Answers whether any was reflowed.
bool healPass(HealState &state, const QList<GroupRecord> &candidates, Plan &plan)
{
    bool reflowed = false;
    for (const GroupRecord &record : candidates) {
        // The expectation comes from the changing rows but is compared with the candidate as
        // passed in. A group can therefore count as reflowed although its rows were already right
        // and no write was added.
        const std::optional<QRectF> expected = state.expectedFrame(record.id);
        if (!expected || !isStale(record, *expected))
            continue;
        state.reflow(record.id, plan);
        reflowed = true;
    }
    return reflowed;
}

} // namespace

Plan plan(const QList<GroupRecord> &groups, const QList<CardRecord> &cards, const CanvasSnapshot &snapshot)
{
    Plan result;
    HealState state(groups, cards, snapshot);

    QList<GroupRecord> children;
    QSet<QString> childIds;
    for (const GroupRecord &group : snapshot.groups) {
        if (group.parentId) {
            children.append(group);
            childIds.insert(group.id);
        }
    }
    healPass(state, children, result);

    // The others are judged on the records as a reload after the children's heal would show them.
    QList<GroupRecord> others;
    QList<GroupRecord> current;
    for (const GroupRecord &group : snapshot.groups) {
        // Takes the healed row in place of the snapshot's record, keeping the snapshot's order;
        // groups without a row drop out.
        if (const GroupRecord *now = state.group(group.id))
            current.append(*now);
    }
    QSet<QString> visibleCardIds;
    for (const CardRecord &card : snapshot.cards)
        visibleCardIds.insert(card.id);
    QList<CardRecord> visibleCards;
    for (const CardRecord &card : state.cards()) {
        if (visibleCardIds.contains(card.id))
            visibleCards.append(card);
    }
    // With no writes so far the snapshot's records still hold. Otherwise the projection runs again
    // over the healed rows, limited to the groups and cards the snapshot shows.
    const QList<GroupRecord> projected =
        result.isEmpty() ? snapshot.groups
                         : CalendarBlockProjection::project(current, visibleCards, snapshot.refsById).groups;
    for (const GroupRecord &group : projected) {
        if (!childIds.contains(group.id))
            others.append(group);
    }
    healPass(state, others, result);
    return result;
}

Plan plan(DatabaseQueue &db, const QString &sessionId, const CanvasSnapshot &snapshot)
{
    // Fetches groups and cards within one read call and copies them into lists, so the planning
    // itself runs outside the database access.
    const auto [groups, cards] = db.read([&](Database &database) {
        const std::vector<GroupRecord> groupRows = fetchRecords<GroupRecord>(
            database, QStringLiteral("SELECT * FROM groups WHERE session_id = ?"), SqlArguments{sessionId});
        const std::vector<CardRecord> cardRows = fetchRecords<CardRecord>(
            database, QStringLiteral("SELECT * FROM cards WHERE session_id = ?"), SqlArguments{sessionId});
        return std::pair(QList<GroupRecord>(groupRows.begin(), groupRows.end()),
                         QList<CardRecord>(cardRows.begin(), cardRows.end()));
    });
    return plan(groups, cards, snapshot);
}

void write(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId, const Plan &plan)
{
    std::vector<SessionStore::CanvasGroupFrame> frames;
    for (const FrameWrite &frame : plan.frames)
        frames.push_back({frame.groupId, frame.frame.x(), frame.frame.y(), frame.frame.width(),
                          frame.frame.height()});
    std::vector<SessionStore::CanvasCardMove> moves;
    for (const CardWrite &card : plan.cards)
        moves.push_back({card.cardId, card.position.x(), card.position.y(), card.zOrder});
    // Frames and card moves go to the store in a single call. There is no early exit for an empty
    // plan: the call is then made with two empty lists.
    SessionStore(db).applyCanvasGroupMutation(frames, moves, {}, {}, {}, sessionId);
}

} // namespace zelvo::GroupFrameHealer
