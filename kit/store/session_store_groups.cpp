/*
 * Creates, edits, dissolves and deletes groups, and stores the summaries that the pipeline writes
 * for them. Several operations come in pairs: one overload opens the write, the other takes a
 * Database, asserts that a transaction is running and does the work, so larger operations can
 * combine them. Removal comes in two forms: deleteGroup sets the cards of the whole subtree loose,
 * while removeGroupIncludingCards deletes them and returns their records. Most simple setters go
 * through updateGroup, which loads, changes and saves one record in a single write.
 */
#include "kit/store/session_store.h"

#include "kit/base/ids.h"
#include "kit/database/block_config.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/database/session_record.h"
#include "kit/store/island_writes.h"
#include "kit/store/store_error.h"

#include <algorithm>
#include <limits>
#include <optional>

namespace zelvo {

namespace {

constexpr qint64 kLargestLaneOrder = std::numeric_limits<qint64>::max();

// Cards and child groups are numbered together in the unsorted lane, so both tables count towards
// the maximum. Without members the result is one row holding NULL, which is why callers test the
// value as well as the row.
const QString kUnsortedLaneMaxSql =
    QStringLiteral("SELECT MAX(o) FROM (\n"
                   "    SELECT slot_order AS o FROM cards WHERE group_id = ? AND slot IS NULL\n"
                   "    UNION ALL\n"
                   "    SELECT slot_order FROM groups WHERE parent_id = ? AND slot IS NULL\n"
                   ")");

// Starts at the group itself and follows parent_id downwards, so the cards of child groups are
// included. UNION ALL does not drop repeated rows, so the recursion ends only because parent links
// form no cycle.
const QString kSubtreeCardsSql =
    QStringLiteral("WITH RECURSIVE sub(id) AS (\n"
                   "    SELECT id FROM groups WHERE id = ?\n"
                   "    UNION ALL\n"
                   "    SELECT child.id FROM groups child JOIN sub ON child.parent_id = sub.id\n"
                   ")\n"
                   "SELECT cards.* FROM cards WHERE group_id IN (SELECT id FROM sub)");

// Has to select the same cards as kSubtreeCardsSql: removeGroupIncludingCards reads with that
// query, deletes with this one and returns what it read as the removed cards.
const QString kDeleteSubtreeCardsSql =
    QStringLiteral("WITH RECURSIVE sub(id) AS (\n"
                   "    SELECT id FROM groups WHERE id = ?\n"
                   "    UNION ALL\n"
                   "    SELECT child.id FROM groups child JOIN sub ON child.parent_id = sub.id\n"
                   ")\n"
                   "DELETE FROM cards WHERE group_id IN (SELECT id FROM sub)");

// Reaches direct children only, which is enough because a group that has a parent cannot take
// children.
const QString kClearChildSlotsSql =
    QStringLiteral("UPDATE groups SET slot = NULL, slot_order = 0, slot_entered_at = NULL\n"
                   "WHERE parent_id = ?");

// Returns copies of the rows as they are now, so callers run it before they move or delete
// anything.
std::vector<CardRecord> subtreeCards(Database &db, const QString &groupId)
{
    std::vector<CardRecord> cards;
    for (const Row &row : db.fetchAll(kSubtreeCardsSql, {groupId}))
        cards.push_back(CardRecord::fromRow(row));
    return cards;
}

/// A new group with the fields every new group starts with; the caller sets its place in the hierarchy and stack.
GroupRecord newGroup(const QString &sessionId, const QString &name, Source nameSource, double x, double y, double w,
                     double h, bool collapsed)
{
    // Does not touch the database. Parent, kind and z-order are left for the caller, and the
    // record has to be inserted afterwards.
    GroupRecord group;
    group.id = newIdentifier();
    group.sessionId = sessionId;
    group.name = name;
    group.nameSource = nameSource;
    group.action = GroupRecord::Action::Move;
    group.x = x;
    group.y = y;
    group.w = w;
    group.h = h;
    group.collapsed = collapsed;
    return group;
}

} // namespace

GroupRecord SessionStore::createGroup(const QString &sessionId, const QString &name, Source nameSource,
                                      const std::optional<QString> &parentId, double x, double y, double w, double h,
                                      GroupRecord::Kind kind, const std::optional<BlockConfig> &blockConfig,
                                      bool collapsed)
{
    // Passes no z-order, so a top-level group gets its place from zOrdersAboveTop inside the same
    // transaction.
    return m_db->write([&](Database &db) {
        return createGroup(sessionId, name, nameSource, parentId, x, y, w, h, kind, blockConfig, collapsed,
                           std::nullopt, db);
    });
}

// Checks everything that depends on the arguments alone before it reads the parent. A block needs
// a valid configuration and no parent; for a plain group a configuration is dropped silently. With
// a parent, topZOrder is ignored and the group takes over the parent's z-order.
GroupRecord SessionStore::createGroup(const QString &sessionId, const QString &name, Source nameSource,
                                      const std::optional<QString> &parentId, double x, double y, double w, double h,
                                      GroupRecord::Kind kind, const std::optional<BlockConfig> &blockConfig,
                                      bool collapsed, std::optional<qint64> topZOrder, Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::createGroup", "must run inside the caller's transaction");
    requireSession(db, sessionId);
    if (isBlock(kind) && parentId)
        throw StoreError::blockMustBeTopLevel(*parentId);
    if (isBlock(kind) && (!blockConfig || !validBlockConfig(*blockConfig, kind)))
        throw StoreError::blockConfigNeedsStage();

    GroupRecord group = newGroup(sessionId, name, nameSource, x, y, w, h, collapsed);
    group.kind = kind;
    if (isBlock(kind))
        group.blockConfig = blockConfig;

    if (parentId) {
        const GroupRecord parent = fetchGroupInSpace(db, *parentId, sessionId);
        // Refusing a parent that is itself a child keeps the hierarchy at two levels, which the
        // child slot clearing in deleteGroup relies on.
        if (parent.parentId)
            throw StoreError::parentMustBeTopLevel(*parentId);
        if (isBlock(parent.kind)) {
            // Last in the block's unsorted lane.
            const std::optional<SqlValue> largest = db.fetchScalar(kUnsortedLaneMaxSql, {*parentId, *parentId});
            if (largest && !largest->isNull()) {
                // Members at 0, 1 and 4 put the new group at 5. The limit is tested first because
                // adding one to the largest qint64 would overflow. In an empty lane the order
                // stays at its initial value.
                if (largest->toInt64() == kLargestLaneOrder)
                    throw StoreError::slotStageNotFound(QString());
                group.slotOrder = largest->toInt64() + 1;
            }
        }
        group.parentId = parentId;
        group.zOrder = parent.zOrder;
    } else {
        // A z-order from the caller is used as given, which lets an enclosing operation decide the
        // place in the stack.
        group.zOrder = topZOrder ? *topZOrder : SessionStore::zOrdersAboveTop(db, sessionId);
    }

    group.insert(db);
    return group;
}

GroupRecord SessionStore::createGroupWithMembers(const QString &sessionId, const QString &name, Source nameSource,
                                                 double x, double y, double w, double h, bool collapsed,
                                                 const std::vector<GroupMemberPlacement> &members)
{
    return m_db->write([&](Database &db) {
        // The z-order is taken in the same transaction that inserts the group, before any member
        // is moved.
        return createGroupWithMembers(sessionId, name, nameSource, x, y, w, h, collapsed, members,
                                      SessionStore::zOrdersAboveTop(db, sessionId), db);
    });
}

GroupRecord SessionStore::createGroupWithMembers(const QString &sessionId, const QString &name, Source nameSource,
                                                 double x, double y, double w, double h, bool collapsed,
                                                 const std::vector<GroupMemberPlacement> &members, qint64 zOrder,
                                                 Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::createGroupWithMembers",
               "must run inside the caller's transaction");
    requireSession(db, sessionId);
    GroupRecord group = newGroup(sessionId, name, nameSource, x, y, w, h, collapsed);
    group.zOrder = zOrder;
    // The row has to be stored first, because assignCards receives only the group's id.
    group.insert(db);

