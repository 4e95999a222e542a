#pragma once

#include "kit/database/relation_group_record.h"
#include "kit/relations/related_files_presentation.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

/// The three blocks of the related-files list, in display order.
enum class RelatedFilesSegment { Associations, Relationships, Suggestions };

/// One chip of the related-files filter bar: everything, the associations of one label, or the groups of one kind.
class RelatedFilesFilter
{
public:
    struct All
    {
        friend bool operator==(const All &, const All &) = default;
    };
    struct AssociationLabel
    {
        QString label;
        friend bool operator==(const AssociationLabel &, const AssociationLabel &) = default;
    };
    struct Kind
    {
        RelationGroupRecord::Kind kind;
        friend bool operator==(const Kind &, const Kind &) = default;
    };

    RelatedFilesFilter() = default;
    RelatedFilesFilter(All value) : m_value(value) {}
    RelatedFilesFilter(AssociationLabel value) : m_value(std::move(value)) {}
    RelatedFilesFilter(Kind value) : m_value(value) {}
    static RelatedFilesFilter all() { return All{}; }
    static RelatedFilesFilter associationLabel(QString label) { return AssociationLabel{std::move(label)}; }
    static RelatedFilesFilter kind(RelationGroupRecord::Kind kind) { return Kind{kind}; }

    const std::variant<All, AssociationLabel, Kind> &value() const { return m_value; }
    /// "all", "label:<label>" or "kind:<raw value>".
    QString id() const;
    /// The chip's text: a label unchanged, the fixed titles looked up.
    QString title() const;

    friend bool operator==(const RelatedFilesFilter &, const RelatedFilesFilter &) = default;

private:
    std::variant<All, AssociationLabel, Kind> m_value;
};

/// The short name of a relation kind on a filter chip.
QString relatedFilesKindChipTitle(RelationGroupRecord::Kind kind);
/// The name of a relation kind in a group's title ("重复文件", "多个版本", …).
QString relatedFilesKindLabel(RelationGroupRecord::Kind kind);
/// A group's title: "同源文件 · <the other file>" for a same-origin group with another member, else
/// "<kind> · <all members> 个成员".
QString relatedFilesGroupTitle(const RelatedFileGroup &group, const QString &selectedRefId);

/// The row that holds keyboard focus inside the related-files list.
struct RelatedFilesFocusTarget
{
    enum class Case { Association, Relationship, Member, Suggestion };

    Case kind = Case::Association;
    /// The association id, the group id, the member's group id, or the suggestion control's name.
    QString first;
    /// The member's file-reference id; empty otherwise.
    QString second;

    static RelatedFilesFocusTarget association(QString id) { return {Case::Association, std::move(id), {}}; }
    static RelatedFilesFocusTarget relationship(QString groupId) { return {Case::Relationship, std::move(groupId), {}}; }
    static RelatedFilesFocusTarget member(QString groupId, QString refId)
    {
        return {Case::Member, std::move(groupId), std::move(refId)};
    }
    static RelatedFilesFocusTarget suggestion(QString control) { return {Case::Suggestion, std::move(control), {}}; }

    friend bool operator==(const RelatedFilesFocusTarget &, const RelatedFilesFocusTarget &) = default;
};

/// What a focused row asks the canvas to pre-highlight. Both empty: nothing.
struct RelatedFilesCanvasPreview
{
    QSet<QString> refIds;
    QSet<QString> relationGroupIds;

    bool isEmpty() const { return refIds.isEmpty() && relationGroupIds.isEmpty(); }
    friend bool operator==(const RelatedFilesCanvasPreview &, const RelatedFilesCanvasPreview &) = default;
};

/// The pre-highlight a keyboard-focused row asks for.
class RelatedFilesKeyboardPreview final
{
public:
    RelatedFilesKeyboardPreview() = delete;

    static RelatedFilesCanvasPreview preview(const std::optional<RelatedFilesFocusTarget> &focus,
                                             const RelatedFilesPresentation &presentation,
                                             const QString &selectedRefId);
};

/// The chosen chip and the blocks whose overflow row was opened.
struct RelatedFilesListState
{
    /// Rows a folded block shows before its overflow row.
    static constexpr qsizetype rowLimit = 5;
    /// Rows of the unfiltered presentation from which the filter bar shows.
    static constexpr qsizetype filterBarThreshold = 8;

    RelatedFilesFilter filter;
    QSet<RelatedFilesSegment> expandedSegments;

    /// "All", the association labels (deduplicated, sorted by a localized case-insensitive comparison) and the
    /// kinds that any group has, in their declared order.
    static QList<RelatedFilesFilter> availableFilters(const RelatedFilesPresentation &presentation);
    static qsizetype rowCount(const RelatedFilesPresentation &presentation);

    QList<RelatedFileAssociation> filteredAssociations(const RelatedFilesPresentation &presentation) const;
    QList<RelatedFileGroup> filteredRelationships(const RelatedFilesPresentation &presentation) const;
    QList<RelatedFileGroup> filteredSuggestions(const RelatedFilesPresentation &presentation) const;

    /// All rows of an unfolded block, else at most the row limit.
    template<typename Row>
    QList<Row> visible(const QList<Row> &rows, RelatedFilesSegment segment) const
    {
        if (expandedSegments.contains(segment) || rows.size() <= rowLimit)
            return rows;
        return rows.first(rowLimit);
    }
    /// Hidden rows of a block that needs an overflow row (more than the limit, counted after the filter), else 0.
    static qsizetype overflowExtra(qsizetype filteredCount)
    {
        return filteredCount > rowLimit ? filteredCount - rowLimit : 0;
    }
    void toggleExpanded(RelatedFilesSegment segment);

    friend bool operator==(const RelatedFilesListState &, const RelatedFilesListState &) = default;
};

inline size_t qHash(RelatedFilesSegment segment, size_t seed = 0)
{
    return ::qHash(int(segment), seed);
}

} // namespace zelvo
