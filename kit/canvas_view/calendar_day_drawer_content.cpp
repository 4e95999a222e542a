/*
 * Picks the calendar block that the day drawer follows and builds the list of what its focused
 * slot holds. make gathers the expanded calendar blocks with a focused slot, lets chooseTarget
 * pick one, collects the cards and child groups that fall into that slot, sorts them and turns
 * them into drawer items. The records are handled as pointers into the snapshot while make runs;
 * the finished content holds its own values.
 */
#include "kit/canvas_view/calendar_day_drawer_content.h"

#include "kit/canvas_model/calendar_titles.h"
#include "kit/canvas_model/canvas_snapshot.h"

#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace zelvo {

namespace {

// A non-null result means that blockConfig, its calendar and the focused slot are all present.
// chooseTarget and make dereference them without asking again.
const CalendarBlockConfiguration *focusedCalendar(const GroupRecord &group)
{
    if (group.kind != GroupRecord::Kind::Calendar || group.collapsed || !group.blockConfig
        || !group.blockConfig->calendar || !group.blockConfig->calendar->focusedSlot)
        return nullptr;
    return &*group.blockConfig->calendar;
}

// Unlike focusedCalendar this ignores the collapsed state, so a block that is expanded again with
// the same focus does not count as changed.
std::optional<QString> focusedSlotIn(const CanvasSnapshot &snapshot, const QString &groupId)
{
    for (const GroupRecord &group : snapshot.groups) {
        if (group.id == groupId)
            return group.blockConfig && group.blockConfig->calendar ? group.blockConfig->calendar->focusedSlot
                                                                    : std::nullopt;
    }
    return std::nullopt;
}

// Gives the slot in which the configuration places the day, ready to compare with focusedSlot.
// Text that is not a day gives nothing and so never matches.
std::optional<QString> slotKey(const CalendarBlockConfiguration &config, const std::optional<QString> &slot)
{
    if (!slot)
        return std::nullopt;
    const std::optional<CalendarDay> day = CalendarDay::fromRawValue(*slot);
    if (!day)
        return std::nullopt;
    return config.slotFor(day);
}

// Shows the member's own date, not the slot it falls into.
QString subtitle(const std::optional<QString> &slot)
{
    const std::optional<CalendarDay> day = slot ? CalendarDay::fromRawValue(*slot) : std::nullopt;
    return day ? CalendarTitles::dateTitle(*day) : QString();
}

/// The slot key and the subtitle of each raw slot text met while one drawer content is made. A full day holds
/// hundreds of members with the same slot text, and both answers depend only on that text and the block's
/// configuration, which stay fixed for the one call that owns this memo: nothing in it can be stale.
class DrawerSlotMemo
{
public:
    explicit DrawerSlotMemo(const CalendarBlockConfiguration &config) : m_config(config) {}

    // The result refers into the hash, where a later insertion can move it, so use it before the
    // next call. m_none gives a missing slot something to refer to.
    const std::optional<QString> &key(const std::optional<QString> &slot)
    {
        if (!slot)
            return m_none;
        auto found = m_keys.constFind(*slot);
        if (found == m_keys.cend())
            found = m_keys.insert(*slot, slotKey(m_config, slot));
        return *found;
    }

    QString subtitleOf(const std::optional<QString> &slot)
    {
        if (!slot)
            return QString();
        auto found = m_subtitles.constFind(*slot);
        if (found == m_subtitles.cend())
            found = m_subtitles.insert(*slot, subtitle(slot));
        return *found;
    }

private:
    const CalendarBlockConfiguration &m_config;
    const std::optional<QString> m_none;
    QHash<QString, std::optional<QString>> m_keys;
    QHash<QString, QString> m_subtitles;
};

const GroupRecord *chooseTarget(const QList<const GroupRecord *> &candidates, const CanvasSnapshot *current,
                                const std::optional<QString> &preferredGroupId,
                                const std::optional<QString> &shownGroupId)
{
    const auto withId = [&](const std::optional<QString> &id) -> const GroupRecord * {
        if (!id)
            return nullptr;
        for (const GroupRecord *group : candidates) {
            if (group->id == *id)
                return group;
        }
        return nullptr;
    };
    if (const GroupRecord *preferred = withId(preferredGroupId))
        return preferred;
    // If there is no current snapshot, or the block is not in it, the earlier focus is empty and
    // differs from the candidate's. With no current snapshot the first candidate is therefore
    // taken, and shownGroupId is not looked at.
    for (const GroupRecord *group : candidates) {
        const std::optional<QString> before = current ? focusedSlotIn(*current, group->id) : std::nullopt;
        if (before != group->blockConfig->calendar->focusedSlot)
            return group;
    }
    if (const GroupRecord *shown = withId(shownGroupId))
        return shown;
    // An empty list gives null here, which make turns into no content.
    return candidates.value(0);
}

} // namespace

