/*
 * Edits a draft's move items so that the files of a set end up in one folder, and gathers notices
 * about sets, version clusters and duplicates. A `Run` copies the items, counts the claims on each
 * target path and picks the active groups. `finish` goes through the file sets in input order,
 * each seeing the items and claims the earlier ones left, and reads the version notices from the
 * edited list afterwards. Whatever adds, removes or retargets an item must keep the claim counts
 * in step, because the search for free names relies on them.
 */
#include "kit/relations/relation_precheck.h"

#include "kit/canvas_model/text_order.h"
#include "kit/planner/plan_build_context.h"
#include "kit/vocabulary/path_extension.h"

#include <algorithm>

namespace zelvo {

namespace {

using Issue = PlanBuilder::Issue;
using DraftItem = PlanBuilder::DraftItem;
using ConflictPolicy = PlanBuilder::ConflictPolicy;
using Kind = RelationGroupRecord::Kind;
using Role = RelationMemberRecord::Role;
using Op = PlanItemRecord::Op;

/// Code-point order of the canonical (NFC) forms: canonically equivalent texts sort as equal.
bool textLess(const QString &a, const QString &b)
{
    return compareCodePoints(a.normalized(QString::NormalizationForm_C), b.normalized(QString::NormalizationForm_C))
           < 0;
}

void sortTexts(QStringList &texts)
{
    // Stable, so texts that differ only in their normalization keep the order they came in.
    std::stable_sort(texts.begin(), texts.end(), textLess);
}

QString folderOf(const QString &path)
{
    return PlanBuildContext::parentPath(path);
}

QString nameOf(const QString &path)
{
    return PlanBuildContext::lastComponent(path);
}

/// The name without its extension, split where `pathExtension` splits it.
QString stemOf(const QString &name)
{
    const QString ext = pathExtension(name);
    // The extra 1 is the dot: "report.pdf" has 10 characters, and 10 - 3 - 1 leaves the 6 of
    // "report".
    return ext.isEmpty() ? name : name.left(name.size() - ext.size() - 1);
}

bool isUsable(const FileRefRecord &ref)
{
    return FileRefRecord::isOnDisk(ref.status);
}

/// One sidecar that is to follow its primary.
struct Pending
{
    QString refId;
    QString name;
    QString fromPath;
    QString ext;
    // Noted before the sidecar's old items are removed; when false, the sidecar is also reported
    // as added to the plan.
    bool hadItem = false;
    ConflictPolicy policy = ConflictPolicy::AppendIndex;
};

/// The working state of one run: the item list it edits, the claims on target paths and the followers that their
/// own policy skips.
class Run
{
public:
    explicit Run(const RelationPrecheck::Input &input)
        : m_in(input)
        , m_items(input.draft.items)
    {
        // Blocked items claim their targets too. Claims are counted, not just marked: two items on
        // one path give 2.
        for (const DraftItem &item : m_items)
            claim(item.toPath);
        // Remembered so that `follow` does not bring back a file the draft has already skipped.
        for (const DraftItem &item : input.draft.skippedItems)
            m_skippedIds.insert(item.fileRefId);
        for (const RelationGroupWithMembers &group : input.relations) {
            if (group.group.status == RelationGroupRecord::Status::Asserted
                || group.group.status == RelationGroupRecord::Status::Confirmed)
                m_active.append(&group);
        }
    }

    // Meant to be called once, since it moves the item list and the skipped followers out of the
    // run.
    RelationPrecheck::Result finish()
    {
        RelationPrecheck::Result result;
        for (const RelationGroupWithMembers *group : std::as_const(m_active)) {
            if (group->group.kind == Kind::FileSet) {
                if (std::optional<RelationPrecheck::FileSetNotice> notice = checkFileSet(*group))
                    result.notices.fileSets.append(std::move(*notice));
            }
        }
        // The sets were handled in input order; sorting only now gives the notices an order that
        // does not depend on it.
        std::stable_sort(result.notices.fileSets.begin(), result.notices.fileSets.end(),
                         [](const auto &a, const auto &b) { return textLess(a.setId, b.setId); });
        // Has to come after the file sets: a follower added there counts as touched, and a
        // withdrawn move no longer does.
        result.notices.versions = versionNotices();
        result.notices.duplicateGroupsInScope = duplicateGroupsInScope();

        // The copy carries over the rest of the draft. The items are moved out only here, as the
        // version notices above still read them.
        result.draft = m_in.draft;
        result.draft.items = std::move(m_items);
        for (DraftItem &item : m_skippedFollowers)
            result.draft.skippedItems.push_back(std::move(item));
        return result;
    }

private:
    // --- Claims: lower-cased, so that a target differing only in letter case collides; existence stays exact.

