/*
 * Keeps the order of a block's members within its lanes. Cards and child groups live in separate
 * tables but share a lane, so their rows are read into one item type, sorted together, and written
 * back to the table each came from. The functions that write must run inside a transaction the
 * caller has opened, so that renumbering takes effect together with the change that called for it.
 * Checking a block's config stands apart and touches no database.
 */
#include "kit/store/session_store.h"

#include "kit/canvas_model/text_order.h"
#include "kit/database/block_config.h"
#include "kit/database/database.h"
#include "kit/store/slot_item.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace zelvo {

namespace {

const QString kMemberCardSlotsSql =
    QStringLiteral("SELECT id, slot, slot_order, slot_entered_at FROM cards WHERE group_id = ?");
const QString kChildGroupSlotsSql =
    QStringLiteral("SELECT id, slot, slot_order, slot_entered_at FROM groups WHERE parent_id = ?");

// The row does not tell which table it came from, so the caller passes that in; `writeSlot` later
// relies on the flag to pick the table.
SessionStore::SlotItem slotItemFromRow(const Row &row, bool isGroup)
{
    return {row.text(u"id"), isGroup, row.optionalText(u"slot"), row.int64(u"slot_order"),
            row.optionalDate(u"slot_entered_at")};
}

/// Lane order: slot order, then identifier.
bool slotItemLess(const SessionStore::SlotItem &a, const SessionStore::SlotItem &b)
{
    if (a.slotOrder != b.slotOrder)
        return a.slotOrder < b.slotOrder;
    return codePointLess(a.id, b.id);
}

} // namespace

// A flow needs at least one stage, distinct stage ids and no calendar; a calendar needs its
// calendar part and no stages. A plain group accepts no config at all.
bool SessionStore::validBlockConfig(const BlockConfig &config, GroupRecord::Kind kind)
{
    switch (kind) {
    case GroupRecord::Kind::Plain:
        return false;
    case GroupRecord::Kind::Flow: {
        if (config.calendar || config.stages.isEmpty())
            return false;
        QSet<QString> ids;
        for (const BlockConfig::Stage &stage : config.stages) {
            if (ids.contains(stage.id))
                return false;
            ids.insert(stage.id);
        }
        return true;
    }
    case GroupRecord::Kind::Calendar:
        return config.calendar.has_value() && config.stages.isEmpty();
    }
    return false;
}

// Only direct members are read, cards before child groups and otherwise in no set order, so a
// caller that needs lane order must sort.
std::vector<SessionStore::SlotItem> SessionStore::fetchSlotItems(Database &db, const QString &blockId)
{
    std::vector<SlotItem> items;
    for (const Row &row : db.fetchAll(kMemberCardSlotsSql, {blockId}))
        items.push_back(slotItemFromRow(row, false));
    for (const Row &row : db.fetchAll(kChildGroupSlotsSql, {blockId}))
        items.push_back(slotItemFromRow(row, true));
    return items;
}

// Overwrites all three lane columns, so an item changed in one field must still carry the other
// two as they were read.
void SessionStore::writeSlot(Database &db, const SlotItem &item)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::writeSlot", "must run inside the caller's transaction");
    static const QString cardsSql =
        QStringLiteral("UPDATE cards SET slot = ?, slot_order = ?, slot_entered_at = ? WHERE id = ?");
    static const QString groupsSql =
        QStringLiteral("UPDATE groups SET slot = ?, slot_order = ?, slot_entered_at = ? WHERE id = ?");
    db.execute(item.isGroup ? groupsSql : cardsSql, {item.slot, item.slotOrder, item.slotEnteredAt, item.id});
}

// Renumbers each lane from 0 without gaps, keeping its order: 0, 2, 2, 5 becomes 0, 1, 2, 3, with
// the tied pair ordered by id.
void SessionStore::compactSlotOrders(Database &db, const QString &blockId)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::compactSlotOrders", "must run inside the caller's transaction");
    // The unsorted lane (no slot) is keyed by nullopt, which std::map orders first.
    std::map<std::optional<QString>, std::vector<SlotItem>> lanes;
    for (SlotItem &item : fetchSlotItems(db, blockId))
        lanes[item.slot].push_back(std::move(item));
    for (auto &[slot, items] : lanes) {
        std::sort(items.begin(), items.end(), slotItemLess);
        qint64 order = 0;
        for (SlotItem &item : items) {
            // Only rows whose number changes are written; in that example these are the second and
            // the fourth.
            if (item.slotOrder != order) {
                item.slotOrder = order;
                writeSlot(db, item);
            }
            ++order;
        }
    }
}

// Every direct member ends up in the unsorted lane at order 0, so ids alone decide the lane order
// until the members are numbered again.
void SessionStore::clearMemberSlots(Database &db, const QString &blockId)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::clearMemberSlots", "must run inside the caller's transaction");
    db.execute(QStringLiteral("UPDATE cards SET slot = NULL, slot_order = 0, slot_entered_at = NULL WHERE group_id = ?"),
               {blockId});
    db.execute(
        QStringLiteral("UPDATE groups SET slot = NULL, slot_order = 0, slot_entered_at = NULL WHERE parent_id = ?"),
        {blockId});
}

// Numbers the unsorted members from their canvas positions, ignoring the slot orders they had;
// members in a named slot are left alone.
void SessionStore::seedUnsortedSlotOrders(Database &db, const QString &blockId)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::seedUnsortedSlotOrders", "must run inside the caller's transaction");
    struct Placed
    {
        QString id;
        bool isGroup = false;
        double x = 0;
        double y = 0;
    };
    std::vector<Placed> placed;
    for (const Row &row : db.fetchAll(QStringLiteral("SELECT id, x, y FROM cards WHERE group_id = ? AND slot IS NULL"),
                                      {blockId}))
        placed.push_back({row.text(u"id"), false, row.real(u"x"), row.real(u"y")});
    for (const Row &row : db.fetchAll(
             QStringLiteral("SELECT id, x, y FROM groups WHERE parent_id = ? AND slot IS NULL"), {blockId}))
        placed.push_back({row.text(u"id"), true, row.real(u"x"), row.real(u"y")});

    // Top to bottom, then left to right, as the lane reads the canvas.
    std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        // The comparison is exact: a member even slightly higher comes first, however far right it
        // lies.
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        return codePointLess(a.id, b.id);
    });
    static const QString cardsSql = QStringLiteral("UPDATE cards SET slot_order = ? WHERE id = ?");
    static const QString groupsSql = QStringLiteral("UPDATE groups SET slot_order = ? WHERE id = ?");
    // One counter runs across both tables: a card at x 10, y 50, a group at x 5, y 50 and a card
    // at x 90, y 20 get 2, 1 and 0.
    qint64 order = 0;
    for (const Placed &member : placed)
        db.execute(member.isGroup ? groupsSql : cardsSql, {order++, member.id});
}

} // namespace zelvo