    QStringList memberIds;
    std::vector<CardMove> positions;
    for (const GroupMemberPlacement &member : members) {
        memberIds.append(member.cardId);
        positions.push_back({member.cardId, member.x, member.y, member.zOrder});
    }
    // Members are assigned first and placed second, so the coordinates and z-orders given by the
    // caller are the last ones written.
    assignCards(memberIds, group.id, sessionId, db);
    island_writes::setCardPositions(db, sessionId, positions);
    return group;
}

void SessionStore::ungroupCards(const QStringList &cardIds, const QString &sessionId, bool preservingZOrder)
{
    m_db->write([&](Database &db) { ungroupCards(cardIds, sessionId, preservingZOrder, db); });
}

void SessionStore::ungroupCards(const QStringList &cardIds, const QString &sessionId, bool preservingZOrder,
                                Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::ungroupCards", "must run inside the caller's transaction");
    requireSession(db, sessionId);
    QStringList ids = cardIds;
    // std::unique removes only neighbouring duplicates, so the list has to be sorted first: c, a,
    // c becomes a, c. Without this a card named twice would be handed on twice.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (ids.isEmpty())
        return;

    // One read for all cards; each id is then checked in ascending order.
    const QHash<QString, CardRecord> known = fetchCardsById(db, ids);
    std::vector<CardRecord> cards;
    cards.reserve(std::size_t(ids.size()));
    for (const QString &id : ids)
        cards.push_back(requireCardOfSpace(db, known, id, sessionId));
    transitionCardsToLoose(cards, sessionId, preservingZOrder, true, std::nullopt, db);
}

