/*
 * Stores groups of related file references, each a group row plus member rows, and moves them
 * between asserted, proposed, confirmed and dismissed. The two upsert entry points differ only in
 * the status they hand to one shared routine, which creates the group or refreshes the one holding
 * the same natural key. Reconciling then deletes engine-made groups of one kind and status whose
 * keys the caller no longer lists, so it belongs after the upserts whose keys it is given. A
 * user's answer to a proposal goes through resolveProposal, and later upserts leave the resolved
 * group alone. The commit callback is asked once, before the write is queued, so a change of mind
 * after that does not stop the write.
 */
#include "kit/relations/relation_store.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"

#include <nlohmann/json.hpp>

#include <QHash>

#include <algorithm>
#include <cassert>

namespace zelvo {

namespace {

// Written to created_by on insert and matched again when reconciling. Groups stored under another
// value would no longer be found there, and so would not be cleaned up.
const QString kEngine = QStringLiteral("engine");

// With no callback given the answer is yes; testing for that first keeps an empty one from being
// called.
bool shouldGoOn(const RelationStore::ShouldCommit &shouldCommit)
{
    return !shouldCommit || shouldCommit();
}

/// The ids as one JSON array bound to a single parameter and unpacked with json_each, so that a list of any length is
/// one statement and never runs into SQLite's limit on bound variables.
QString jsonIdArray(const QStringList &ids)
{
    // Started as an explicit array so that an empty list becomes [] and not null.
    nlohmann::json array = nlohmann::json::array();
    for (const QString &id : ids)
        array.push_back(id.toStdString());
    return QString::fromStdString(array.dump());
}

} // namespace

RelationStore::StoreError::StoreError(Case errorCase, int count)
    : m_case(errorCase)
    , m_count(count)
{
    // Set in the body, because description() reads the two members initialised above.
    setMessage(description());
}

QString RelationStore::StoreError::description() const
{
    switch (m_case) {
    case Case::TooFewMembers:
        return QStringLiteral("tooFewMembers(%1)").arg(m_count);
    case Case::EmptyExplain:
        return QStringLiteral("emptyExplain");
    }
    // Reached only with a value outside the enumeration.
    return {};
}

RelationStore::RelationStore(std::shared_ptr<DatabaseQueue> db)
    : m_db(std::move(db))
{
    // The methods use the queue without checking it, so it has to be present from the start.
    assert(m_db);
}

std::optional<QString> RelationStore::upsert(RelationGroupRecord::Kind kind, const QString &naturalKey,
                                             const QString &explain, const std::optional<QString> &evidence,
                                             const QList<Member> &members, const QDateTime &now,
                                             const ShouldCommit &shouldCommit) const
{
    return upsertEngineRelation(kind, RelationGroupRecord::Status::Asserted, naturalKey, explain, evidence, members,
                                now, shouldCommit);
}

std::optional<QString> RelationStore::upsertProposal(RelationGroupRecord::Kind kind, const QString &naturalKey,
                                                     const QString &explain, const std::optional<QString> &evidence,
                                                     const QList<Member> &members, const QDateTime &now,
                                                     const ShouldCommit &shouldCommit) const
{
    return upsertEngineRelation(kind, RelationGroupRecord::Status::Proposed, naturalKey, explain, evidence, members,
                                now, shouldCommit);
}

// Blank explanations and fewer than two given members throw, before the callback is asked. An
// empty result means nothing was written: the callback declined, too few members still exist, or
// the key belongs to a group of another status. Otherwise the result is the id of the group, new
// or refreshed.
std::optional<QString> RelationStore::upsertEngineRelation(RelationGroupRecord::Kind kind,
                                                           RelationGroupRecord::Status status,
                                                           const QString &naturalKey, const QString &explain,
                                                           const std::optional<QString> &evidence,
                                                           const QList<Member> &members, const QDateTime &now,
                                                           const ShouldCommit &shouldCommit) const
{
    // Trimming serves only this test; the text is stored as given.
    if (explain.trimmed().isEmpty())
        throw StoreError::emptyExplain();
    if (members.size() < 2)
        throw StoreError::tooFewMembers(int(members.size()));
    if (!shouldGoOn(shouldCommit))
        return std::nullopt;

    return m_db->write([&](Database &db) -> std::optional<QString> {
        // Members whose file reference is gone are dropped; one statement however large the group.
        QStringList givenIds;
        givenIds.reserve(members.size());
        for (const Member &member : members)
            givenIds.append(member.refId);
        const QStringList existingIds = db.fetchTexts(
            QStringLiteral("SELECT id FROM file_refs WHERE id IN (SELECT value FROM json_each(?))"),
            SqlArguments{jsonIdArray(givenIds)});
        // Filtering the given list, rather than using the query's rows, keeps the caller's order
        // and each member's role.
        const QSet<QString> existing(existingIds.begin(), existingIds.end());
        QList<Member> kept;
        for (const Member &member : members) {
            if (existing.contains(member.refId))
                kept.append(member);
        }
        // Checked again after the filter: of three given members with two gone, one is left, which
        // relates to nothing. A group already stored under the key stays as it was.
        if (kept.size() < 2)
            return std::nullopt;

        // The lookup goes by natural key alone, whatever the kind, and a refresh below does not
        // change the stored kind.
        const std::vector<RelationGroupRecord> found = fetchRecords<RelationGroupRecord>(
            db, QStringLiteral("SELECT * FROM relation_groups WHERE natural_key = ?"), SqlArguments{naturalKey});

        QString groupId;
        if (found.empty()) {
            RelationGroupRecord record;
            record.id = newIdentifier();
            record.kind = kind;
            record.status = status;
            record.naturalKey = naturalKey;
            record.explain = explain;
            record.evidence = evidence;
            record.createdBy = kEngine;
            record.createdAt = now;
            record.updatedAt = now;
            record.insert(db);
            groupId = record.id;
        } else {
            // Starting from the stored record keeps its id, creator and creation time.
            RelationGroupRecord record = found.front();
            // Confirmed and dismissed groups are the user's; an asserted key is not turned into a proposal, nor back.
            if (record.status != status)
                return std::nullopt;
            record.explain = explain;
            record.evidence = evidence;
            record.updatedAt = now;
            record.update(db);
            groupId = record.id;
            // Members are replaced as a whole. With A, B and C stored and only A and B given now,
            // C would otherwise stay in the group.
            db.execute(QStringLiteral("DELETE FROM relation_members WHERE group_id = ?"), SqlArguments{groupId});
        }
        for (const Member &member : kept)
            RelationMemberRecord{groupId, member.refId, member.role}.insert(db);
        return groupId;
    });
}

int RelationStore::reconcileAsserted(RelationGroupRecord::Kind kind, const QSet<QString> &keeping,
                                     const ShouldCommit &shouldCommit) const
{
    return reconcileEngineGenerated(kind, RelationGroupRecord::Status::Asserted, keeping, shouldCommit);
}

int RelationStore::reconcileProposed(RelationGroupRecord::Kind kind, const QSet<QString> &keeping,
                                     const ShouldCommit &shouldCommit) const
{
    return reconcileEngineGenerated(kind, RelationGroupRecord::Status::Proposed, keeping, shouldCommit);
}

int RelationStore::reconcileEngineGenerated(RelationGroupRecord::Kind kind, RelationGroupRecord::Status status,
                                            const QSet<QString> &keeping, const ShouldCommit &shouldCommit) const
{
    if (!shouldGoOn(shouldCommit))
        return 0;
    return m_db->write([&](Database &db) { return reconcileIn(db, kind, status, keeping); });
}

// Deletes the matching groups that are not kept and returns how many went. An empty keeping set
// removes all engine groups of this kind and status, so callers must pass the complete set of
// keys. It takes an open database in order to run inside the caller's write.
int RelationStore::reconcileIn(Database &db, RelationGroupRecord::Kind kind, RelationGroupRecord::Status status,
                               const QSet<QString> &keeping)
{
    // Each candidate counts its own members through the members' group index: counting the members of every group
    // of every kind, once for each kind a pass reconciles, read each member row four times over.
    const std::vector<Row> candidates = db.fetchAll(
        QStringLiteral("SELECT g.id AS id, g.natural_key AS natural_key, "
                       "(SELECT COUNT(*) FROM relation_members m WHERE m.group_id = g.id) AS n "
                       "FROM relation_groups g WHERE g.kind = ? AND g.status = ? AND g.created_by = ?"),
        SqlArguments{relationKindRawValue(kind), relationStatusRawValue(status), kEngine});

    int deleted = 0;
    for (const Row &row : candidates) {
        const QString id = row.text(u"id");
        // Being listed is not enough: a listed group with two members stays, while one left with a
        // single member or none is deleted.
        if (keeping.contains(row.text(u"natural_key")) && row.int64(u"n") > 1)
            continue;
        if (RelationGroupRecord::deleteOne(db, id))
            ++deleted;
    }
    return deleted;
}

// True when some settled group of this kind lies wholly within the proposed members. With A and B
// dismissed, proposing A, B and C is suppressed, but proposing A and C is not.
bool RelationStore::isProposalSuppressed(RelationGroupRecord::Kind kind, const QStringList &memberRefIds) const
{
    const QSet<QString> proposed(memberRefIds.begin(), memberRefIds.end());
    if (proposed.isEmpty())
        return false;
    return m_db->read([&](Database &db) {
        // Status proposed is left out, so a pending proposal does not suppress itself. The join
        // yields no row for a group without members; as an empty set it would be contained in any
        // proposal.
        const std::vector<Row> rows = db.fetchAll(
            QStringLiteral("SELECT m.group_id AS gid, m.ref_id AS ref_id\n"
                           "FROM relation_groups g JOIN relation_members m ON m.group_id = g.id\n"
                           "WHERE g.kind = ? AND g.status IN (?,?,?)"),
            SqlArguments{relationKindRawValue(kind),
                         relationStatusRawValue(RelationGroupRecord::Status::Asserted),
                         relationStatusRawValue(RelationGroupRecord::Status::Confirmed),
                         relationStatusRawValue(RelationGroupRecord::Status::Dismissed)});
        QHash<QString, QSet<QString>> membersByGroup;
        for (const Row &row : rows)
            membersByGroup[row.text(u"gid")].insert(row.text(u"ref_id"));
        for (auto it = membersByGroup.cbegin(); it != membersByGroup.cend(); ++it) {
            if (proposed.contains(it.value()))
                return true;
        }
        return false;
    });
}

// True means the group now has the wanted status; false means the callback declined, the group is
// gone, or it was not an open proposal.
bool RelationStore::resolveProposal(const QString &groupId, ProposalDecision decision, const QDateTime &now,
                                    const ShouldCommit &shouldCommit) const
{
    if (!shouldGoOn(shouldCommit))
        return false;
    const RelationGroupRecord::Status target = decision == ProposalDecision::Confirm
                                                   ? RelationGroupRecord::Status::Confirmed
                                                   : RelationGroupRecord::Status::Dismissed;
    return m_db->write([&](Database &db) {
        const std::optional<SqlValue> current = db.fetchScalar(
            QStringLiteral("SELECT status FROM relation_groups WHERE id = ?"), SqlArguments{groupId});
        if (!current)
            return false;
        const QString currentStatus = current->toText();
        // Repeating the same decision succeeds without touching updated_at, whereas dismissing a
        // confirmed group falls through to the refusal below.
        if (currentStatus == relationStatusRawValue(target))
            return true;
        if (currentStatus != relationStatusRawValue(RelationGroupRecord::Status::Proposed))
            return false;
        // The condition on the old status makes this a compare-and-set: a proposal is resolved at most once.
        db.execute(QStringLiteral("UPDATE relation_groups SET status = ?, updated_at = ? WHERE id = ? AND status = ?"),
                   SqlArguments{relationStatusRawValue(target), now, groupId,
                                relationStatusRawValue(RelationGroupRecord::Status::Proposed)});
        // No changed row means the status was no longer proposed when the update ran.
        return db.changesCount() == 1;
    });
}

} // namespace zelvo