    void claim(const QString &path) { ++m_claims[PlanBuildContext::caseKey(path)]; }

    // Takes back one claim. With two items on a path the count drops from 2 to 1 and the path
    // stays taken; at 0 the entry goes. A path without a claim is ignored.
    void releaseClaim(const QString &path)
    {
        const QString key = PlanBuildContext::caseKey(path);
        auto it = m_claims.find(key);
        if (it == m_claims.end())
            return;
        if (--it.value() <= 0)
            m_claims.erase(it);
    }

    int claimCount(const QString &path) const { return m_claims.value(PlanBuildContext::caseKey(path), 0); }

    // Without a probe function no file is reported as existing, so only claims can make a path
    // taken.
    bool fileExists(const QString &path) const { return m_in.probe.fileExists && m_in.probe.fileExists(path); }

    std::optional<qint64> deviceID(const QString &path) const
    {
        return m_in.probe.deviceID ? m_in.probe.deviceID(path) : std::nullopt;
    }

    // A path is taken when a file lies there or an item aims at it. The file's own current path is
    // tested first, as the file would otherwise be in its own way.
    bool isTaken(const QString &path, const QString &selfPath) const
    {
        if (PlanBuildContext::sameText(path, selfPath))
            return false;
        return fileExists(path) || claimCount(path) > 0;
    }

    // --- Items of the working list.

    std::optional<qsizetype> moverIndex(const QString &refId) const
    {
        // Blocked items and other operations do not count as moving. The index holds only until an
        // item at or before it is erased.
        for (qsizetype i = 0; i < qsizetype(m_items.size()); ++i) {
            const DraftItem &item = m_items[size_t(i)];
            if (item.fileRefId == refId && (item.op == Op::Move || item.op == Op::MoveRename) && !item.blocked())
                return i;
        }
        return std::nullopt;
    }

    const FileRefRecord *ref(const QString &refId) const
    {
        const auto it = m_in.refsById.constFind(refId);
        return it == m_in.refsById.constEnd() ? nullptr : &it.value();
    }

    std::optional<QString> finalDirectory(const QString &refId) const
    {
        const FileRefRecord *record = ref(refId);
        if (!record)
            return std::nullopt;
        if (const std::optional<qsizetype> mover = moverIndex(refId))
            return folderOf(m_items[size_t(*mover)].toPath);
        return folderOf(record->currentPath);
    }

    bool hasItem(const QString &refId) const
    {
        return std::any_of(m_items.begin(), m_items.end(),
                           [&](const DraftItem &item) { return item.fileRefId == refId; });
    }

    // Drops each item of the file, whatever its operation and even if blocked, and frees its
    // target, so that an old target cannot make a new one look taken.
    void removeItemsOf(const QString &refId)
    {
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (it->fileRefId == refId) {
                releaseClaim(it->toPath);
                it = m_items.erase(it);
            } else {
                ++it;
            }
        }
    }

    // --- File sets.

    QString coupledPath(const QString &stem, const QString &ext) const
    {
        // Builds on the folder of the set at hand, so `m_primaryFolder` must be set first. Stem
        // "b" with "xmp" gives "b.xmp"; an empty extension adds no dot.
        return PlanBuildContext::appendComponent(m_primaryFolder,
                                                 ext.isEmpty() ? stem : stem + QLatin1Char('.') + ext);
    }