// Cards outlive the group: those of the group and of its child groups become loose. Use
// removeGroupIncludingCards to delete them as well.
void SessionStore::deleteGroup(const QString &groupId, const QString &sessionId)
{
    m_db->write([&](Database &db) { deleteGroup(groupId, sessionId, db); });
}

void SessionStore::deleteGroup(const QString &groupId, const QString &sessionId, Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::deleteGroup", "must run inside the caller's transaction");
    // The record is kept because its parent id is needed after the row is gone.
    const GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
    const std::vector<CardRecord> cards = subtreeCards(db, groupId);
    // Has to come before the delete, while the groups that hold the cards still exist.
    transitionCardsToLoose(cards, sessionId, false, true, std::nullopt, db);
    db.execute(kClearChildSlotsSql, {groupId});
    // The child groups, now empty, go with it through the cascading parent reference.
    GroupRecord::deleteOne(db, groupId);

    // Closing the gap has to wait until the row is deleted, or the group would still count as a
    // member of the lane. A plain parent has no lanes to tidy.
    if (group.parentId) {
        const std::optional<GroupRecord> parent = GroupRecord::fetchOne(db, *group.parentId);
        if (parent && isBlock(parent->kind))
            compactSlotOrders(db, parent->id);
    }
}

// Returns the deleted cards with the group and position they had before, read ahead of the delete.
std::vector<CardRecord> SessionStore::removeGroupIncludingCards(const QString &groupId, const QString &sessionId)
{
    return m_db->write([&](Database &db) {
        const GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
        std::vector<CardRecord> cards = subtreeCards(db, groupId);
        // One statement for the whole subtree; file references and understandings stay.
        db.execute(kDeleteSubtreeCardsSql, {groupId});
        GroupRecord::deleteOne(db, groupId);

        if (group.parentId) {
            const std::optional<GroupRecord> parent = GroupRecord::fetchOne(db, *group.parentId);
            if (parent && isBlock(parent->kind)) {
                compactSlotOrders(db, parent->id);
                markSummaryStaleUpward(db, parent->id);
            } else if (parent) {
                // A plain group that only held this group has nothing left to show.
                const qint64 childGroups =
                    db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM groups WHERE parent_id = ?"), {parent->id})
                        ->toInt64();
                // Counted only when no child group is left. The 0 in the other case does not mean
                // that there are no cards; the test below looks at childGroups too.
                const qint64 childCards =
                    childGroups == 0
                        ? db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM cards WHERE group_id = ?"), {parent->id})
                              ->toInt64()
                        : 0;
                if (childGroups == 0 && childCards == 0)
                    GroupRecord::deleteOne(db, parent->id);
                else
                    markSummaryStaleUpward(db, parent->id);
            }
        }
        return cards;
    });
}

// Loads the record, lets the callback edit it in memory and saves it, all in one write, so no
// other edit can slip in between through this method. The callback must not keep the reference,
// which ends with the call.
void SessionStore::updateGroup(const QString &groupId, const QString &sessionId,
                               const std::function<void(GroupRecord &)> &change)
{
    m_db->write([&](Database &db) {
        GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
        change(group);
        group.update(db);
    });
}

// The source is stored together with the name, so the two cannot drift apart.
void SessionStore::renameGroup(const QString &groupId, const QString &name, Source source, const QString &sessionId)
{
    updateGroup(groupId, sessionId, [&](GroupRecord &group) {
        group.name = name;
        group.nameSource = source;
    });
}

// An empty destination clears the suggestion; the source is passed separately, so the caller has
// to clear that as well.
void SessionStore::setGroupDest(const QString &groupId, const std::optional<QString> &dest,
                                const std::optional<Source> &source, const QString &sessionId)
{
    updateGroup(groupId, sessionId, [&](GroupRecord &group) {
        group.suggestedDest = dest;
        group.destSource = source;
    });
}

// Handles all groups in one write, with one source for all of them. QHash has no fixed order, so
// if several ids are bad, which one is reported can vary.
void SessionStore::setGroupDests(const QHash<QString, QString> &dests, Source source, const QString &sessionId)
{
    m_db->write([&](Database &db) {
        for (auto it = dests.cbegin(); it != dests.cend(); ++it) {
            GroupRecord group = fetchGroupInSpace(db, it.key(), sessionId);
            group.suggestedDest = it.value();
            group.destSource = source;
            group.update(db);
        }
    });
}

