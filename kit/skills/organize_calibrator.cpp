/*
 * Rebuilds the groups of a proposal from the ids that were sent, walking the top-level groups in
 * order. One `assigned` set is shared by the whole walk: each surviving group adds its files, and
 * later groups can no longer take them. Plain groups are cleaned directly, groups with children go
 * through `calibratorContainer`, and the sent ids missing from the set at the end become the
 * unsorted list.
 */
#include "kit/skills/organize_calibrator.h"

#include <QHash>
#include <QSet>

namespace zelvo {

namespace {

struct CalibratorCleaned
{
    QStringList kept;
    bool removedSome = false;
};

// Keeps the valid ids not yet assigned, once each; reads the assigned set without changing it.
CalibratorCleaned calibratorClean(const QStringList &ids, const QSet<QString> &valid, const QSet<QString> &assigned)
{
    CalibratorCleaned cleaned;
    QSet<QString> seen;
    for (const QString &id : ids) {
        if (valid.contains(id) && !assigned.contains(id) && !seen.contains(id)) {
            seen.insert(id);
            cleaned.kept.append(id);
        }
    }
    // With ids a, b, a, x, where a and b are valid and b is already assigned, only a is kept; 1
    // differs from 4, so the group counts as changed.
    cleaned.removedSome = cleaned.kept.size() != ids.size();
    return cleaned;
}

// A container with its filed children: appends what survives of it to `result`.
void calibratorContainer(const OrganizeProposal::Group &container, const QList<OrganizeProposal::Group> &children,
                         const QSet<QString> &valid, QSet<QString> &assigned, QList<OrganizeProposal::Group> &result)
{
    bool changed = false;
    QList<OrganizeProposal::Group> kept;
    for (const OrganizeProposal::Group &child : children) {
        const CalibratorCleaned cleaned = calibratorClean(child.fileRefIds, valid, assigned);
        // A subgroup may survive with a single file; only an empty one is dropped, which also
        // outdates the container's summary.
        if (cleaned.kept.isEmpty()) {
            changed = true;
            continue;
        }
        // Recorded before the next sibling is cleaned, so two subgroups cannot both keep a file.
        for (const QString &id : cleaned.kept)
            assigned.insert(id);
        OrganizeProposal::Group survivor = child;
        survivor.fileRefIds = cleaned.kept;
        if (cleaned.removedSome) {
            survivor.summary.reset();
            changed = true;
        }
        kept.append(survivor);
    }
    if (kept.isEmpty())
        return;
    // A container needs two subgroups. A lone survivor with at least two files moves to the top
    // level under its own name, and the container disappears.
    if (kept.size() == 1) {
        OrganizeProposal::Group only = kept.first();
        if (only.fileRefIds.size() == 1) {
            // Releases the file, so a later group may still claim it or it ends up unsorted.
            // Without this it would be in neither place.
            assigned.remove(only.fileRefIds.first());
            return;
        }
        only.parentId.reset();
        result.append(only);
        return;
    }
    OrganizeProposal::Group head = container;
    // Files listed on the container itself are not assigned, so they stay open to later groups or
    // become unsorted.
    head.fileRefIds.clear();
    head.parentId.reset();
    if (changed)
        head.summary.reset();
    // The container goes directly before its subgroups, whose `parentId` still matches because its
    // id is unchanged.
    result.append(head);
    result.append(kept);
}

} // namespace

OrganizeProposal OrganizeCalibrator::calibrate(const OrganizeProposal &proposal, const QList<OrganizeItem> &items)
{
    QSet<QString> valid;
    for (const OrganizeItem &item : items)
        valid.insert(item.fileRefId);

    QHash<QString, QList<OrganizeProposal::Group>> childrenByParent;
    QList<OrganizeProposal::Group> topLevel;
    for (const OrganizeProposal::Group &group : proposal.groups) {
        // Children are reached only through a top-level group. One whose parent is unknown or is
        // itself a subgroup is never visited, and its files stay unassigned.
        if (group.parentId)
            childrenByParent[*group.parentId].append(group);
        else
            topLevel.append(group);
    }

    QSet<QString> assigned;
    QList<OrganizeProposal::Group> result;
    for (const OrganizeProposal::Group &group : std::as_const(topLevel)) {
        const auto children = childrenByParent.constFind(group.id);
        if (children != childrenByParent.cend() && !children->isEmpty()) {
            calibratorContainer(group, *children, valid, assigned, result);
            continue;
        }
        const CalibratorCleaned cleaned = calibratorClean(group.fileRefIds, valid, assigned);
        // Skipped before anything is assigned, so the single file of a small group remains free
        // for later groups.
        if (cleaned.kept.size() < 2)
            continue;
        for (const QString &id : cleaned.kept)
            assigned.insert(id);
        OrganizeProposal::Group plain = group;
        plain.fileRefIds = cleaned.kept;
        plain.parentId.reset();
        if (cleaned.removedSome)
            plain.summary.reset();
        result.append(plain);
    }

    OrganizeProposal calibrated;
    calibrated.groups = result;
    // Walks the items rather than the set, because a `QSet` has no stable order.
    for (const OrganizeItem &item : items) {
        if (!assigned.contains(item.fileRefId))
            calibrated.unsorted.append(item.fileRefId);
    }
    calibrated.origin = proposal.origin;
    calibrated.fallbackError = proposal.fallbackError;
    return calibrated;
}

} // namespace zelvo
