// The pure rules of relocation: the slot search, the family's z-order, the candidate fingerprint and the batch orders.

#include "kit/coordinator/relocation/relocation_rules.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/group_hierarchy.h"

#include <algorithm>
#include <array>
#include <limits>

namespace zelvo::RelocationRules {

namespace {

constexpr QChar relocationUnitSeparator(0x1F);
constexpr QChar relocationRecordSeparator(0x1E);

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
    QList<QRectF> occupied;
    std::optional<QSizeF> ownSize;
    for (const CardRecord &card : cards) {
        if (card.groupId == group.id)
            occupied.append(QRectF(QPointF(card.x, card.y), inputs.sizeOf(card)));
        if (card.id == cardId && !ownSize)
            ownSize = inputs.sizeOf(card);
    }
    const QSizeF size = inputs.newCardSize.value_or(ownSize.value_or(fallbackCardSize));
    occupied.append(inputs.extraOccupied);

    QList<QRectF> blocking;
    QList<CardRecord> visibleCards;
    for (const CardRecord &card : cards) {
        if (inputs.trashedRefIds.contains(card.fileRefId))
            continue;
        visibleCards.append(card);
        if (card.id == cardId || card.groupId == group.id || inputs.excluding.contains(card.id))
            continue;
        blocking.append(QRectF(QPointF(card.x, card.y), inputs.sizeOf(card)));
    }
    for (const GroupRecord &child : GroupHierarchy::visibleGroups(groups, cards, visibleCards)) {
        if (child.parentId != group.id)
            continue;
        blocking.append(child.collapsed ? QRectF(QPointF(child.x, child.y), fallbackCardSize)
                                        : QRectF(child.x, child.y, child.w, child.h));
    }
    return masonrySlotAmong(groupContentOrigin(group), std::move(occupied), std::move(blocking), size);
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
    if (!highest)
        return 0;
    if (*highest == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return *highest + 1;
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