    // Compares where the members of one set will end up and mends the draft if sidecars would lie
    // apart from their primary. Returns nothing, and changes nothing, when no usable primary
    // exists, fewer than two members are usable, no usable member moves or no sidecar strays.
    std::optional<RelationPrecheck::FileSetNotice> checkFileSet(const RelationGroupWithMembers &group)
    {
        QStringList usable;
        std::optional<QString> primary;
        QStringList sidecars;
        for (const RelationMemberRecord &member : group.members) {
            const FileRefRecord *record = ref(member.refId);
            if (!record || !isUsable(*record))
                continue;
            usable.append(member.refId);
            // The first usable primary wins. A further one still counts as usable but is not
            // treated as a sidecar, so it is not made to follow.
            if (member.role == Role::Primary && !primary)
                primary = member.refId;
            else if (member.role == Role::Sidecar)
                sidecars.append(member.refId);
        }
        if (!primary || usable.size() < 2)
            return std::nullopt;
        // A set that already lies apart on disk is left alone unless the plan moves one of its
        // members.
        if (std::none_of(usable.begin(), usable.end(), [&](const QString &id) { return moverIndex(id).has_value(); }))
            return std::nullopt;

        // Has a value here, because a primary is accepted above only with a reference.
        m_primaryFolder = *finalDirectory(*primary);
        QStringList strays;
        for (const QString &sidecar : std::as_const(sidecars)) {
            const std::optional<QString> folder = finalDirectory(sidecar);
            // Only folders are compared: a sidecar already bound for the primary's folder is left
            // as it is, even if its stem differs from the primary's new one.
            if (!folder || !PlanBuildContext::sameText(*folder, m_primaryFolder))
                strays.append(sidecar);
        }
        if (strays.isEmpty())
            return std::nullopt;

        // The notice is a member reused from set to set, so names from the set before must be
        // cleared.
        m_notice = {};
        m_notice.setId = group.group.id;
        m_notice.explain = group.group.explain;
        m_notice.evidence = group.group.evidence;
        m_notice.createdBy = group.group.createdBy;
        m_notice.primaryRefId = *primary;
        m_notice.primaryName = nameOf(ref(*primary)->currentPath);

        // Must return before `follow` and `withdraw`, which edit the items. The moves in the draft
        // then stand although they part the set.
        if (m_in.splitSetIds.contains(group.group.id) || m_in.preserveMoveDestinations) {
            m_notice.isSplit = true;
            m_notice.scopeConstrained = m_in.preserveMoveDestinations;
            return m_notice;
        }
        if (moverIndex(*primary))
            follow(*primary, strays);
        else
            withdraw(strays);

        std::stable_sort(m_notice.followed.begin(), m_notice.followed.end(),
                         [](const auto &a, const auto &b) { return textLess(a.name, b.name); });
        sortTexts(m_notice.retractedNames);
        sortTexts(m_notice.addedRefIds);
        return m_notice;
    }

    /// The primary stays: the strays' own moves are taken back.
    void withdraw(const QStringList &strays)
    {
        for (const QString &stray : strays) {
            const FileRefRecord *record = ref(stray);
            // Looked up afresh for each stray, since the erase below shifts the items behind it. A
            // stray that has no move stays where it is and goes unmentioned.
            const std::optional<qsizetype> mover = moverIndex(stray);
            if (!record || !mover)
                continue;
            // Released first, while the item still holds its target.
            releaseClaim(m_items[size_t(*mover)].toPath);
            m_items.erase(m_items.begin() + *mover);
            m_notice.retractedNames.append(nameOf(record->currentPath));
        }
    }

    /// The primary moves: the strays go next to it under its new stem.
    void follow(const QString &primary, const QStringList &strays)
    {
        // All strays give up their old items and claims before any new target is tested; otherwise
        // the old target of one could block the new one of another.
        QList<Pending> pending;
        for (const QString &stray : strays) {
            const FileRefRecord *record = ref(stray);
            if (!record)
                continue;
            const bool hadItem = hasItem(stray);
            // A stray that has an item may follow unless the draft skipped the file. One without
            // an item also needs to be in the eligible set, if there is such a set.
            const bool eligible = !m_skippedIds.contains(stray)
                                  && (hadItem || !m_in.planEligibleRefIds || m_in.planEligibleRefIds->contains(stray));
            if (!eligible)
                continue;
            removeItemsOf(stray);
            const QString name = nameOf(record->currentPath);
            pending.append({stray, name, record->currentPath, pathExtension(name), hadItem,
                            m_in.conflictPolicies.value(stray, ConflictPolicy::AppendIndex)});
        }

        // Only sidecar items were removed, so the primary still has its moving item.
        const qsizetype primaryIndex = *moverIndex(primary);
        // Taken from the target, not the current path: a primary going from a.jpg to b.jpg gives
        // its sidecars the stem "b". The index stays valid below because `place` only appends.
        const QString primaryName = nameOf(m_items[size_t(primaryIndex)].toPath);
        const QString stem = stemOf(primaryName);
        const QString primaryExt = pathExtension(primaryName);

        QList<Pending> toResolve;
        for (const Pending &sidecar : std::as_const(pending)) {
            const QString plain = coupledPath(stem, sidecar.ext);
            if (sidecar.policy == ConflictPolicy::Skip) {
                // Gets no claim and no entry in the notice; `finish` adds it to the draft's
                // skipped items.
                m_skippedFollowers.push_back({sidecar.refId, Op::Move, sidecar.fromPath, plain, {}, false});
            } else if (sidecar.policy == ConflictPolicy::Overwrite && fileExists(plain) && claimCount(plain) == 0
                       && !PlanBuildContext::sameText(plain, sidecar.fromPath)) {
                place(sidecar, plain, {Issue::of(Issue::Kind::OverwriteExisting)}, true);
            } else {
                toResolve.append(sidecar);
            }
        }
        if (toResolve.isEmpty())
            return;

        // Tested after the overwriting sidecars were placed, so their claims count. One collision
        // is enough to number the whole set.
        const bool someCollide = std::any_of(toResolve.begin(), toResolve.end(), [&](const Pending &sidecar) {
            return isTaken(coupledPath(stem, sidecar.ext), sidecar.fromPath);
        });
        if (!someCollide) {
            for (const Pending &sidecar : std::as_const(toResolve))
                place(sidecar, coupledPath(stem, sidecar.ext), {}, false);
            return;
        }
        // Kept apart from a missing entry, so that only a policy given for the primary can hold
        // its name fixed.
        const std::optional<ConflictPolicy> primaryPolicy = m_in.conflictPolicies.contains(primary)
                                                                ? std::optional(m_in.conflictPolicies.value(primary))
                                                                : std::nullopt;
        // The primary's target is settled in these cases, so no index can be shared and each
        // sidecar looks for a free name by itself.
        if (m_items[size_t(primaryIndex)].overwrite || primaryPolicy == ConflictPolicy::Skip
            || primaryPolicy == ConflictPolicy::Overwrite) {
            for (const Pending &sidecar : std::as_const(toResolve))
                resolveAlone(sidecar, stem);
            return;
        }
        shareIndex(primaryIndex, toResolve, stem, primaryExt);
    }

