/*
 * Stows all visible top-level groups of a space at given places and later puts them back. Stowing
 * collapses a group and records its former place and collapsed state in its stow anchor; restoring
 * applies that anchor and clears it. Both use one helper that moves a group together with its
 * child groups and cards. Each runs in one write and finishes its checks before the first row
 * changes.
 */
#include "kit/store/session_store.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/store_error.h"

#include <algorithm>

namespace zelvo {

namespace {

const QStringList kStowColumns{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("collapsed"),
                               QStringLiteral("stow_anchor")};

const QString kMoveChildGroupsSql = QStringLiteral("UPDATE groups SET x = x + :dx, y = y + :dy\n"
                                                   "WHERE session_id = :sid AND parent_id = :root");
// Covers the cards of the group itself and of its direct children. The parameters are named
// because the space and the group each occur twice.
const QString kMoveCardsSql = QStringLiteral("UPDATE cards SET x = x + :dx, y = y + :dy\n"
                                             "WHERE session_id = :sid AND group_id IN (\n"
                                             "    SELECT id FROM groups\n"
                                             "    WHERE session_id = :sid AND (id = :root OR parent_id = :root)\n"
                                             ")");

std::vector<GroupRecord> visibleTopLevel(std::vector<GroupRecord> groups)
{
    // Child groups are moved along with their parent, so they must not be handled as entries of
    // their own.
    std::erase_if(groups, [](const GroupRecord &group) { return group.parentId.has_value(); });
    return groups;
}

} // namespace

// Shifts the contents by the distance the group travels: from (100, 50) to (10, 20) is -90 and
// -30, which takes a card at (120, 80) to (30, 50). The record is passed by value, so the caller's
// copy keeps the old place.
void SessionStore::moveGroupIsland(Database &db, GroupRecord group, double x, double y, bool collapsed,
                                   const std::optional<GroupRecord::StowAnchor> &anchor, const QString &sessionId)
{
    // Has to be worked out before group.x and group.y are overwritten below, or the distance would
    // be zero.
    const SqlNamedArguments offset{{QStringLiteral(":dx"), x - group.x},
                                   {QStringLiteral(":dy"), y - group.y},
                                   {QStringLiteral(":sid"), sessionId},
                                   {QStringLiteral(":root"), group.id}};
    db.execute(kMoveChildGroupsSql, offset);
    db.execute(kMoveCardsSql, offset);
    group.x = x;
    group.y = y;
    group.collapsed = collapsed;
    group.stowAnchor = anchor;
    group.update(db, kStowColumns);
}

QStringList SessionStore::applyCanvasGroupStowMutation(const std::vector<GroupStowPlacement> &placements,
                                                       const QString &sessionId)
{
    return m_db->write([&](Database &db) {
        fetchSession(db, sessionId);

        QSet<QString> placementIds;
        for (const GroupStowPlacement &placement : placements)
            placementIds.insert(placement.groupId);
        // A group placed twice makes the set smaller than the list: three placements of two groups
        // are refused.
        if (qsizetype(placements.size()) != placementIds.size())
            throw StoreError::stowPlacementSetMismatch(sessionId);

        // Kept in step with placements: rows[i] belongs to placements[i], which the final loop
        // depends on.
        std::vector<GroupRecord> rows;
        rows.reserve(placements.size());
        for (const GroupStowPlacement &placement : placements) {
            // Loading each group before the sets are compared gives a missing, foreign or nested
            // group its own error instead of the general mismatch.
            GroupRecord group = fetchGroupInSpace(db, placement.groupId, sessionId);
            if (group.parentId)
                throw StoreError::parentMustBeTopLevel(group.id);
            rows.push_back(std::move(group));
        }

        // A stow always covers every visible top-level group and nothing else, and never nests.
        const std::vector<GroupRecord> visible = visibleTopLevel(visibleCanvasGroups(sessionId, db));
        QSet<QString> visibleIds;
        for (const GroupRecord &group : visible)
            visibleIds.insert(group.id);
        // Equality works both ways: no visible group may be left out, and no hidden one may be
        // placed.
        if (visibleIds != placementIds)
            throw StoreError::stowPlacementSetMismatch(sessionId);
        for (const GroupRecord &group : visible) {
            // A second stow would overwrite the anchor with the stowed place and lose the original
            // one.
            if (group.stowAnchor)
                throw StoreError::stowAnchorAlreadyExists(group.id);
        }

        QStringList stowed;
        for (size_t i = 0; i < placements.size(); ++i) {
            // This row was read before any write, so the anchor made from it holds the place and
            // collapsed state to return to.
            const GroupRecord &row = rows[i];
            moveGroupIsland(db, row, placements[i].x, placements[i].y, true,
                            GroupRecord::StowAnchor{row.x, row.y, row.collapsed}, sessionId);
            stowed.append(row.id);
        }
        return stowed;
    });
}

// Without ids, restores every visible stowed group. With ids, they must be exactly those groups,
// so an empty set passes only when nothing is stowed.
QStringList SessionStore::applyCanvasGroupRestoreMutation(const std::optional<QSet<QString>> &groupIds,
                                                          const QString &sessionId)
{
    return m_db->write([&](Database &db) {
        fetchSession(db, sessionId);

        std::vector<GroupRecord> stowed = visibleTopLevel(visibleCanvasGroups(sessionId, db));
        std::erase_if(stowed, [](const GroupRecord &group) { return !group.stowAnchor.has_value(); });
        // Fixes the order of the returned ids, since the query behind the list asks for none.
        std::stable_sort(stowed.begin(), stowed.end(),
                         [](const GroupRecord &a, const GroupRecord &b) { return a.id < b.id; });

        if (groupIds) {
            QSet<QString> stowedIds;
            for (const GroupRecord &group : stowed)
                stowedIds.insert(group.id);
            if (stowedIds != *groupIds)
                throw StoreError::restoreAnchorSetMismatch(sessionId);
        }

        QStringList restored;
        for (const GroupRecord &group : stowed) {
            const GroupRecord::StowAnchor anchor = *group.stowAnchor;
            // The contents are shifted back by a distance rather than set to saved places, so a
            // card moved by 10 while stowed is still 10 off after the restore.
            moveGroupIsland(db, group, anchor.x, anchor.y, anchor.collapsed, std::nullopt, sessionId);
            restored.append(group.id);
        }
        return restored;
    });
}

} // namespace zelvo
