/*
 * Re-lays groups and their members on a working copy of the group and card rows, and collects the
 * resulting frames and card positions in a plan that can be written later. `reflow` is the main
 * way in: a block is laid out by its lanes, a plain group is arranged if asked and then fitted
 * around its members. Changes go through `setFrame` and `moveCard`, which update the working rows
 * and the plan together, so a later step sees what earlier ones did. Moved cards may be kept apart
 * from the card list, so current positions are read through `card` or `cards`. The write methods
 * store the plan and leave it in place.
 */
#include "kit/coordinator/core/group_reflow.h"

#include "kit/canvas_model/calendar_block_projection.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_arrangement.h"
#include "kit/database/block_config.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/store/session_store.h"

#include <algorithm>

namespace zelvo {

namespace {

// The nominal sizes used where no real one applies: for cards in a calendar, and for child groups
// inside a block, whose stored width and height do not count in the lane layout.
constexpr QSizeF calendarCardSize{126, 28};
constexpr QSizeF memberGroupSize{162, 146};

} // namespace

// Without `snapshotGroupIds` no group counts as hidden, so `expectedFrame` takes all stored
// children into account. The indexes are built from the members, since the parameters have been
// moved from by then.
GroupReflow::GroupReflow(QList<GroupRecord> groups, QList<CardRecord> cards, QHash<QString, FileRefRecord> refsById,
                         std::optional<QSet<QString>> snapshotGroupIds)
    : m_groups(std::move(groups)), m_cards(std::move(cards)), m_refs(std::move(refsById)),
      m_snapshotGroupIds(std::move(snapshotGroupIds))
{
    indexGroups();
    m_cardsByGroup = cardsByGroupOf(m_cards);
}

// Spares the filing when the caller already has it. The map holds positions in `cards`, so it must
// have been made from the same rows in the same order; the assertion compares them in debug builds
// only.
GroupReflow::GroupReflow(QList<GroupRecord> groups, QList<CardRecord> cards, QHash<QString, FileRefRecord> refsById,
                         std::optional<QSet<QString>> snapshotGroupIds, CardsByGroup cardsByGroup)
    : m_groups(std::move(groups)), m_cards(std::move(cards)), m_refs(std::move(refsById)),
      m_snapshotGroupIds(std::move(snapshotGroupIds)), m_cardsByGroup(std::move(cardsByGroup))
{
    Q_ASSERT_X(m_cardsByGroup == cardsByGroupOf(m_cards), "GroupReflow::GroupReflow",
               "the cards filed by group must be those of the rows");
    indexGroups();
}

// Both maps hold row positions. They stay valid because the re-layout changes rows in place and
// does not add, remove or reorder them. For a repeated id the last row wins.
void GroupReflow::indexGroups()
{
    // Rows are read through const access throughout: rows shared with the caller are copied only once a re-layout
    // changes one of them.
    const QList<GroupRecord> &groupRows = m_groups;
    for (qsizetype i = 0; i < groupRows.size(); ++i) {
        m_groupIndex.insert(groupRows[i].id, i);
        if (groupRows[i].parentId)
            m_childrenByParent[*groupRows[i].parentId].append(i);
    }
}

// Files each card's row position under its group, in row order. For the groups A, A, B, A it looks
// up three times; a card without a group is skipped and does not end a run.
GroupReflow::CardsByGroup GroupReflow::cardsByGroupOf(const QList<CardRecord> &cards)
{
    CardsByGroup filed;
    // Cards of one group mostly follow one another: a run of them is filed under one look-up.
    QList<qsizetype> *members = nullptr;
    const QString *membersGroup = nullptr;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const std::optional<QString> &groupId = cards[i].groupId;
        if (!groupId)
            continue;
        if (!membersGroup || *membersGroup != *groupId) {
            // This look-up may insert and so move the map's values. The old pointer is replaced in
            // the same statement and is not used again.
            members = &filed[*groupId];
            membersGroup = &*groupId;
        }
        members->append(i);
    }
    return filed;
}

