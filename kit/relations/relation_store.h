#pragma once

#include "kit/base/error.h"

#include "kit/database/relation_group_record.h"
#include "kit/database/relation_group_with_members.h"
#include "kit/database/relation_member_record.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

class Database;
class DatabaseQueue;

/// The only writer of "relation_groups" and "relation_members", and the reader through which the rest of the system
/// gets relations. It keeps detected relations under their natural key, so that detecting again updates a group in
/// place, and never overwrites what the user confirmed or dismissed.
class RelationStore final
{
public:
    using GroupWithMembers = RelationGroupWithMembers;

    enum class ProposalDecision { Confirm, Dismiss };

    /// One member given to an upsert; members are written in the order given.
    struct Member
    {
        QString refId;
        std::optional<RelationMemberRecord::Role> role;

        friend bool operator==(const Member &, const Member &) = default;
    };

    /// The caller's check that its work is still wanted; asked once, right before a write transaction opens.
    using ShouldCommit = std::function<bool()>;

    /// One relation a detection pass asserts or proposes.
    struct Detected
    {
        RelationGroupRecord::Kind kind = RelationGroupRecord::Kind::Duplicate;
        QString naturalKey;
        QString explain;
        std::optional<QString> evidence;
        QList<Member> members;
    };

    /// What one detection pass stores: its asserted relations (each kind listed in `assertedKinds` is reconciled
    /// against them), then its proposals of `proposalKind`, those an asserted, confirmed or dismissed group covers
    /// left out, and the proposals reconciled against the kept ones.
    struct DetectionPass
    {
        std::vector<Detected> asserted;
        QList<RelationGroupRecord::Kind> assertedKinds;
        std::vector<Detected> proposals;
        RelationGroupRecord::Kind proposalKind = RelationGroupRecord::Kind::VersionCluster;
    };

    struct DetectionPassResult
    {
        /// Proposals stored as proposed groups, whether written now or already stored unchanged.
        int acceptedProposals = 0;
        /// Groups deleted by the reconcile steps.
        int removedStale = 0;
        /// Groups inserted or changed.
        int writtenGroups = 0;
        /// Relations whose write failed and was skipped.
        int failedGroups = 0;
    };

    /// Called between the writes of a pass; throws to abandon the pass, whose transaction then rolls back whole.
    using Checkpoint = std::function<void()>;
    /// Called last inside the pass's transaction, for the caller's own rows that must commit with the pass.
    using AlsoWrite = std::function<void(Database &)>;

    class StoreError;

    explicit RelationStore(std::shared_ptr<DatabaseQueue> db);

    /// Stores an asserted engine relation. Returns the group id, or nothing when `shouldCommit` refused, fewer than
    /// two members still exist, or the key belongs to a group of another status. Throws `StoreError` before any
    /// database access for an empty explanation or fewer than two members.
    std::optional<QString> upsert(RelationGroupRecord::Kind kind, const QString &naturalKey, const QString &explain,
                                  const std::optional<QString> &evidence, const QList<Member> &members,
                                  const QDateTime &now, const ShouldCommit &shouldCommit) const;
    /// The same for a proposed relation.
    std::optional<QString> upsertProposal(RelationGroupRecord::Kind kind, const QString &naturalKey,
                                          const QString &explain, const std::optional<QString> &evidence,
                                          const QList<Member> &members, const QDateTime &now,
                                          const ShouldCommit &shouldCommit) const;

    /// Stores a whole detection pass in one write transaction: a group whose explanation, evidence and members are
    /// unchanged is not written (it keeps its `updatedAt`), so a pass that finds what is stored writes nothing. A
    /// relation whose write fails is logged and skipped (its partial writes undone); anything thrown by
    /// `checkpoint` or `alsoWrite`, or an error of a reconcile step, rolls the whole pass back.
    DetectionPassResult storeDetectionPass(const DetectionPass &pass, const QDateTime &now,
                                           const Checkpoint &checkpoint, const AlsoWrite &alsoWrite) const;

    /// Deletes the asserted engine groups of `kind` whose key is not kept or that have fewer than two members left.
    /// Returns the number deleted (0 when `shouldCommit` refused).
    int reconcileAsserted(RelationGroupRecord::Kind kind, const QSet<QString> &keeping,
                          const ShouldCommit &shouldCommit) const;
    int reconcileProposed(RelationGroupRecord::Kind kind, const QSet<QString> &keeping,
                          const ShouldCommit &shouldCommit) const;

    /// True when an asserted, confirmed or dismissed group of `kind` lies entirely among `memberRefIds`.
    bool isProposalSuppressed(RelationGroupRecord::Kind kind, const QStringList &memberRefIds) const;

    std::optional<GroupWithMembers> group(const QString &naturalKey) const;

    /// Confirms or dismisses a group while it is still proposed. True when the group now has the decided status
    /// (also when it already had it); false for a missing or asserted group, an opposite decision already taken, or
    /// `shouldCommit` refusing.
    bool resolveProposal(const QString &groupId, ProposalDecision decision, const QDateTime &now,
                         const ShouldCommit &shouldCommit) const;

    /// The groups with `refId` among their members, by natural key.
    QList<GroupWithMembers> groupsContaining(const QString &refId) const;
    /// The groups with any of `refIds` among their members, by natural key, each once, members by ref id.
    QList<GroupWithMembers> groupsContainingAny(const QSet<QString> &refIds) const;
    /// Every group (of `kind` when given), by natural key.
    QList<GroupWithMembers> allGroups(std::optional<RelationGroupRecord::Kind> kind = std::nullopt) const;

    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }

private:
    std::optional<QString> upsertEngineRelation(RelationGroupRecord::Kind kind, RelationGroupRecord::Status status,
                                                const QString &naturalKey, const QString &explain,
                                                const std::optional<QString> &evidence, const QList<Member> &members,
                                                const QDateTime &now, const ShouldCommit &shouldCommit) const;
    int reconcileEngineGenerated(RelationGroupRecord::Kind kind, RelationGroupRecord::Status status,
                                 const QSet<QString> &keeping, const ShouldCommit &shouldCommit) const;
    /// The reconcile step inside the caller's write transaction.
    static int reconcileIn(Database &db, RelationGroupRecord::Kind kind, RelationGroupRecord::Status status,
                           const QSet<QString> &keeping);

    std::shared_ptr<DatabaseQueue> m_db;
};

/// Refusals of the relation store's arguments, raised before the database is touched. No user-facing text.
class RelationStore::StoreError : public Error
{
public:
    enum class Case { TooFewMembers, EmptyExplain };

    static StoreError tooFewMembers(int given) { return StoreError(Case::TooFewMembers, given); }
    static StoreError emptyExplain() { return StoreError(Case::EmptyExplain, 0); }

    Case errorCase() const { return m_case; }
    /// `tooFewMembers`: the number of members given.
    int count() const { return m_count; }
    QString description() const;

    friend bool operator==(const StoreError &a, const StoreError &b)
    {
        return a.m_case == b.m_case && a.m_count == b.m_count;
    }

private:
    StoreError(Case errorCase, int count);

    Case m_case;
    int m_count;
};

} // namespace zelvo
