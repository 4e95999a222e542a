// The pure rules of relocation: the slot search, the family's z-order, the candidate fingerprint and the batch orders.

#include "kit/coordinator/relocation/relocation_rules.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/group_arrangement.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace zelvo::RelocationRules {

namespace {

constexpr QChar relocationUnitSeparator(0x1F);
constexpr QChar relocationRecordSeparator(0x1E);

/// The z-order one above the family's highest: 0 for a family without cards, none above the largest integer.
std::optional<qint64> relocationZOrderAbove(std::optional<qint64> highest)
{
    if (!highest)
        return 0;
    if (*highest == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return *highest + 1;
}

/// How far down each column of the grid is filled: the lowest bottom (plus the gap) of what overlaps it.
class RelocationColumnTops
{
public:
    explicit RelocationColumnTops(QPointF origin) : m_origin(origin) { m_tops.fill(origin.y()); }

    void fill(const QRectF &rect)
    {
        for (int k = 0; k < slotColumns; ++k) {
            const double left = m_origin.x() + k * CanvasLayout::columnPitch;
            if (rect.left() < left + CanvasLayout::cardWidthNormal - CanvasLayout::masonryTolerance
                && left < rect.right() - CanvasLayout::masonryTolerance)
                m_tops[std::size_t(k)] = std::max(m_tops[std::size_t(k)], rect.bottom() + CanvasLayout::masonryGap);
        }
    }

    /// The grid's own window search over one item per column that reaches each column's top: the same answer as
    /// over every rectangle filled so far, at the cost of five.
    QPointF slotFor(double width) const
    {
        QList<CanvasLayout::ExistingItem> columns;
        for (int k = 0; k < slotColumns; ++k) {
            const double top = m_tops[std::size_t(k)];
            if (top > m_origin.y())
                columns.append({m_origin.x() + k * CanvasLayout::columnPitch, m_origin.y(),
                                CanvasLayout::cardWidthNormal, top - CanvasLayout::masonryGap - m_origin.y()});
        }
        return CanvasLayout::masonryAppendPosition(m_origin, columns, slotColumns, width);
    }

private:
    QPointF m_origin;
    std::array<double, slotColumns> m_tops{};
};

/// The space's cards and groups as a batch of placements sees them: each card's rectangle, sized once, found through
/// a grid of square cells, and the members of each group, so that one slot search reads only what lies near its
/// candidates and one landing updates a few entries.
class RelocationSlotIndex
{
public:
    RelocationSlotIndex(const QList<CardRecord> &cards, const QList<GroupRecord> &groups, const SlotInputs &inputs)
        : m_groups(groups), m_inputs(inputs)
    {
        Q_ASSERT(inputs.sizeOf);
        for (qsizetype i = 0; i < m_groups.size(); ++i) {
            const GroupRecord &group = m_groups.at(i);
            m_groupIndex.insert(group.id, i);
            if (group.parentId)
                m_childrenByParent[*group.parentId].append(i);
        }
        m_entries.reserve(std::size_t(cards.size()));
        for (const CardRecord &card : cards) {
            const qsizetype index = qsizetype(m_entries.size());
            Entry entry{card.id, card.groupId, QRectF(QPointF(card.x, card.y), inputs.sizeOf(card)), card.zOrder,
                        inputs.trashedRefIds.contains(card.fileRefId), inputs.excluding.contains(card.id)};
            if (!m_cardIndex.contains(card.id))
                m_cardIndex.insert(card.id, index);
            m_entries.push_back(std::move(entry));
            file(index, true);
        }
    }

    std::optional<qsizetype> cardAt(const QString &cardId) const
    {
        const auto found = m_cardIndex.constFind(cardId);
        return found == m_cardIndex.cend() ? std::nullopt : std::optional(*found);
    }
    std::optional<qsizetype> groupAt(const QString &groupId) const
    {
        const auto found = m_groupIndex.constFind(groupId);
        return found == m_groupIndex.cend() ? std::nullopt : std::optional(*found);
    }
    QSizeF cardSize(qsizetype index) const { return m_entries.at(std::size_t(index)).rect.size(); }

    /// What `masonrySlot` answers for the card in the group over the rows as they stand.
    QPointF slot(qsizetype card, qsizetype groupIndex) const
    {
        const Entry &placed = m_entries.at(std::size_t(card));
        return slot(placed.id, m_groups.at(groupIndex), m_inputs.newCardSize.value_or(placed.rect.size()));
    }
    /// The slot of a card of this size in `group` (which need not be among the groups), where the card `cardId`
    /// (which need not be among the cards) never blocks.
    QPointF slot(const QString &cardId, const GroupRecord &group, QSizeF size) const
    {
        RelocationColumnTops tops(groupContentOrigin(group));
        for (const qsizetype member : m_members.value(group.id))
            tops.fill(m_entries.at(std::size_t(member)).rect.normalized());
        for (const QRectF &rect : m_inputs.extraOccupied)
            tops.fill(rect.normalized());
        QList<QRectF> children;
        for (const qsizetype child : m_childrenByParent.value(group.id)) {
            const GroupRecord &each = m_groups.at(child);
            if (isVisible(each))
                children.append(each.collapsed ? QRectF(QPointF(each.x, each.y), fallbackCardSize)
                                               : QRectF(each.x, each.y, each.w, each.h));
        }
        // A blocking rectangle joins the column tops once and then lies under them: it never blocks again.
        QSet<qsizetype> filled;
        std::vector<bool> childFilled(std::size_t(children.size()), false);
        while (true) {
            const QRectF candidate(tops.slotFor(size.width()), size);
            bool hit = false;
            forEachNear(candidate, [&](qsizetype index) {
                const Entry &entry = m_entries.at(std::size_t(index));
                if (filled.contains(index) || entry.id == cardId || entry.groupId == group.id || entry.excluded)
                    return;
                const QRectF normal = entry.rect.normalized();
                if (candidate.intersects(normal)) {
                    filled.insert(index);
                    tops.fill(normal);
                    hit = true;
                }
            });
            for (qsizetype i = 0; i < children.size(); ++i) {
                const QRectF normal = children.at(i).normalized();
                if (!childFilled[std::size_t(i)] && candidate.intersects(normal)) {
                    childFilled[std::size_t(i)] = true;
                    tops.fill(normal);
                    hit = true;
                }
            }
            if (!hit)
                return candidate.topLeft();
        }
    }

    /// What `familyZOrder` answers for the card in the group over the rows as they stand.
    std::optional<qint64> familyZOrder(qsizetype card, qsizetype groupIndex) const
    {
        const GroupRecord &group = m_groups.at(groupIndex);
        const QString root = group.parentId.value_or(group.id);
        QSet<QString> family{root};
        for (const qsizetype child : m_childrenByParent.value(root))
            family.insert(m_groups.at(child).id);
        const QString &cardId = m_entries.at(std::size_t(card)).id;
        std::optional<qint64> highest;
        for (const QString &member : std::as_const(family)) {
            for (const qsizetype index : m_members.value(member)) {
                const Entry &entry = m_entries.at(std::size_t(index));
                if (entry.id != cardId)
                    highest = std::max(highest.value_or(entry.zOrder), entry.zOrder);
            }
        }
        return relocationZOrderAbove(highest);
    }

    /// The card lies at `at` as a member of the group; the group's frame, then its parent's, are fitted around
    /// their contents.
    void land(qsizetype card, qsizetype groupIndex, QPointF at, qint64 zOrder)
    {
        file(card, false);
        Entry &entry = m_entries.at(std::size_t(card));
        entry.groupId = m_groups.at(groupIndex).id;
        entry.rect.moveTopLeft(at);
        entry.zOrder = zOrder;
        file(card, true);
        fitFrame(groupIndex);
        if (const std::optional<QString> parent = m_groups.at(groupIndex).parentId)
            if (const std::optional<qsizetype> parentIndex = groupAt(*parent))
                fitFrame(*parentIndex);
    }

private:
    struct Entry
    {
        QString id;
        std::optional<QString> groupId;
        QRectF rect;
        qint64 zOrder = 0;
        bool trashed = false;
        bool excluded = false;
    };

    static constexpr double cellSize = 1024;
    static qint64 cellKey(qint64 column, qint64 row) { return (column << 32) ^ (row & 0xffffffff); }
    /// The cells a rectangle covers, as column and row ranges.
    static std::array<qint64, 4> cellsOf(const QRectF &rect)
    {
        const QRectF normal = rect.normalized();
        return {qint64(std::floor(normal.left() / cellSize)), qint64(std::floor(normal.right() / cellSize)),
                qint64(std::floor(normal.top() / cellSize)), qint64(std::floor(normal.bottom() / cellSize))};
    }
    template<typename Visit>
    void forEachNear(const QRectF &rect, Visit &&visit) const
    {
        const auto [left, right, top, bottom] = cellsOf(rect);
        for (qint64 column = left; column <= right; ++column) {
            for (qint64 row = top; row <= bottom; ++row) {
                for (const qsizetype index : m_cells.value(cellKey(column, row)))
                    visit(index);
            }
        }
    }

    /// Files the card under its group and in the cells its rectangle covers (cards of trashed files never block),
    /// or, with `in` false, takes it out of them.
    void file(qsizetype index, bool in)
    {
        const Entry &entry = m_entries.at(std::size_t(index));
        const auto filed = [&](QList<qsizetype> &list) {
            if (in)
                list.append(index);
            else
                list.removeOne(index);
        };
        const int step = in ? 1 : -1;
        if (entry.groupId) {
            filed(m_members[*entry.groupId]);
            m_allDirect[*entry.groupId] += step;
            if (!entry.trashed)
                m_visibleDirect[*entry.groupId] += step;
        }
        if (entry.trashed)
            return;
        const auto [left, right, top, bottom] = cellsOf(entry.rect);
        for (qint64 column = left; column <= right; ++column) {
            for (qint64 row = top; row <= bottom; ++row)
                filed(m_cells[cellKey(column, row)]);
        }
    }

    /// A group's own members and those of its direct children.
    int memberCount(const QString &groupId, const QHash<QString, int> &direct) const
    {
        int count = direct.value(groupId, 0);
        QSet<QString> seen;
        for (const qsizetype child : m_childrenByParent.value(groupId)) {
            const QString &childId = m_groups.at(child).id;
            if (childId != groupId && !seen.contains(childId)) {
                seen.insert(childId);
                count += direct.value(childId, 0);
            }
        }
        return count;
    }
    /// As `GroupHierarchy::visibleGroups` keeps it: a block, a group without members, or one with visible members.
    bool isVisible(const GroupRecord &group) const
    {
        return group.kind != GroupRecord::Kind::Plain || memberCount(group.id, m_allDirect) == 0
            || memberCount(group.id, m_visibleDirect) > 0;
    }

    /// The frame the move's reflow gives a plain group: around its member cards and child groups.
    void fitFrame(qsizetype groupIndex)
    {
        GroupRecord &group = m_groups[groupIndex];
        QRectF united;
        bool any = false;
        const auto add = [&](const QRectF &frame) {
            united = any ? united.united(frame) : frame;
            any = true;
        };
        for (const qsizetype member : m_members.value(group.id))
            add(m_entries.at(std::size_t(member)).rect);
        for (const qsizetype child : m_childrenByParent.value(group.id)) {
            const GroupRecord &each = m_groups.at(child);
            add(QRectF(each.x, each.y, each.w, each.h));
        }
        if (!any)
            return;
        const QRectF enclosing(united.x() - CanvasLayout::groupPadding, united.y() - CanvasLayout::groupHeaderHeight,
                               united.width() + 2 * CanvasLayout::groupPadding,
                               CanvasLayout::groupHeaderHeight + united.height() + CanvasLayout::groupPadding);
        const QRectF frame = GroupArrangement::frame(enclosing, group);
        group.x = frame.x();
        group.y = frame.y();
        group.w = frame.width();
        group.h = frame.height();
    }

    QList<GroupRecord> m_groups;
    const SlotInputs &m_inputs;
    QHash<QString, qsizetype> m_groupIndex;
    QHash<QString, QList<qsizetype>> m_childrenByParent;
    std::vector<Entry> m_entries;
    QHash<QString, qsizetype> m_cardIndex;
    QHash<QString, QList<qsizetype>> m_members;
    QHash<QString, int> m_allDirect;
    QHash<QString, int> m_visibleDirect;
    QHash<qint64, QList<qsizetype>> m_cells;
};

} // namespace

QPointF groupContentOrigin(const GroupRecord &group)
{
    return QPointF(group.x + CanvasLayout::groupPadding, group.y + CanvasLayout::groupHeaderHeight);
}

QPointF masonrySlotAmong(QPointF contentOrigin, QList<QRectF> occupied, QList<QRectF> blocking, QSizeF size)
{
    // What lies in the grid only ever fills it further: each rectangle that blocks the candidate is added to the
    // column tops, which then stand as if computed again over everything occupied.
    RelocationColumnTops tops(contentOrigin);
    for (const QRectF &rect : std::as_const(occupied))
        tops.fill(rect.normalized());
    while (true) {
        const QPointF corner = tops.slotFor(size.width());
        const QRectF candidate(corner, size);
        QList<QRectF> remaining;
        remaining.reserve(blocking.size());
        bool hit = false;
        for (const QRectF &rect : std::as_const(blocking)) {
            const QRectF normal = rect.normalized();
            if (candidate.intersects(normal)) {
                hit = true;
                tops.fill(normal);
            } else {
                remaining.append(rect);
            }
        }
        if (!hit)
            return corner;
        blocking = std::move(remaining);
    }
}

QPointF masonrySlot(const QString &cardId, const GroupRecord &group, const QList<CardRecord> &cards,
                    const QList<GroupRecord> &groups, const SlotInputs &inputs)
{
    Q_ASSERT(inputs.sizeOf);
    // One pass indexes the space; each pass of the search then reads only the cells under its candidate.
    const RelocationSlotIndex index(cards, groups, inputs);
    const std::optional<qsizetype> own = index.cardAt(cardId);
    const QSizeF size = inputs.newCardSize.value_or(own ? index.cardSize(*own) : fallbackCardSize);
    return index.slot(cardId, group, size);
}

QList<std::variant<GroupPlacement, GroupPlacementFailure>>
placeInGroups(const QList<GroupPlacementRequest> &requests, const QList<CardRecord> &cards,
              const QList<GroupRecord> &groups, const SlotInputs &inputs)
{
    RelocationSlotIndex index(cards, groups, inputs);
    QList<std::variant<GroupPlacement, GroupPlacementFailure>> placed;
    placed.reserve(requests.size());
    for (const GroupPlacementRequest &request : requests) {
        const std::optional<qsizetype> card = index.cardAt(request.cardId);
        const std::optional<qsizetype> group = index.groupAt(request.groupId);
        if (!card || !group) {
            placed.append(GroupPlacementFailure::Missing);
            continue;
        }
        const std::optional<qint64> zOrder = index.familyZOrder(*card, *group);
        if (!zOrder) {
            placed.append(GroupPlacementFailure::ZOrderExhausted);
            continue;
        }
        const QPointF at = index.slot(*card, *group);
        index.land(*card, *group, at, *zOrder);
        placed.append(GroupPlacement{at, *zOrder});
    }
    return placed;
}

bool placesInBatch(const GroupRecord &group, const QList<GroupRecord> &groups)
{
    const auto arrangesItself = [](const GroupRecord &each) {
        return each.kind != GroupRecord::Kind::Plain || each.autoArrange;
    };
    if (arrangesItself(group))
        return false;
    if (!group.parentId)
        return true;
    const auto parent = std::find_if(groups.cbegin(), groups.cend(),
                                     [&](const GroupRecord &each) { return each.id == *group.parentId; });
    return parent == groups.cend() || !arrangesItself(*parent);
}

std::optional<qint64> familyZOrder(const QString &cardId, const GroupRecord &group, const QList<CardRecord> &cards,
                                   const QList<GroupRecord> &groups)
{
    const QString root = group.parentId.value_or(group.id);
    QSet<QString> family;
    for (const GroupRecord &each : groups) {
        if (each.id == root || each.parentId == root)
            family.insert(each.id);
    }
    std::optional<qint64> highest;
    for (const CardRecord &card : cards) {
        if (card.id != cardId && card.groupId && family.contains(*card.groupId))
            highest = std::max(highest.value_or(card.zOrder), card.zOrder);
    }
    return relocationZOrderAbove(highest);
}

QString relocationCandidateFingerprint(const QList<GroupRecord> &groups)
{
    QList<const GroupRecord *> sorted;
    sorted.reserve(groups.size());
    for (const GroupRecord &group : groups)
        sorted.append(&group);
    std::sort(sorted.begin(), sorted.end(), [](const GroupRecord *a, const GroupRecord *b) { return a->id < b->id; });
    QStringList parts;
    parts.reserve(sorted.size());
    for (const GroupRecord *group : std::as_const(sorted))
        parts.append(group->id + relocationUnitSeparator + group->name + relocationUnitSeparator
                     + group->note.value_or(QString()));
    return parts.join(relocationRecordSeparator);
}

QStringList freshLooseCardIds(const QStringList &ids, const QSet<QString> &processed, qsizetype cap)
{
    QStringList fresh;
    for (const QString &id : ids) {
        if (fresh.size() >= cap)
            break;
        if (!processed.contains(id))
            fresh.append(id);
    }
    return fresh;
}

QStringList unprocessedFirst(const QStringList &ids, const QSet<QString> &processed, const QSet<QString> &looseJudged)
{
    QStringList fresh, judged, done;
    for (const QString &id : ids) {
        if (processed.contains(id))
            done.append(id);
        else if (looseJudged.contains(id))
            judged.append(id);
        else
            fresh.append(id);
    }
    return fresh + judged + done;
}

std::pair<QList<CardRecord>, QList<CardRecord>> splitMultiReferenceCards(const QList<CardRecord> &cards)
{
    QHash<QString, int> perRef;
    for (const CardRecord &card : cards)
        ++perRef[card.fileRefId];
    std::pair<QList<CardRecord>, QList<CardRecord>> split;
    for (const CardRecord &card : cards)
        (perRef.value(card.fileRefId) >= 2 ? split.second : split.first).append(card);
    return split;
}

} // namespace zelvo::RelocationRules