// Both tables are read inside one `read` call, so that cards and groups belong to the same state.
// The file references come from the snapshot, not from the database.
GroupReflow GroupReflow::read(DatabaseQueue &db, const QString &sessionId, const CanvasSnapshot &snapshot)
{
    auto [groups, cards] = db.read([&](Database &database) {
        const std::vector<GroupRecord> groupRows = fetchRecords<GroupRecord>(
            database, QStringLiteral("SELECT * FROM groups WHERE session_id = ?"), SqlArguments{sessionId});
        const std::vector<CardRecord> cardRows = fetchRecords<CardRecord>(
            database, QStringLiteral("SELECT * FROM cards WHERE session_id = ?"), SqlArguments{sessionId});
        return std::pair(QList<GroupRecord>(groupRows.begin(), groupRows.end()),
                         QList<CardRecord>(cardRows.begin(), cardRows.end()));
    });
    QSet<QString> shown;
    for (const GroupRecord &group : snapshot.groups)
        shown.insert(group.id);
    return GroupReflow(std::move(groups), std::move(cards), snapshot.refsById, std::move(shown));
}

const GroupRecord *GroupReflow::group(const QString &id) const
{
    const auto it = m_groupIndex.constFind(id);
    return it == m_groupIndex.constEnd() ? nullptr : &std::as_const(m_groups)[*it];
}

QList<qsizetype> GroupReflow::cardIndexesOf(const QString &groupId) const { return m_cardsByGroup.value(groupId); }

QList<qsizetype> GroupReflow::childIndexesOf(const QString &groupId) const
{
    return m_childrenByParent.value(groupId);
}

// A card in a calendar takes the size of its cell in the block's layout, or the nominal size when
// the layout has no cell for it. Each such call lays the whole block out again. Any other card is
// sized by its display mode and its file's aspect ratio, if that is usable.
QSizeF GroupReflow::cardRenderSize(const CardRecord &card) const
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
    const auto ref = m_refs.constFind(card.fileRefId);
    const std::optional<double> ratio =
        ref == m_refs.constEnd() ? std::nullopt : CanvasLayout::usableAspectRatio(ref->aspectRatio);
    return CanvasLayout::cardSize(ratio, card.displayMode);
}

// An upper bound and not the size of a real card: `expandedTo` takes the larger width and the
// larger height separately, so 126 x 28 and 100 x 200 give 126 x 200.
QSizeF GroupReflow::largestCardRenderSize()
{
    // Each display mode without an aspect ratio and with the slimmest one (the thumbnail's height limit), or a
    // calendar cell.
    QSizeF largest = calendarCardSize;
    for (const CardRecord::DisplayMode mode : {CardRecord::DisplayMode::Normal, CardRecord::DisplayMode::Preview}) {
        largest = largest.expandedTo(CanvasLayout::cardSize(std::nullopt, mode));
        largest = largest.expandedTo(CanvasLayout::cardSize(1e-9, mode));
    }
    return largest;
}

