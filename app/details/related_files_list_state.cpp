/*
 * Turns a related-files presentation into what the list shows: chip and group titles, the filters
 * on offer, the filtered blocks and the canvas pre-highlight of a focused row. A filter is a
 * variant, and the functions branch on the alternative it holds. The presentation is passed in on
 * each call and not kept, so a result is valid for that presentation alone. The list state itself
 * holds just the chosen filter and the unfolded blocks.
 */
#include "app/details/related_files_list_state.h"

#include "app/details/details_localization.h"

#include <QCollator>
#include <QCoreApplication>

#include <algorithm>

namespace zelvo {

QString relatedFilesKindChipTitle(RelationGroupRecord::Kind kind)
{
    switch (kind) {
    case RelationGroupRecord::Kind::Duplicate:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "重复"));
    case RelationGroupRecord::Kind::VersionCluster:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "版本"));
    case RelationGroupRecord::Kind::FileSet:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "配套"));
    // Leaves the switch for the shared return below, so the function yields a title on every path
    // without a default case.
    case RelationGroupRecord::Kind::SameOrigin:
        break;
    }
    return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "同来源"));
}

QString relatedFilesKindLabel(RelationGroupRecord::Kind kind)
{
    switch (kind) {
    case RelationGroupRecord::Kind::Duplicate:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "重复文件"));
    case RelationGroupRecord::Kind::VersionCluster:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "多个版本"));
    case RelationGroupRecord::Kind::FileSet:
        return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "配套文件"));
    case RelationGroupRecord::Kind::SameOrigin:
        break;
    }
    return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "同一来源"));
}

QString relatedFilesGroupTitle(const RelatedFileGroup &group, const QString &selectedRefId)
{
    using Key = InspectorLocalization::Key;
    if (group.kind == RelationGroupRecord::Kind::SameOrigin) {
        // With the members A, B and C and A inspected, the title names B, the first other member.
        // When the inspected file is the sole member the loop finds nothing, and the counted title
        // below is used with a count of 1.
        for (const RelatedFileMember &member : group.members) {
            if (member.refId != selectedRefId)
                return InspectorLocalization::text(Key::SameOriginTitle, {member.name});
        }
    }
    return InspectorLocalization::text(Key::RelationGroupTitle,
                                       {relatedFilesKindLabel(group.kind), qint64(group.members.size())});
}

QString RelatedFilesFilter::id() const
{
    // The prefixes keep the id spaces apart: a label that reads "all" becomes "label:all" and
    // cannot be mistaken for the unfiltered chip.
    if (const auto *label = std::get_if<AssociationLabel>(&m_value))
        return QStringLiteral("label:") + label->label;
    if (const auto *kind = std::get_if<Kind>(&m_value))
        return QStringLiteral("kind:") + relationKindRawValue(kind->kind);
    return QStringLiteral("all");
}

QString RelatedFilesFilter::title() const
{
    if (const auto *label = std::get_if<AssociationLabel>(&m_value))
        return label->label;
    if (const auto *kind = std::get_if<Kind>(&m_value))
        return relatedFilesKindChipTitle(kind->kind);
    return InspectorLocalization::phrase(QT_TRANSLATE_NOOP("Kit", "全部"));
}

RelatedFilesCanvasPreview RelatedFilesKeyboardPreview::preview(const std::optional<RelatedFilesFocusTarget> &focus,
                                                               const RelatedFilesPresentation &presentation,
                                                               const QString &selectedRefId)
{
    RelatedFilesCanvasPreview result;
    if (!focus)
        return result;
    switch (focus->kind) {
    case RelatedFilesFocusTarget::Case::Association:
        for (const RelatedFileAssociation &association : presentation.associations) {
            // A focus target whose association is no longer in the presentation matches nothing,
            // and the preview stays empty.
            if (association.id == focus->first) {
                result.refIds.insert(association.other.refId);
                break;
            }
        }
        break;
    case RelatedFilesFocusTarget::Case::Relationship:
        // Only the relationships: a proposal never pre-highlights. A group whose only member is the inspected file
        // still names its group, so the highlight is not cleared for it.
        for (const RelatedFileGroup &group : presentation.relationships) {
            if (group.id != focus->first)
                continue;
            for (const RelatedFileMember &member : group.members) {
                // The inspected file is left out: for a group of A, B and C with A inspected, B
                // and C are lit.
                if (member.refId != selectedRefId)
                    result.refIds.insert(member.refId);
            }
            result.relationGroupIds.insert(group.id);
            break;
        }
        break;
    case RelatedFilesFocusTarget::Case::Member:
        // Both ids come from the focus target itself, so this case needs no search through the
        // presentation.
        result.refIds.insert(focus->second);
        result.relationGroupIds.insert(focus->first);
        break;
    case RelatedFilesFocusTarget::Case::Suggestion:
        break;
    }
    return result;
}