    // Gives one sidecar the plain target if that is free and otherwise the first free numbered
    // one. The primary's name stays, so the stems may then differ.
    void resolveAlone(const Pending &sidecar, const QString &stem)
    {
        const QString plain = coupledPath(stem, sidecar.ext);
        QString target = plain;
        if (isTaken(plain, sidecar.fromPath)) {
            // Stands only when each number from 2 to 9999 is taken.
            target = coupledPath(stem + QStringLiteral(" 10000"), sidecar.ext);
            // Counting starts at 2 because the plain name is the first: with "b.xmp" and "b 2.xmp"
            // taken, the target becomes "b 3.xmp".
            for (int n = 2; n <= 9999; ++n) {
                const QString candidate = coupledPath(stem + QLatin1Char(' ') + QString::number(n), sidecar.ext);
                if (!isTaken(candidate, sidecar.fromPath)) {
                    target = candidate;
                    break;
                }
            }
        }
        std::vector<Issue> issues;
        if (target != plain)
            issues.push_back(Issue::renamedToAvoidCollision(plain));
        place(sidecar, target, std::move(issues), false);
    }

    /// One free index for the primary and every listed sidecar, so that the set keeps one stem.
    void shareIndex(qsizetype primaryIndex, const QList<Pending> &sidecars, const QString &stem,
                    const QString &primaryExt)
    {
        const QString primaryFrom = m_items[size_t(primaryIndex)].fromPath;
        QString chosen = stem;
        for (int n = 2; n <= 10000; ++n) {
            const QString candidate = stem + QLatin1Char(' ') + QString::number(n);
            // A number has to be free for the primary and for all the sidecars: if "b 2.jpg" is
            // free but "b 2.xmp" is taken, the whole set goes on to 3.
            if (isTaken(coupledPath(candidate, primaryExt), primaryFrom))
                continue;
            const bool sidecarsFree = std::none_of(sidecars.begin(), sidecars.end(), [&](const Pending &sidecar) {
                return isTaken(coupledPath(candidate, sidecar.ext), sidecar.fromPath);
            });
            if (sidecarsFree) {
                chosen = candidate;
                break;
            }
        }

        DraftItem &item = m_items[size_t(primaryIndex)];
        // Copied, because the target is overwritten next while the issue and the release still
        // need the old one.
        const QString previous = item.toPath;
        item.toPath = coupledPath(chosen, primaryExt);
        // Judged again, since the index changes the name: b.jpg bound for "b 2.jpg" turns from a
        // move into a move with rename.
        item.op = nameOf(item.toPath) == nameOf(item.fromPath) ? Op::Move : Op::MoveRename;
        // A primary that already carries this issue keeps it, with the target it first named.
        if (!item.has(Issue::Kind::RenamedToAvoidCollision))
            item.issues.push_back(Issue::renamedToAvoidCollision(previous));
        releaseClaim(previous);
        claim(item.toPath);

        // `place` appends to `m_items`, which may reallocate it, so `item` must not be used from
        // here on.
        for (const Pending &sidecar : sidecars)
            place(sidecar, coupledPath(chosen, sidecar.ext),
                  {Issue::renamedToAvoidCollision(coupledPath(stem, sidecar.ext))}, false);
    }