QSet<QString> CalendarDayDrawerContent::itemIds() const
{
    QSet<QString> ids;
    for (const CalendarDayDrawer::Item &item : items)
        ids.insert(item.id);
    return ids;
}

std::optional<CalendarDayDrawerContent> CalendarDayDrawerContent::make(const CanvasSnapshot &snapshot,
                                                                       const CanvasSnapshot *current,
                                                                       const std::optional<QString> &preferredGroupId,
                                                                       const std::optional<QString> &shownGroupId)
{
    QList<const GroupRecord *> candidates;
    for (const GroupRecord &group : snapshot.groups) {
        if (focusedCalendar(group))
            candidates.append(&group);
    }
    const GroupRecord *target = chooseTarget(candidates, current, preferredGroupId, shownGroupId);
    if (!target)
        return std::nullopt;
    const CalendarBlockConfiguration &config = *target->blockConfig->calendar;
    const QString focused = *config.focusedSlot;

    // Cards first, then groups, stably by slot order and then id.
    struct Entry
    {
        const CardRecord *card = nullptr;
        const GroupRecord *group = nullptr;
        qint64 slotOrder = 0;
        QString id;
    };
    DrawerSlotMemo memo(config);
    QList<Entry> entries;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId == target->id && memo.key(card.slot) == focused)
            entries.append({&card, nullptr, card.slotOrder, card.id});
    }
    for (const GroupRecord &group : snapshot.groups) {
        if (group.parentId == target->id && memo.key(group.slot) == focused)
            entries.append({nullptr, &group, group.slotOrder, group.id});
    }
    // Slot order decides first: a group with order 1 stands before a card with order 2. Cards come
    // before groups only where both order and id are equal, because the stable sort keeps the
    // order of appending.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return std::tie(a.slotOrder, a.id) < std::tie(b.slotOrder, b.id);
    });

    // Counts over the whole snapshot, so a file with one card in this slot and another in a
    // different group is marked as well.
    QHash<QString, int> cardsPerRef;
    for (const CardRecord &card : snapshot.cards)
        ++cardsPerRef[card.fileRefId];

    CalendarDayDrawerContent content;
    content.groupId = target->id;
    for (const Entry &entry : std::as_const(entries)) {
        if (entry.card) {
            // A card whose file reference is not in the snapshot is left out, so there can be
            // fewer items than entries.
            const auto ref = snapshot.refsById.constFind(entry.card->fileRefId);
            if (ref == snapshot.refsById.cend())
                continue;
            content.items.append({entry.card->id, QFileInfo(ref->currentPath).fileName(), false,
                                  memo.subtitleOf(entry.card->slot), cardsPerRef.value(ref->id) >= 2, ref->fileType});
        } else {
            content.items.append({entry.group->id, entry.group->name, true, memo.subtitleOf(entry.group->slot), false,
                                  std::nullopt});
        }
    }
    // Focused text that is neither a day nor "earlier" gets the later title.
    const std::optional<CalendarDay> day = CalendarDay::fromRawValue(focused);
    content.isSingleDay = day.has_value();
    content.title = day ? CalendarTitles::dateTitle(*day)
                        : focused == QLatin1String("earlier") ? CalendarTitles::earlierTitle(config)
                                                              : CalendarTitles::laterTitle(config);
    return content;
}

} // namespace zelvo