// The frame around the given cards, with padding on three sides and the header on top. Without
// cards it encloses a nominal member group at the origin.
QRectF GroupReflow::groupBounds(const QList<CardRecord> &cards) const
{
    double minX = 0, minY = 0, maxX = memberGroupSize.width(), maxY = memberGroupSize.height();
    // The first card replaces the starting values instead of being merged with them; otherwise a
    // card from x 300 to 400 would give bounds from 0 to 400.
    bool first = true;
    for (const CardRecord &card : cards) {
        const QSizeF size = cardRenderSize(card);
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

// Lists the block's direct members, cards before child groups, each in row order. Positions are
// left out: the layout works from slots, slot orders and sizes.
QList<FlowBlockLayout::Item> GroupReflow::layoutItems(const GroupRecord &block, const QList<GroupRecord> &groups,
                                                      const QList<CardRecord> &cards) const
{
    // Calendar cards must get the nominal size here. `cardRenderSize` asks `blockLayout` for a
    // calendar card's size, and that comes back to this method, so calling it would recurse
    // without end.
    const bool calendar = block.kind == GroupRecord::Kind::Calendar;
    QList<FlowBlockLayout::Item> items;
    for (const CardRecord &card : cards) {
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

// Null means that there is no lane layout: a plain group, a block without a configuration, or a
// calendar that its projection does not return. Callers then leave the block as it is.
std::optional<FlowBlockLayout::Result> GroupReflow::blockLayout(const GroupRecord &block) const
{
    if (block.kind == GroupRecord::Kind::Plain || !block.blockConfig)
        return std::nullopt;
    // `layoutItems` reads no position, so `m_cards` will do here even while moved cards are kept
    // aside.
    if (block.kind == GroupRecord::Kind::Flow)
        return FlowBlockLayout::layout(QPointF(block.x, block.y), *block.blockConfig,
                                       layoutItems(block, m_groups, m_cards));
    // A calendar is laid out from projected rows: its configuration, cards and child groups come
    // from the projection, but its corner stays that of the block passed in.
    const CalendarBlockProjection::Projection projected = CalendarBlockProjection::project(m_groups, m_cards, m_refs);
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

// The frame the group should have, or null when a block has no layout or a group has no members.
// It is not a pure query: for a group that is not shown yet it re-lays the children first, which
// adds to the plan.
std::optional<QRectF> GroupReflow::expectedFrame(const QString &groupId)
{
    const GroupRecord *stored = group(groupId);
    if (stored && stored->kind != GroupRecord::Kind::Plain) {
        const std::optional<FlowBlockLayout::Result> layout = blockLayout(*stored);
        if (!layout)
            return std::nullopt;
        return layout->frame;
    }
    // A shown group encloses its shown children. A group the canvas does not show yet (just made) encloses all of
    // its stored children, each fitted first.
    const bool shown = !m_snapshotGroupIds || m_snapshotGroupIds->contains(groupId);
    QList<qsizetype> children;
    for (const qsizetype index : childIndexesOf(groupId)) {
        // If a shown group has the children A and B and the snapshot knows only A, then B does not
        // stretch the frame. For a group not shown yet, both count.
        if (!shown || !m_snapshotGroupIds || m_snapshotGroupIds->contains(std::as_const(m_groups)[index].id))
            children.append(index);
    }
    // The children's frames are read further down, so they must be final before that. The call
    // recurses through `reflow`, which also arranges those children that arrange automatically.
    if (!shown) {
        for (const qsizetype index : children)
            reflow(std::as_const(m_groups)[index].id, true);
    }
    QRectF united;
    // Tells a group without members, which gets no frame at all, from one whose united rectangle
    // is merely empty.
    bool any = false;
    const auto add = [&](const QRectF &frame) {
        united = any ? united.united(frame) : frame;
        any = true;
    };
    // Cards count whether or not the snapshot shows them, each at its current position through
    // `card`.
    for (const qsizetype index : cardIndexesOf(groupId)) {
        const CardRecord &member = card(index);
        add(QRectF(QPointF(member.x, member.y), cardRenderSize(member)));
    }
    for (const qsizetype index : children) {
        const GroupRecord &child = std::as_const(m_groups)[index];
        add(QRectF(child.x, child.y, child.w, child.h));
    }
    if (!any)
        return std::nullopt;
    // Members spanning x 100 to 300 give a frame that starts one padding left of 100 and is 200
    // plus two paddings wide. Above them is the header's height, below them one padding.
    const QRectF enclosing(united.x() - CanvasLayout::groupPadding, united.y() - CanvasLayout::groupHeaderHeight,
                           united.width() + 2 * CanvasLayout::groupPadding,
                           CanvasLayout::groupHeaderHeight + united.height() + CanvasLayout::groupPadding);
    return stored ? GroupArrangement::frame(enclosing, *stored) : enclosing;
}

// Brings one group in line with its contents and records the changes. `arrangeAutomatically` has
// no effect on a block, whose members follow the lanes anyway. A plain group without members keeps
// its frame.
void GroupReflow::reflow(const QString &groupId, bool arrangeAutomatically)
{
    const GroupRecord *stored = group(groupId);
    if (stored && stored->kind != GroupRecord::Kind::Plain) {
        reflowBlock(groupId);
        return;
    }
    // The members have to move first, because the frame is then drawn around their new places.
    if (arrangeAutomatically && stored && stored->autoArrange)
        arrangeMembers(groupId);
    // An unknown group has no row to write.
    if (const std::optional<QRectF> frame = expectedFrame(groupId); frame && group(groupId))
        setFrame(groupId, *frame);
}

// Does not look at `autoArrange`; that is up to the caller. The rows are filled to the width of
// the group's present frame, so arranging starts from that width and the frame is fitted
// afterwards by `reflow`.
void GroupReflow::arrangeMembers(const QString &groupId)
{
    const GroupRecord *stored = group(groupId);
    if (!stored || stored->kind != GroupRecord::Kind::Plain)
        return;
    const QList<GroupArrangement::Item> before = members(groupId);
    placeMembers(groupId, GroupArrangement::layout(before, stored->arrangementRule, contentWidth(*stored)));
}

QList<GroupArrangement::Item> GroupReflow::members(const QString &groupId) const
{
    // The members are made of the cards of the group, of its children and of theirs (which tell whether a child is
    // shown): those cards alone, in the order of the rows, not every card of the space.
    QList<qsizetype> near = cardIndexesOf(groupId);
    for (const qsizetype child : childIndexesOf(groupId)) {
        const QString &childId = std::as_const(m_groups)[child].id;
        near.append(cardIndexesOf(childId));
        for (const qsizetype grandchild : childIndexesOf(childId))
            near.append(cardIndexesOf(std::as_const(m_groups)[grandchild].id));
    }
    // The indexes were gathered group by group; sorting brings back the row order and `unique`
    // keeps a card from being passed twice. Own cards 4 and 9 with a child's 1 and 6 become 1, 4,
    // 6, 9.
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
    QList<CardRecord> cards;
    cards.reserve(near.size());
    for (const qsizetype index : std::as_const(near))
        cards.append(card(index));
    return GroupArrangement::members(groupId, m_groups, cards, m_refs);
}

// Takes off the two side paddings that `expectedFrame` adds around the members.
double GroupReflow::contentWidth(const GroupRecord &group)
{
    return group.w - 2 * CanvasLayout::groupPadding;
}

// Moves the group's members to the corners given in `arranged`, whose frames are relative to the
// content area below the header. Only corners are taken over; sizes stay as they are. The group's
// own frame is not refitted here.
void GroupReflow::placeMembers(const QString &groupId, const QList<GroupArrangement::Item> &arranged)
{
    const GroupRecord *stored = group(groupId);
    if (!stored || stored->kind != GroupRecord::Kind::Plain)
        return;
    // A copy, because `setFrame` below may detach the rows and leave `stored` pointing at the old
    // ones.
    const GroupRecord owner = *stored;
    const QList<GroupArrangement::Item> before = members(groupId);
    QHash<QString, QRectF> previous;
    for (const GroupArrangement::Item &item : before)
        previous.insert(item.id, item.frame);
    const QPointF origin(owner.x + CanvasLayout::groupPadding, owner.y + CanvasLayout::groupHeaderHeight);
    QHash<QString, qsizetype> cardIndex;
    for (const qsizetype index : cardIndexesOf(groupId))
        cardIndex.insert(card(index).id, index);
    for (const GroupArrangement::Item &item : arranged) {
        // An item that is not a member of the group at present is passed over.
        const auto old = previous.constFind(item.id);
        if (old == previous.constEnd())
            continue;
        const QPointF target = item.frame.topLeft() + origin;
        if (item.isGroup && m_groupIndex.contains(item.id)) {
            // `child` refers to the working row, so the shift must be worked out before `setFrame`
            // changes it. From (100, 100) to (140, 90) the shift is (40, -10), and a card of the
            // child at (110, 150) goes to (150, 140).
            const GroupRecord &child = std::as_const(m_groups)[m_groupIndex.value(item.id)];
            // The child's cards travel with its corner.
            const QPointF shift = target - QPointF(child.x, child.y);
            setFrame(item.id, QRectF(target, QSizeF(child.w, child.h)));
            if (!shift.isNull()) {
                for (const qsizetype index : cardIndexesOf(item.id)) {
                    const CardRecord &member = card(index);
                    moveCard(index, QPointF(member.x, member.y) + shift);
                }
            }
        } else if (const auto index = cardIndex.constFind(item.id); index != cardIndex.constEnd()) {
            moveCard(*index, target);
        }
    }
    // Recorded even when no member had to move.
    m_plan.consumedStowAnchors.insert(groupId);
    // The write clears the anchor on the group's top-level group; the rows say so at once, as a fresh read would.
    const QString rootId = owner.parentId.value_or(owner.id);
    // The const look comes first so that shared rows are not copied when there is no anchor to
    // clear. A row that has a parent itself is left alone.
    if (const auto root = m_groupIndex.constFind(rootId);
        root != m_groupIndex.cend() && !std::as_const(m_groups)[*root].parentId
        && std::as_const(m_groups)[*root].stowAnchor)
        m_groups[*root].stowAnchor.reset();
}

// Lays a block out once, then applies the result in order: its own cards, its child groups with
// their cards, and last its frame. Members without a position in the layout stay where they are.
void GroupReflow::reflowBlock(const QString &blockId)
{
    const GroupRecord *stored = group(blockId);
    if (!stored || stored->kind == GroupRecord::Kind::Plain)
        return;
    const std::optional<FlowBlockLayout::Result> layout = blockLayout(*stored);
    if (!layout)
        return;
    for (const qsizetype index : cardIndexesOf(blockId)) {
        const auto position = layout->positions.constFind(card(index).id);
        if (position != layout->positions.constEnd())
            moveCard(index, *position);
    }
    for (const qsizetype childIndex : childIndexesOf(blockId)) {
        // Copied because `setFrame` changes the row while the old corner and size are still needed
        // for comparison.
        const GroupRecord child = std::as_const(m_groups)[childIndex];
        const auto target = layout->positions.constFind(child.id);
        if (target == layout->positions.constEnd())
            continue;
        const QList<qsizetype> members = cardIndexesOf(child.id);
        // Without cards there is nothing to fit around, so the child keeps its size and only its
        // corner moves.
        if (members.isEmpty()) {
            if (QPointF(child.x, child.y) != *target)
                setFrame(child.id, QRectF(*target, QSizeF(child.w, child.h)));
            continue;
        }
        QList<CardRecord> memberRows;
        for (const qsizetype member : members)
            memberRows.append(card(member));
        const QRectF bounds = groupBounds(memberRows);
        // Measured from the bounds of the cards and not from the child's stored corner, so a child
        // whose frame did not fit is corrected as well. Bounds at (50, 20) with the target (80,
        // 20) move every card 30 to the right.
        const QPointF offset = *target - bounds.topLeft();
        if (!offset.isNull()) {
            for (const qsizetype member : members) {
                const CardRecord &moved = card(member);
                moveCard(member, QPointF(moved.x, moved.y) + offset);
            }
        }
        // Moving all cards by one offset leaves the size of their bounds unchanged, so the size
        // taken before the move still holds.
        const QRectF frame(*target, bounds.size());
        if (frame != QRectF(child.x, child.y, child.w, child.h))
            setFrame(child.id, frame);
    }
    // Looked up again, since the child frames set above may have detached the rows that `stored`
    // points into.
    const GroupRecord *now = group(blockId);
    if (now && layout->frame != QRectF(now->x, now->y, now->w, now->h))
        setFrame(blockId, layout->frame);
}

// Re-arranges the direct parents of the given groups that are plain and arrange automatically. The
// set makes a parent of several given groups run once; unknown ids and groups without a parent are
// skipped.
void GroupReflow::reflowAutomaticParents(const QStringList &groupIds)
{
    QSet<QString> parents;
    for (const QString &id : groupIds) {
        if (const GroupRecord *child = group(id); child && child->parentId)
            parents.insert(*child->parentId);
    }
    // Goes by index because `reflow` may detach the list during the loop, which would invalidate
    // iterators. Parents are handled in row order, not in the order of `groupIds`.
    for (qsizetype i = 0; i < m_groups.size(); ++i) {
        const GroupRecord &candidate = std::as_const(m_groups)[i];
        if (parents.contains(candidate.id) && candidate.kind == GroupRecord::Kind::Plain && candidate.autoArrange)
            reflow(candidate.id, true);
    }
}

// The group must be known: for an unknown id the index look-up answers 0, which is the first row.
// Callers check this or take the id from a row.
void GroupReflow::setFrame(const QString &groupId, const QRectF &frame)
{
    const qsizetype index = m_groupIndex.value(groupId);
    if (const GroupRecord &row = std::as_const(m_groups)[index]; QRectF(row.x, row.y, row.w, row.h) == frame)
        return; // the row already shows it, whether as read or as written earlier
    // The non-const access is where rows still shared with the caller are copied.
    GroupRecord &stored = m_groups[index];
    stored.x = frame.x();
    stored.y = frame.y();
    stored.w = frame.width();
    stored.h = frame.height();
    // A group has one entry in the plan, at the place of its first change and with its latest
    // frame: setting A, B and A again leaves A, B.
    for (auto &write : m_plan.frames) {
        if (write.first == groupId) {
            write.second = frame;
            return;
        }
    }
    m_plan.frames.append({groupId, frame});
}

// Changes a card's position in the working rows and in the plan. A card that is already there adds
// nothing to the plan.
void GroupReflow::moveCard(qsizetype index, QPointF position)
{
    if (const CardRecord &row = card(index); QPointF(row.x, row.y) == position)
        return;
    // Rows shared with the caller's stay shared: the moved card is kept aside by its index.
    CardRecord *moved = nullptr;
    // The set-aside row must be looked for first. The list may have stopped being shared since it
    // was made, and `card` would go on preferring it over a row changed in the list.
    if (const auto aside = m_movedCards.find(index); aside != m_movedCards.end())
        moved = &*aside;
    else if (m_cards.isDetached())
        moved = &m_cards[index];
    else
        moved = &*m_movedCards.insert(index, std::as_const(m_cards)[index]);
    moved->x = position.x();
    moved->y = position.y();
    // A card moved again keeps its one entry, which takes the newer position.
    const auto known = m_cardPositionIndex.constFind(moved->id);
    if (known != m_cardPositionIndex.cend()) {
        m_plan.cardPositions[*known].second = position;
        return;
    }
    // The size before the append is the index of the new entry. The three containers must grow
    // together: `groupReflowMoves` pairs entry i of `cardPositions` with entry i of
    // `m_plannedCardRows`.
    m_cardPositionIndex.insert(moved->id, m_plan.cardPositions.size());
    m_plan.cardPositions.append({moved->id, position});
    m_plannedCardRows.append(index);
}

// The current row of a card, moved or not; reading `m_cards` directly may give the old position.
// Do not hold the reference across `moveCard` or `cards`, which can replace the row.
const CardRecord &GroupReflow::card(qsizetype index) const
{
    const auto aside = m_movedCards.constFind(index);
    return aside != m_movedCards.cend() ? *aside : std::as_const(m_cards)[index];
}

// Although const, this folds the set-aside rows back into the list, which copies the whole list if
// it is still shared. Later moves then change the list in place for as long as it is not shared
// again.
const QList<CardRecord> &GroupReflow::cards() const
{
    if (!m_movedCards.isEmpty()) {
        for (auto aside = m_movedCards.begin(); aside != m_movedCards.end(); ++aside)
            m_cards[aside.key()] = std::move(aside.value());
        // Needed after the move: `card` prefers set-aside rows and would otherwise answer emptied
        // ones.
        m_movedCards.clear();
    }
    return m_cards;
}

namespace {

std::vector<SessionStore::CanvasGroupFrame> groupReflowFrames(const GroupReflow::Plan &plan)
{
    std::vector<SessionStore::CanvasGroupFrame> frames;
    for (const auto &[groupId, frame] : plan.frames)
        frames.push_back({groupId, frame.x(), frame.y(), frame.width(), frame.height()});
    return frames;
}

/// The plan's card positions with the cards' z-orders, each card found by its index (a re-layout moves no z-order).
std::vector<CardMove> groupReflowMoves(const GroupReflow::Plan &plan, const QList<CardRecord> &cards,
                                       const QList<qsizetype> &rows)
{
    Q_ASSERT(rows.size() == plan.cardPositions.size());
    std::vector<CardMove> moves;
    moves.reserve(size_t(plan.cardPositions.size()));
    for (qsizetype i = 0; i < plan.cardPositions.size(); ++i) {
        const auto &[cardId, position] = plan.cardPositions.at(i);
        // Only the z-order is read from the list, so it does not matter that moved cards may still
        // be aside; the position comes from the plan.
        moves.push_back({cardId, position.x(), position.y(), cards.at(rows.at(i)).zOrder});
    }
    return moves;
}

} // namespace

void GroupReflow::write(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId) const
{
    // An empty plan does not touch the database.
    if (m_plan.isEmpty())
        return;
    SessionStore(db).applyCanvasGroupMutation(groupReflowFrames(m_plan),
                                              groupReflowMoves(m_plan, m_cards, m_plannedCardRows), {}, {},
                                              m_plan.consumedStowAnchors, sessionId);
}

// Writes through a database the caller already has in hand, instead of going through the queue.
void GroupReflow::write(Database &db, const QString &sessionId) const
{
    if (m_plan.isEmpty())
        return;
    SessionStore::writeCanvasGroupMutation(db, groupReflowFrames(m_plan),
                                           groupReflowMoves(m_plan, m_cards, m_plannedCardRows), {}, {},
                                           m_plan.consumedStowAnchors, sessionId);
}

bool GroupReflow::writeIf(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                          const std::function<bool(Database &)> &condition) const
{
    // True here means that nothing was left to write; the condition is not evaluated. A caller
    // that needs its verdict in this case must check it separately.
    if (m_plan.isEmpty())
        return true;
    return SessionStore(db).applyCanvasGroupMutationIf(condition, groupReflowFrames(m_plan),
                                                       groupReflowMoves(m_plan, m_cards, m_plannedCardRows), sessionId,
                                                       m_plan.consumedStowAnchors);
}

} // namespace zelvo