    // Adds the sidecar's new item, claims its target and records it in the notice. The caller must
    // have removed the sidecar's old items and settled the target.
    void place(const Pending &sidecar, const QString &target, std::vector<Issue> issues, bool overwrite)
    {
        // The folders are asked, as the target file need not exist yet. If either device is
        // unknown, no issue is added.
        if (const std::optional<qint64> from = deviceID(folderOf(sidecar.fromPath))) {
            const std::optional<qint64> to = deviceID(m_primaryFolder);
            if (to && *to != *from)
                issues.push_back(Issue::of(Issue::Kind::CrossVolume));
        }
        const Op op = nameOf(target) == sidecar.name ? Op::Move : Op::MoveRename;
        m_items.push_back({sidecar.refId, op, sidecar.fromPath, target, std::move(issues), overwrite});
        claim(target);
        m_notice.followed.append({sidecar.refId, sidecar.name});
        if (!sidecar.hadItem)
            m_notice.addedRefIds.append(sidecar.refId);
    }

    // --- Versions and duplicates.

    QList<RelationPrecheck::VersionNotice> versionNotices() const
    {
        QSet<QString> touched;
        // Any unblocked item touches its file here, whatever its operation, unlike in
        // `moverIndex`.
        for (const DraftItem &item : m_items) {
            if (!item.blocked())
                touched.insert(item.fileRefId);
        }
        QList<RelationPrecheck::VersionNotice> notices;
        for (const RelationGroupWithMembers *group : m_active) {
            if (group->group.kind != Kind::VersionCluster)
                continue;
            RelationPrecheck::VersionNotice notice;
            notice.clusterId = group->group.id;
            bool touchedAny = false;
            for (const RelationMemberRecord &member : group->members) {
                const FileRefRecord *record = ref(member.refId);
                if (!record)
                    continue;
                ++notice.totalCount;
                const QString name = nameOf(record->currentPath);
                // The first latest member gives the name, whether or not the plan touches it.
                if (member.role == Role::Latest && !notice.latestName)
                    notice.latestName = name;
                if (touched.contains(member.refId)) {
                    touchedAny = true;
                    notice.movingNames.append(name);
                }
            }
            if (!touchedAny)
                continue;
            sortTexts(notice.movingNames);
            notices.append(std::move(notice));
        }
        std::stable_sort(notices.begin(), notices.end(),
                         [](const auto &a, const auto &b) { return textLess(a.clusterId, b.clusterId); });
        return notices;
    }

    int duplicateGroupsInScope() const
    {
        int count = 0;
        for (const RelationGroupWithMembers *group : m_active) {
            if (group->group.kind != Kind::Duplicate)
                continue;
            const auto inScope = std::count_if(group->members.begin(), group->members.end(), [&](const auto &member) {
                const FileRefRecord *record = ref(member.refId);
                return m_in.scopeRefIds.contains(member.refId) && record && isUsable(*record);
            });
            // Two usable members in scope are needed to make a duplicate: of three copies with one
            // in scope the group does not count, with two it counts once.
            if (inScope > 1)
                ++count;
        }
        return count;
    }

    // A reference, and `m_active` points into its relations, so the input must outlive the run.
    const RelationPrecheck::Input &m_in;
    std::vector<DraftItem> m_items;
    // Number of items aiming at each path, by case key; an entry that falls to 0 is removed.
    QHash<QString, int> m_claims;
    QSet<QString> m_skippedIds;
    std::vector<DraftItem> m_skippedFollowers;
    QList<const RelationGroupWithMembers *> m_active;
    // The file set at hand.
    QString m_primaryFolder;
    // Filled by `follow`, `withdraw` and `place` while `checkFileSet` works on the set.
    RelationPrecheck::FileSetNotice m_notice;
};

} // namespace

QStringList RelationPrecheck::FileSetNotice::followedNames() const
{
    QStringList names;
    names.reserve(followed.size());
    for (const Member &member : followed)
        names.append(member.name);
    return names;
}

RelationPrecheck::Result RelationPrecheck::run(const Input &input)
{
    return Run(input).finish();
}

} // namespace zelvo
