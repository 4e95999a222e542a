/*
 * Builds the list of everything linked to one selected file from stored groups, associations and
 * file records, without changing any of its inputs. Groups are first split by status and sorted,
 * then each is turned into a row whose members are looked up in the caller's hash and whose texts
 * come from the localization class. Associations are filtered to those touching the selected file,
 * sorted, and reduced to the far end plus a direction. Sorting happens on pointers into the
 * caller's containers, so those must stay unchanged until the call returns. Every sort ends in a
 * code point comparison of a key or id, which keeps the order from depending on how the input was
 * arranged.
 */
#include "kit/relations/related_files_presentation.h"

#include "kit/base/path_normalization.h"
#include "kit/canvas_model/text_order.h"

#include <algorithm>

namespace zelvo {

namespace {

using Status = RelationGroupRecord::Status;

RelatedFileMember memberOf(const FileRefRecord &ref, std::optional<RelationMemberRecord::Role> role)
{
    // The full path serves as the name when no last component comes back, so a row is blank only
    // if the path itself is empty.
    QString name = lastPathComponent(ref.currentPath);
    if (name.isEmpty())
        name = ref.currentPath;
    return {ref.id, name, ref.currentPath, ref.status, role};
}

// Returns nothing when no file besides the selected one can be resolved, and the callers then drop
// the group.
std::optional<RelatedFileGroup> groupRow(const QString &selectedRefId, const RelationGroupWithMembers &stored,
                                         const QHash<QString, FileRefRecord> &refsById,
                                         const RelatedFilesLocalization::Context &localization)
{
    QList<RelatedFileMember> members;
    for (const RelationMemberRecord &member : stored.members) {
        const auto ref = refsById.constFind(member.refId);
        if (ref != refsById.constEnd())
            members.append(memberOf(ref.value(), member.role));
    }
    // With "b.txt" selected among "A.txt", "b.txt" and "c.txt", the order becomes b, A, c: the
    // selected file leads and the rest follow by name, ignoring case.
    std::stable_sort(members.begin(), members.end(), [&](const RelatedFileMember &a, const RelatedFileMember &b) {
        const bool aSelected = a.refId == selectedRefId;
        const bool bSelected = b.refId == selectedRefId;
        if (aSelected != bSelected)
            return aSelected;
        // Both entries are the selected file here, so neither may sort before the other; a strict
        // ordering requires that.
        if (aSelected)
            return false;
        const int byName = QString::compare(a.name, b.name, Qt::CaseInsensitive);
        if (byName != 0)
            return byName < 0;
        // Names such as "Plan.pdf" and "plan.pdf" compare equal above, so the id decides between
        // them.
        return codePointLess(a.refId, b.refId);
    });
    // This also holds for an empty list, so a group with no resolved members is dropped too.
    if (std::none_of(members.begin(), members.end(),
                     [&](const RelatedFileMember &member) { return member.refId != selectedRefId; }))
        return std::nullopt;

    const RelationGroupRecord &group = stored.group;
    RelatedFileGroup row;
    row.id = group.id;
    row.kind = group.kind;
    row.status = group.status;
    // The count passed is that of resolved members: with five stored and two absent from the hash,
    // it is 3. It must be read before the list is moved into the row below.
    row.explain = RelatedFilesLocalization::explain(group.kind, group.explain, group.evidence, group.createdBy,
                                                    members.size(), localization);
    row.evidenceSummary
        = RelatedFilesLocalization::evidenceSummary(group.kind, group.evidence, group.createdBy, localization);
    // The record's last update time is taken as the moment of confirmation.
    if (group.status == Status::Confirmed)
        row.confirmedAt = group.updatedAt;
    row.members = std::move(members);
    return row;
}

// Expects the selected file to be one end of the record, which the filter in `make` ensures. For a
// Forward record from A to B, A sees Outgoing and B sees Incoming; with the opposite direction the
// arrow starts at B and the results swap.
RelatedFileAssociation::Direction directionSeenFrom(const QString &selectedRefId, const AssociationRecord &record)
{
    if (record.direction == AssociationRecord::Direction::None)
        return RelatedFileAssociation::Direction::Undirected;
    const QString &arrowStart
        = record.direction == AssociationRecord::Direction::Forward ? record.fromRefId : record.toRefId;
    return arrowStart == selectedRefId ? RelatedFileAssociation::Direction::Outgoing
                                       : RelatedFileAssociation::Direction::Incoming;
}

} // namespace

const RelatedFilesPresentation &RelatedFilesPresentation::empty()
{
    // Built once on first use and kept until the program ends, so callers may hold the reference.
    static const RelatedFilesPresentation value;
    return value;
}

RelatedFilesPresentation RelatedFilesPresentation::make(const QString &selectedRefId,
                                                        const QList<RelationGroupWithMembers> &groups,
                                                        const std::vector<AssociationRecord> &associations,
                                                        const QHash<QString, FileRefRecord> &refsById)
{
    // The context is fetched once, so all texts of one result share it.
    return make(selectedRefId, groups, associations, refsById, KitTextContext::current());
}

RelatedFilesPresentation RelatedFilesPresentation::make(const QString &selectedRefId,
                                                        const QList<RelationGroupWithMembers> &groups,
                                                        const std::vector<AssociationRecord> &associations,
                                                        const QHash<QString, FileRefRecord> &refsById,
                                                        const RelatedFilesLocalization::Context &localization)
{
    RelatedFilesPresentation result;

    // Relationships by natural key: the built-in keys begin with their kind, so kinds come out grouped.
    QList<const RelationGroupWithMembers *> held;
    QList<const RelationGroupWithMembers *> proposed;
    // Groups with a status other than these three appear in neither segment.
    for (const RelationGroupWithMembers &group : groups) {
        if (group.group.status == Status::Asserted || group.group.status == Status::Confirmed)
            held.append(&group);
        else if (group.group.status == Status::Proposed)
            proposed.append(&group);
    }
    std::stable_sort(held.begin(), held.end(), [](const auto *a, const auto *b) {
        return codePointLess(a->group.naturalKey, b->group.naturalKey);
    });
    // Suggestions newest first.
    std::stable_sort(proposed.begin(), proposed.end(), [](const auto *a, const auto *b) {
        if (a->group.updatedAt != b->group.updatedAt)
            return a->group.updatedAt > b->group.updatedAt;
        return codePointLess(a->group.naturalKey, b->group.naturalKey);
    });
    // The const view keeps the loop from detaching the Qt list.
    for (const RelationGroupWithMembers *group : std::as_const(held)) {
        if (std::optional<RelatedFileGroup> row = groupRow(selectedRefId, *group, refsById, localization))
            result.relationships.append(std::move(*row));
    }
    for (const RelationGroupWithMembers *group : std::as_const(proposed)) {
        if (std::optional<RelatedFileGroup> row = groupRow(selectedRefId, *group, refsById, localization))
            result.suggestions.append(std::move(*row));
    }

    // Associations oldest first.
    std::vector<const AssociationRecord *> touching;
    for (const AssociationRecord &record : associations) {
        if (record.fromRefId == selectedRefId || record.toRefId == selectedRefId)
            touching.push_back(&record);
    }
    std::stable_sort(touching.begin(), touching.end(), [](const auto *a, const auto *b) {
        if (a->createdAt != b->createdAt)
            return a->createdAt < b->createdAt;
        return codePointLess(a->id, b->id);
    });
    for (const AssociationRecord *record : touching) {
        // Picks the far end: for a record from A to B, selecting B gives A.
        const QString &otherId = record->fromRefId == selectedRefId ? record->toRefId : record->fromRefId;
        const auto other = refsById.constFind(otherId);
        // An association whose far end has no file record is left out, since there would be no
        // name or path to show.
        if (other == refsById.constEnd())
            continue;
        result.associations.append(
            {record->id, memberOf(other.value(), std::nullopt), record->label, directionSeenFrom(selectedRefId, *record)});
    }
    return result;
}

} // namespace zelvo
