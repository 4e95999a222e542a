/*
 * Clears the stow anchors of the top-level groups behind a set of group ids, and works out which
 * groups of a space can be seen. Both methods work on the Database handle they are given, so they
 * can be one step of a larger read or write. The clearing needs an open transaction of the caller,
 * as its checks and its updates belong together.
 */
#include "kit/store/session_store.h"

#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_model/text_order.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/store/store_error.h"

#include <algorithm>

namespace zelvo {

namespace {

QList<CardRecord> cardsOf(Database &db, const QString &sql, const QString &sessionId)
{
    QList<CardRecord> cards;
    for (const Row &row : db.fetchAll(sql, {sessionId}))
        cards.append(CardRecord::fromRow(row));
    return cards;
}

} // namespace

void SessionStore::consumeStowAnchors(const QSet<QString> &groupIds, const QString &sessionId, Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::consumeStowAnchors", "must run inside the caller's transaction");
    QStringList ids(groupIds.begin(), groupIds.end());
    // A QSet has no fixed order, so without the sort a call with two bad ids could report either
    // of them.
    std::sort(ids.begin(), ids.end(), codePointLess);
    // Every id is checked before the first write.
    QStringList roots;
    for (const QString &id : std::as_const(ids)) {
        const std::optional<Row> row =
            db.fetchOne(QStringLiteral("SELECT session_id, parent_id FROM groups WHERE id = ?"), {id});
        if (!row)
            throw StoreError::groupNotFound(id);
        const QString groupSession = row->text(u"session_id");
        if (groupSession != sessionId)
            throw StoreError::sessionMismatch(sessionId, groupSession);
        // A child stands for its parent: a child of P and P itself both yield P.
        roots.append(row->optionalText(u"parent_id").value_or(id));
    }
    std::sort(roots.begin(), roots.end(), codePointLess);
    // std::unique drops neighbouring duplicates only, hence the sort before it.
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    // The parent row was not loaded above, so the conditions on space and parent_id leave a row
    // that does not fit unchanged.
    for (const QString &root : std::as_const(roots))
        db.execute(QStringLiteral("UPDATE groups SET stow_anchor = NULL\n"
                                  "WHERE session_id = ? AND id = ? AND parent_id IS NULL"),
                   {sessionId, root});
}

std::vector<GroupRecord> SessionStore::visibleCanvasGroups(const QString &sessionId, Database &db)
{
    QList<GroupRecord> groups;
    for (const Row &row : db.fetchAll(QStringLiteral("SELECT * FROM groups WHERE session_id = ?"), {sessionId}))
        groups.append(GroupRecord::fromRow(row));
    const QList<CardRecord> allCards = cardsOf(db, QStringLiteral("SELECT * FROM cards WHERE session_id = ?"), sessionId);
    // The inner join also leaves out a card that has no matching file reference.
    const QList<CardRecord> visibleCards =
        cardsOf(db,
                QStringLiteral("SELECT c.* FROM cards c JOIN file_refs f ON f.id = c.file_ref_id\n"
                               "WHERE c.session_id = ? AND f.status <> 'trashed'"),
                sessionId);
    const QList<GroupRecord> visible = GroupHierarchy::visibleGroups(groups, allCards, visibleCards);
    return {visible.begin(), visible.end()};
}

} // namespace zelvo