void SessionStore::setGroupAction(const QString &groupId, GroupRecord::Action action, const QString &sessionId)
{
    updateGroup(groupId, sessionId, [&](GroupRecord &group) { group.action = action; });
}

void SessionStore::setGroupNote(const QString &groupId, const std::optional<QString> &note, const QString &sessionId)
{
    updateGroup(groupId, sessionId, [&](GroupRecord &group) { group.note = note; });
}

// Storing a summary with the source User also blocks the pipeline: writeGroupSummaryFromPipeline
// leaves such a group alone. The stale flag is not touched here.
void SessionStore::setGroupSummary(const QString &groupId, const std::optional<QString> &summary, Source source,
                                   const QString &sessionId)
{
    updateGroup(groupId, sessionId, [&](GroupRecord &group) {
        group.summary = summary;
        group.summarySource = source;
    });
}

void SessionStore::setGroupColor(const QString &groupId, const std::optional<QString> &color,
                                 const QString &sessionId)
{
    updateGroup(groupId, sessionId, [&](GroupRecord &group) { group.color = color; });
}

// For a block the call returns without a change and without an error. An empty width or height
// removes the manual size.
void SessionStore::setGroupLayout(const QString &groupId, std::optional<double> manualWidth,
                                  std::optional<double> manualHeight, bool autoArrange,
                                  GroupRecord::ArrangementRule rule, const QString &sessionId)
{
    m_db->write([&](Database &db) {
        GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
        // Blocks lay their lanes out themselves.
        if (isBlock(group.kind))
            return;
        group.manualWidth = manualWidth;
        group.manualHeight = manualHeight;
        group.autoArrange = autoArrange;
        group.arrangementRule = rule;
        group.update(db);
    });
}

// Returns true only if a new style was written. False covers both an unsupported style change and
// a style that was already set, so it does not tell the two apart.
bool SessionStore::setGroupDisplayStyle(const QString &groupId, GroupRecord::DisplayStyle style,
                                        const QString &sessionId)
{
    return m_db->write([&](Database &db) {
        GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
        std::optional<GroupRecord> parent;
        // Support can depend on the parent, so it is loaded for the check. A top-level group is
        // checked with an empty one.
        if (group.parentId)
            parent = GroupRecord::fetchOne(db, *group.parentId);
        if (!supportsDisplayStyle(group, parent) || group.displayStyle == style)
            return false;
        group.displayStyle = style;
        group.update(db, {QStringLiteral("display_style")});
        return true;
    });
}

void SessionStore::writeGroupSummaryFromPipeline(const QString &groupId, const QString &summary,
                                                 const QSet<QString> &expectedMemberCardIds,
                                                 const QString &sessionId, bool inputComplete,
                                                 CanonicalLanguage generatedIn)
{
    m_db->write([&](Database &db) {
        writeGroupSummaryFromPipeline(groupId, summary, expectedMemberCardIds, sessionId, inputComplete, generatedIn,
                                      db);
    });
}

// Stores a generated summary and decides whether it is still current. The caller passes the cards
// it was made from, because membership can change between reading the input and writing the
// result.
void SessionStore::writeGroupSummaryFromPipeline(const QString &groupId, const QString &summary,
                                                 const QSet<QString> &expectedMemberCardIds,
                                                 const QString &sessionId, bool inputComplete,
                                                 CanonicalLanguage generatedIn, Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::writeGroupSummaryFromPipeline",
               "must run inside the caller's transaction");
    GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
    // A summary the user wrote is never replaced by the pipeline.
    if (group.summarySource == Source::User)
        return;
    // A summary in a language other than the resolved anchor is rejected before the record is
    // changed.
    const CanonicalLanguage anchor = resolveLanguageAnchor(db, generatedIn);
    if (anchor != generatedIn)
        throw StoreError::languageAnchorMismatch(canonicalLanguageRawValue(generatedIn),
                                                 canonicalLanguageRawValue(anchor));
    group.summary = summary;
    group.summarySource = Source::Ai;
    // Fresh only when it was made from everything that is still in the group.
    group.summaryStale = inputComplete ? memberCardIds(db, groupId) != expectedMemberCardIds : true;
    group.update(db);
}

// Uses the same overload as the staleness check above, so a set fetched here can later be passed
// back as expectedMemberCardIds and compared like for like.
QSet<QString> SessionStore::memberCardIds(const QString &groupId) const
{
    return m_db->read([&](Database &db) { return memberCardIds(db, groupId); });
}

} // namespace zelvo
