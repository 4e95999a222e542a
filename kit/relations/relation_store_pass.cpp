#include "kit/relations/relation_store.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/relation_member_record.h"
#include "kit/database/row.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <map>
#include <utility>
#include <vector>

namespace zelvo {

namespace {

const QString kPassEngine = QStringLiteral("engine");

/// A stored group as the pass compares it: its columns that a detection sets, and its members.
struct PassStoredGroup
{
    QString id;
    RelationGroupRecord::Status status = RelationGroupRecord::Status::Asserted;
    QString explain;
    std::optional<QString> evidence;
    /// (ref id, role raw value or empty), sorted.
    std::vector<std::pair<QString, QString>> members;
};

QString passRoleText(const std::optional<RelationMemberRecord::Role> &role)
{
    return role ? relationRoleRawValue(*role) : QString();
}

std::vector<std::pair<QString, QString>> passMemberPairs(const QList<RelationStore::Member> &members)
{
    std::vector<std::pair<QString, QString>> pairs;
    pairs.reserve(std::size_t(members.size()));
    for (const RelationStore::Member &member : members)
        pairs.emplace_back(member.refId, passRoleText(member.role));
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

/// Every stored group with its members, by natural key: the groups, then the members. A joined statement repeated a
/// group's evidence on each member's row, which for a group of thousands of copies held the write transaction (and
/// every reader queued behind it) for seconds.
QHash<QString, PassStoredGroup> passStoredGroups(Database &db)
{
    QHash<QString, PassStoredGroup> groups;
    QHash<QString, QString> keyOfGroup;
    db.fetchEach(QStringLiteral("SELECT id, natural_key, status, explain, evidence FROM relation_groups"),
                 SqlArguments{}, [&](const Row &row) {
                     PassStoredGroup group;
                     group.id = row.text(u"id");
                     group.status = relationStatusFromRawValue(row.text(u"status"))
                                        .value_or(RelationGroupRecord::Status::Asserted);
                     group.explain = row.text(u"explain");
                     group.evidence = row.optionalText(u"evidence");
                     const QString key = row.text(u"natural_key");
                     keyOfGroup.insert(group.id, key);
                     groups.insert(key, std::move(group));
                 });
    const QString members = QStringLiteral("SELECT group_id, ref_id, role FROM relation_members");
    db.fetchEach(members, SqlArguments{}, [&](const Row &row) {
        const auto key = keyOfGroup.constFind(row.text(u"group_id"));
        if (key == keyOfGroup.constEnd())
            return;
        const auto group = groups.find(*key);
        if (group != groups.end())
            group->members.emplace_back(row.text(u"ref_id"), row.optionalText(u"role").value_or(QString()));
    });
    for (PassStoredGroup &group : groups)
        std::sort(group.members.begin(), group.members.end());
    return groups;
}

/// The ids among the members of `relations` whose file reference still exists: one statement.
QSet<QString> passExistingRefs(Database &db, const RelationStore::DetectionPass &pass)
{
    nlohmann::json array = nlohmann::json::array();
    for (const auto *relations : {&pass.asserted, &pass.proposals}) {
        for (const RelationStore::Detected &relation : *relations) {
            for (const RelationStore::Member &member : relation.members)
                array.push_back(member.refId.toStdString());
        }
    }
    const QStringList ids = db.fetchTexts(
        QStringLiteral("SELECT id FROM file_refs WHERE id IN (SELECT value FROM json_each(?))"),
        SqlArguments{QString::fromStdString(array.dump())});
    return QSet<QString>(ids.begin(), ids.end());
}

/// Writes the pass's relations of one status. Each relation's writes sit inside a savepoint, so a failing one is
/// undone alone and the pass goes on.
class PassRelationWriter
{
public:
    PassRelationWriter(Database &db, const QDateTime &now, const QSet<QString> &existingRefs,
                       QHash<QString, PassStoredGroup> &stored)
        : m_db(db)
        , m_now(now)
        , m_existingRefs(existingRefs)
        , m_stored(stored)
    {
    }

    /// True when the relation is stored with `status` after the call (written now or already so).
    bool store(const RelationStore::Detected &relation, RelationGroupRecord::Status status)
    {
        std::optional<Decision> decision = decide(relation, status);
        if (!decision || !decision->write)
            return bool(decision);

        m_db.execute(QStringLiteral("SAVEPOINT relation_pass_group"));
        try {
            writeDecided(relation, status, *decision, nullptr);
            m_db.execute(QStringLiteral("RELEASE relation_pass_group"));
            return true;
        } catch (const std::exception &error) {
            ++m_failedGroups;
            m_db.execute(QStringLiteral("ROLLBACK TO relation_pass_group"));
            m_db.execute(QStringLiteral("RELEASE relation_pass_group"));
            qWarning().noquote() << QString::fromUtf8("[QXT-158] relation upsert 失败（跳过该簇继续）：")
                    + relation.naturalKey + QString::fromUtf8(" — ") + QString::fromUtf8(error.what());
            return false;
        }
    }

    /// Stores the relations in order as `store` does one by one, inside one savepoint for them all: a write that
    /// fails undoes the lot, which is then stored again one by one, each in a savepoint of its own, so that only the
    /// failing relation is skipped. `check` runs before each relation; what it throws ends the call.
    void storeAll(const std::vector<RelationStore::Detected> &relations, RelationGroupRecord::Status status,
                  const std::function<void()> &check)
    {
        const int writtenBefore = m_writtenGroups;
        std::vector<std::pair<QString, std::optional<PassStoredGroup>>> replaced;
        bool failed = false;
        m_db.execute(QStringLiteral("SAVEPOINT relation_pass_batch"));
        // The batch's new groups, then the members of its groups, are written together at its end, in the same order.
        std::vector<RelationGroupRecord> newGroups;
        std::vector<RelationMemberRecord> members;
        m_pendingGroups = &newGroups;
        m_pendingGroupKeys.clear();
        m_pendingMembers = &members;
        const auto writingMembersAtOnce = qScopeGuard([&] {
            m_pendingGroups = nullptr;
            m_pendingMembers = nullptr;
        });
        for (const RelationStore::Detected &relation : relations) {
            check();
            const std::optional<Decision> decision = decide(relation, status);
            if (!decision || !decision->write)
                continue;
            try {
                writeDecided(relation, status, *decision, &replaced);
            } catch (const std::exception &) {
                failed = true; // told when the relation is stored again on its own
                break;
            }
        }
        m_pendingGroups = nullptr;
        m_pendingMembers = nullptr;
        if (!failed) {
            try {
                RelationGroupRecord::insertAll(m_db, newGroups);
                RelationMemberRecord::insertAll(m_db, members);
            } catch (const std::exception &) {
                failed = true; // the relation whose member fails is told when each is stored again on its own
            }
        }
        if (!failed) {
            m_db.execute(QStringLiteral("RELEASE relation_pass_batch"));
            return;
        }
        m_db.execute(QStringLiteral("ROLLBACK TO relation_pass_batch"));
        m_db.execute(QStringLiteral("RELEASE relation_pass_batch"));
        for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
            if (it->second)
                m_stored.insert(it->first, *it->second);
            else
                m_stored.remove(it->first);
        }
        m_writtenGroups = writtenBefore;
        for (const RelationStore::Detected &relation : relations) {
            check();
            store(relation, status);
        }
    }

    int writtenGroups() const { return m_writtenGroups; }
    int failedGroups() const { return m_failedGroups; }

private:
    /// What storing a relation comes to: nothing when it cannot be stored with the status, else whether it must be
    /// written (it is stored already when not), with its members that still exist.
    struct Decision
    {
        bool write = false;
        QList<RelationStore::Member> kept;
        std::vector<std::pair<QString, QString>> members;
    };

    std::optional<Decision> decide(const RelationStore::Detected &relation, RelationGroupRecord::Status status) const
    {
        Decision decision;
        for (const RelationStore::Member &member : relation.members) {
            if (m_existingRefs.contains(member.refId))
                decision.kept.append(member);
        }
        if (decision.kept.size() < 2 || relation.explain.trimmed().isEmpty())
            return std::nullopt;
        const auto found = m_stored.constFind(relation.naturalKey);
        // Confirmed and dismissed groups are the user's; an asserted key is not turned into a proposal, nor back.
        if (found != m_stored.constEnd() && found->status != status)
            return std::nullopt;
        decision.members = passMemberPairs(decision.kept);
        decision.write = found == m_stored.constEnd() || found->explain != relation.explain
            || found->evidence != relation.evidence || found->members != decision.members;
        return decision;
    }

    /// Writes a relation `decide` said must be written, and notes it as stored; `replaced` (when given) gets what
    /// was noted under its key before. Throws what the database throws.
    void writeDecided(const RelationStore::Detected &relation, RelationGroupRecord::Status status,
                      const Decision &decision,
                      std::vector<std::pair<QString, std::optional<PassStoredGroup>>> *replaced)
    {
        const auto found = m_stored.constFind(relation.naturalKey);
        PassStoredGroup written =
            write(relation, status, decision.kept, found == m_stored.constEnd() ? nullptr : &*found);
        written.members = decision.members;
        if (replaced)
            replaced->emplace_back(relation.naturalKey, found == m_stored.constEnd()
                                                            ? std::nullopt
                                                            : std::optional<PassStoredGroup>(*found));
        m_stored.insert(relation.naturalKey, std::move(written));
        ++m_writtenGroups;
    }

    PassStoredGroup write(const RelationStore::Detected &relation, RelationGroupRecord::Status status,
                          const QList<RelationStore::Member> &kept, const PassStoredGroup *existing)
    {
        PassStoredGroup written;
        written.status = status;
        written.explain = relation.explain;
        written.evidence = relation.evidence;
        if (!existing) {
            RelationGroupRecord record;
            record.id = newIdentifier();
            record.kind = relation.kind;
            record.status = status;
            record.naturalKey = relation.naturalKey;
            record.explain = relation.explain;
            record.evidence = relation.evidence;
            record.createdBy = kPassEngine;
            record.createdAt = m_now;
            record.updatedAt = m_now;
            written.id = record.id;
            if (m_pendingGroups) {
                m_pendingGroupKeys.insert(record.naturalKey);
                m_pendingGroups->push_back(std::move(record));
            } else {
                record.insert(m_db);
            }
        } else {
            written.id = existing->id;
            // A key met twice in one batch: its group is inserted before it is updated.
            if (m_pendingGroups && m_pendingGroupKeys.contains(relation.naturalKey)) {
                RelationGroupRecord::insertAll(m_db, *m_pendingGroups);
                m_pendingGroups->clear();
                m_pendingGroupKeys.clear();
            }
            m_db.execute(QStringLiteral("UPDATE relation_groups SET explain = ?, evidence = ?, updated_at = ? WHERE id = ?"),
                         SqlArguments{relation.explain, relation.evidence, m_now, written.id});
            if (existing->members == passMemberPairs(kept))
                return written;
            m_db.execute(QStringLiteral("DELETE FROM relation_members WHERE group_id = ?"), SqlArguments{written.id});
            // Members of this group met earlier in the batch wait unwritten: the later relation's members take their
            // place there too.
            if (m_pendingMembers)
                std::erase_if(*m_pendingMembers,
                              [&](const RelationMemberRecord &member) { return member.groupId == written.id; });
        }
        std::vector<RelationMemberRecord> members;
        std::vector<RelationMemberRecord> &into = m_pendingMembers ? *m_pendingMembers : members;
        for (const RelationStore::Member &member : kept)
            into.push_back(RelationMemberRecord{written.id, member.refId, member.role});
        if (!m_pendingMembers)
            RelationMemberRecord::insertAll(m_db, members);
        return written;
    }

    Database &m_db;
    const QDateTime &m_now;
    const QSet<QString> &m_existingRefs;
    QHash<QString, PassStoredGroup> &m_stored;
    int m_writtenGroups = 0;
    int m_failedGroups = 0;
    /// Set while a batch is stored: its new groups and its members wait there to be inserted at its end.
    std::vector<RelationGroupRecord> *m_pendingGroups = nullptr;
    QSet<QString> m_pendingGroupKeys;
    std::vector<RelationMemberRecord> *m_pendingMembers = nullptr;
};

/// The member sets of the asserted, confirmed and dismissed groups of `kind`, which suppress a proposal lying
/// entirely among its members.
std::vector<QSet<QString>> passSuppressingGroups(Database &db, RelationGroupRecord::Kind kind)
{
    const std::vector<Row> rows = db.fetchAll(
        QStringLiteral("SELECT m.group_id AS gid, m.ref_id AS ref_id\n"
                       "FROM relation_groups g JOIN relation_members m ON m.group_id = g.id\n"
                       "WHERE g.kind = ? AND g.status IN (?,?,?)"),
        SqlArguments{relationKindRawValue(kind), relationStatusRawValue(RelationGroupRecord::Status::Asserted),
                     relationStatusRawValue(RelationGroupRecord::Status::Confirmed),
                     relationStatusRawValue(RelationGroupRecord::Status::Dismissed)});
    QHash<QString, QSet<QString>> byGroup;
    for (const Row &row : rows)
        byGroup[row.text(u"gid")].insert(row.text(u"ref_id"));
    std::vector<QSet<QString>> sets;
    sets.reserve(std::size_t(byGroup.size()));
    for (auto it = byGroup.cbegin(); it != byGroup.cend(); ++it)
        sets.push_back(it.value());
    return sets;
}

bool passIsSuppressed(const std::vector<QSet<QString>> &suppressing, const RelationStore::Detected &proposal)
{
    QSet<QString> proposed;
    for (const RelationStore::Member &member : proposal.members)
        proposed.insert(member.refId);
    if (proposed.isEmpty())
        return false;
    return std::any_of(suppressing.begin(), suppressing.end(),
                       [&](const QSet<QString> &group) { return proposed.contains(group); });
}

} // namespace

RelationStore::DetectionPassResult RelationStore::storeDetectionPass(const DetectionPass &pass, const QDateTime &now,
                                                                     const Checkpoint &checkpoint,
                                                                     const AlsoWrite &alsoWrite) const
{
    const auto check = [&checkpoint] {
        if (checkpoint)
            checkpoint();
    };
    check();
    return m_db->write([&](Database &db) {
        DetectionPassResult result;
        QHash<QString, PassStoredGroup> stored = passStoredGroups(db);
        const QSet<QString> existingRefs = passExistingRefs(db, pass);
        PassRelationWriter writer(db, now, existingRefs, stored);

        // Asserted relations, then the groups the pass no longer finds.
        std::map<RelationGroupRecord::Kind, QSet<QString>> assertedKeys;
        writer.storeAll(pass.asserted, RelationGroupRecord::Status::Asserted, check);
        for (const Detected &relation : pass.asserted)
            assertedKeys[relation.kind].insert(relation.naturalKey);
        for (const RelationGroupRecord::Kind kind : pass.assertedKinds) {
            check();
            result.removedStale += reconcileIn(db, kind, RelationGroupRecord::Status::Asserted, assertedKeys[kind]);
        }

        // The proposals no group covers, then the proposals no longer kept.
        const std::vector<QSet<QString>> suppressing = passSuppressingGroups(db, pass.proposalKind);
        QSet<QString> keptKeys;
        for (const Detected &proposal : pass.proposals) {
            if (passIsSuppressed(suppressing, proposal))
                continue;
            check();
            keptKeys.insert(proposal.naturalKey);
            if (writer.store(proposal, RelationGroupRecord::Status::Proposed))
                ++result.acceptedProposals;
        }
        check();
        result.removedStale += reconcileIn(db, pass.proposalKind, RelationGroupRecord::Status::Proposed, keptKeys);

        if (alsoWrite)
            alsoWrite(db);
        result.writtenGroups = writer.writtenGroups();
        result.failedGroups = writer.failedGroups();
        return result;
    });
}

} // namespace zelvo