QList<RelatedFilesFilter> RelatedFilesListState::availableFilters(const RelatedFilesPresentation &presentation)
{
    QList<RelatedFilesFilter> filters{RelatedFilesFilter::all()};

    QStringList labels;
    QSet<QString> seen;
    for (const RelatedFileAssociation &association : presentation.associations) {
        // The set finds repeats while the list keeps the order of first appearance, which the
        // stable sort below relies on. Associations without a label add no chip.
        if (association.label && !seen.contains(*association.label)) {
            seen.insert(*association.label);
            labels.append(*association.label);
        }
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Labels that the collator treats as equal but that differ in spelling, such as in upper and
    // lower case, remain separate chips; the stable sort keeps them in order of first appearance.
    std::stable_sort(labels.begin(), labels.end(),
                     [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    for (const QString &label : std::as_const(labels))
        filters.append(RelatedFilesFilter::associationLabel(label));

    QSet<RelationGroupRecord::Kind> kinds;
    for (const QList<RelatedFileGroup> *groups : {&presentation.relationships, &presentation.suggestions}) {
        for (const RelatedFileGroup &group : *groups)
            kinds.insert(group.kind);
    }
    // A hash set has no dependable order, so the chips follow this fixed list instead.
    for (const RelationGroupRecord::Kind kind :
         {RelationGroupRecord::Kind::Duplicate, RelationGroupRecord::Kind::VersionCluster,
          RelationGroupRecord::Kind::FileSet, RelationGroupRecord::Kind::SameOrigin}) {
        if (kinds.contains(kind))
            filters.append(RelatedFilesFilter::kind(kind));
    }
    return filters;
}

qsizetype RelatedFilesListState::rowCount(const RelatedFilesPresentation &presentation)
{
    // Groups count as one row each, whatever their size: three associations, four relationships
    // and one suggestion give 8.
    return presentation.associations.size() + presentation.relationships.size() + presentation.suggestions.size();
}

QList<RelatedFileAssociation> RelatedFilesListState::filteredAssociations(
    const RelatedFilesPresentation &presentation) const
{
    if (std::holds_alternative<RelatedFilesFilter::All>(filter.value()))
        return presentation.associations;
    // Stays empty for a kind filter, so choosing a kind hides the associations altogether.
    QList<RelatedFileAssociation> result;
    if (const auto *label = std::get_if<RelatedFilesFilter::AssociationLabel>(&filter.value())) {
        for (const RelatedFileAssociation &association : presentation.associations) {
            if (association.label && *association.label == label->label)
                result.append(association);
        }
    }
    return result;
}

namespace {

QList<RelatedFileGroup> relatedGroupsOfFilter(const RelatedFilesFilter &filter, const QList<RelatedFileGroup> &groups)
{
    if (std::holds_alternative<RelatedFilesFilter::All>(filter.value()))
        return groups;
    // Stays empty for a label filter, the counterpart of filteredAssociations(): a label applies
    // to associations and hides both group blocks.
    QList<RelatedFileGroup> result;
    if (const auto *kind = std::get_if<RelatedFilesFilter::Kind>(&filter.value())) {
        for (const RelatedFileGroup &group : groups) {
            if (group.kind == kind->kind)
                result.append(group);
        }
    }
    return result;
}

} // namespace

QList<RelatedFileGroup> RelatedFilesListState::filteredRelationships(const RelatedFilesPresentation &presentation) const
{
    return relatedGroupsOfFilter(filter, presentation.relationships);
}

QList<RelatedFileGroup> RelatedFilesListState::filteredSuggestions(const RelatedFilesPresentation &presentation) const
{
    return relatedGroupsOfFilter(filter, presentation.suggestions);
}

void RelatedFilesListState::toggleExpanded(RelatedFilesSegment segment)
{
    // Removal reports whether the segment was present, so a failed removal means the block was
    // folded and is to be unfolded.
    if (!expandedSegments.remove(segment))
        expandedSegments.insert(segment);
}

} // namespace zelvo
