/*
 * Checks the list logic behind the related files view on plain values, with no widgets involved. A
 * presentation holds associations, relationships and suggestions; the list state derives the
 * filter chips from it, narrows the three blocks by the chosen filter and cuts a folded block to
 * its first rows. The keyboard preview is a separate lookup that turns the focused row into the
 * ids to highlight. Small builders make the records, so a test states just the ids, labels and
 * kinds it depends on.
 */
#include "app/details/related_files_list_state.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Kind = RelationGroupRecord::Kind;

// The id fixes the rest: "x" gives the name "x.txt" and the path "/f/x".
RelatedFileMember relatedMember(const QString &refId)
{
    return {refId, refId + QStringLiteral(".txt"), QStringLiteral("/f/") + refId, FileRefRecord::Status::Ok, {}};
}

RelatedFileAssociation relatedAssociation(const QString &id, const QString &other,
                                          std::optional<QString> label = std::nullopt)
{
    return {id, relatedMember(other), std::move(label), RelatedFileAssociation::Direction::Undirected};
}

// Asserted unless told otherwise; the members keep the order of refIds.
RelatedFileGroup relatedGroup(const QString &id, Kind kind, const QStringList &refIds,
                              RelationGroupRecord::Status status = RelationGroupRecord::Status::Asserted)
{
    RelatedFileGroup group;
    group.id = id;
    group.kind = kind;
    group.status = status;
    for (const QString &refId : refIds)
        group.members.append(relatedMember(refId));
    return group;
}

QStringList filterIds(const QList<RelatedFilesFilter> &filters)
{
    QStringList ids;
    for (const RelatedFilesFilter &filter : filters)
        ids.append(filter.id());
    return ids;
}

TEST(RelatedFilesListState, ChipsAreAllThenSortedUniqueLabelsThenKindsInDeclaredOrder)
{
    RelatedFilesPresentation p;
    // Covers the label cases: "beta" twice, no label at all (a2), and a label that is present but
    // empty (a5).
    p.associations = {relatedAssociation("a1", "x", QStringLiteral("beta")), relatedAssociation("a2", "y"),
                      relatedAssociation("a3", "z", QStringLiteral("Alpha")),
                      relatedAssociation("a4", "w", QStringLiteral("beta")),
                      relatedAssociation("a5", "v", QString())};
    p.relationships = {relatedGroup("g1", Kind::FileSet, {"self", "x"})};
    p.suggestions = {relatedGroup("g2", Kind::Duplicate, {"self", "y"}, RelationGroupRecord::Status::Proposed)};

    // The repeated "beta" gives one chip, the empty label gets "label:" and the missing one gets
    // nothing. Duplicate comes before file_set although it occurs only in the suggestions, so the
    // order of the kinds does not follow the blocks.
    EXPECT_EQ(filterIds(RelatedFilesListState::availableFilters(p)),
              (QStringList{"all", "label:", "label:Alpha", "label:beta", "kind:duplicate", "kind:file_set"}));
    // An empty presentation still offers the "all" chip.
    EXPECT_EQ(filterIds(RelatedFilesListState::availableFilters({})), QStringList{"all"});
    // A label is shown as it stands, never looked up.
    EXPECT_EQ(RelatedFilesFilter::associationLabel(QStringLiteral("全部")).title(), QStringLiteral("全部"));
    EXPECT_NE(RelatedFilesFilter::associationLabel(QStringLiteral("a")), RelatedFilesFilter::associationLabel("A"));
}

TEST(RelatedFilesListState, FiltersNarrowEachBlockInPresentationOrder)
{
    RelatedFilesPresentation p;
    p.associations = {relatedAssociation("a1", "x", QStringLiteral("ref")), relatedAssociation("a2", "y"),
                      relatedAssociation("a3", "z", QStringLiteral("ref"))};
    p.relationships = {relatedGroup("g1", Kind::Duplicate, {"s"}), relatedGroup("g2", Kind::FileSet, {"s"}),
                       relatedGroup("g3", Kind::Duplicate, {"s"})};
    p.suggestions = {relatedGroup("g4", Kind::Duplicate, {"s"}), relatedGroup("g5", Kind::SameOrigin, {"s"})};

    // Generic because associations and groups are different types that share an id field; keeping
    // the row order lets the comparison check order too.
    const auto ids = [](const auto &rows) {
        QStringList out;
        for (const auto &row : rows)
            out.append(row.id);
        return out;
    };
    // A label filter empties both group blocks, and a kind filter empties the associations. A kind
    // that no group has gives three empty blocks rather than falling back to everything.
    const struct
    {
        RelatedFilesFilter filter;
        QStringList associations, relationships, suggestions;
    } cases[] = {
        {RelatedFilesFilter::all(), {"a1", "a2", "a3"}, {"g1", "g2", "g3"}, {"g4", "g5"}},
        {RelatedFilesFilter::associationLabel("ref"), {"a1", "a3"}, {}, {}},
        {RelatedFilesFilter::kind(Kind::Duplicate), {}, {"g1", "g3"}, {"g4"}},
        {RelatedFilesFilter::kind(Kind::VersionCluster), {}, {}, {}},
    };
    for (const auto &c : cases) {
        RelatedFilesListState state;
        state.filter = c.filter;
        EXPECT_EQ(ids(state.filteredAssociations(p)), c.associations) << c.filter.id().toStdString();
        EXPECT_EQ(ids(state.filteredRelationships(p)), c.relationships) << c.filter.id().toStdString();
        EXPECT_EQ(ids(state.filteredSuggestions(p)), c.suggestions) << c.filter.id().toStdString();
    }
}

TEST(RelatedFilesListState, FoldedBlocksShowFiveRowsAndCountTheRest)
{
    // Five and six rows are the two sides of the limit: five fit with nothing left over, six show
    // five and leave one to count.
    const QList<int> five{1, 2, 3, 4, 5};
    const QList<int> six{1, 2, 3, 4, 5, 6};
    RelatedFilesListState state;
    EXPECT_EQ(state.visible(five, RelatedFilesSegment::Associations), five);
    EXPECT_EQ(RelatedFilesListState::overflowExtra(five.size()), 0);
    EXPECT_EQ(state.visible(six, RelatedFilesSegment::Associations), five);
    EXPECT_EQ(RelatedFilesListState::overflowExtra(six.size()), 1);

    state.toggleExpanded(RelatedFilesSegment::Associations);
    EXPECT_EQ(state.visible(six, RelatedFilesSegment::Associations), six);
    // Folding is kept per block: unfolding the associations leaves the relationships cut to five.
    EXPECT_EQ(state.visible(six, RelatedFilesSegment::Relationships), five);
    // An unfolded block stays unfolded when the filter changes.
    state.filter = RelatedFilesFilter::kind(Kind::Duplicate);
    EXPECT_EQ(state.visible(six, RelatedFilesSegment::Associations), six);
    state.toggleExpanded(RelatedFilesSegment::Associations);
    EXPECT_EQ(state.visible(six, RelatedFilesSegment::Associations), five);
}

TEST(RelatedFilesKeyboardPreview, FocusedRowsNameTheirCounterparts)
{
    RelatedFilesPresentation p;
    // Both associations have the id "a1"; the preview takes the first, so "second" never appears
    // in the expected ids.
    p.associations = {relatedAssociation("a1", "x"), relatedAssociation("a1", "second")};
    p.relationships = {relatedGroup("g1", Kind::Duplicate, {"self", "m1", "m2"}),
                       relatedGroup("alone", Kind::SameOrigin, {"self"})};
    p.suggestions = {relatedGroup("s1", Kind::Duplicate, {"self", "m3"}, RelationGroupRecord::Status::Proposed)};

    using T = RelatedFilesFocusTarget;
    // A focused relationship names its members without "self", so "alone" highlights its group and
    // no file. A focused member is named even when it is "self". An id that is not found gives an
    // empty preview.
    const struct
    {
        std::optional<T> focus;
        QSet<QString> refIds, groupIds;
    } cases[] = {
        {std::nullopt, {}, {}},
        {T::association("a1"), {"x"}, {}},
        {T::association("gone"), {}, {}},
        {T::relationship("g1"), {"m1", "m2"}, {"g1"}},
        {T::relationship("alone"), {}, {"alone"}},
        // Proposals are never looked up, by either focus.
        {T::relationship("s1"), {}, {}},
        {T::suggestion("group:s1"), {}, {}},
        {T::member("g1", "self"), {"self"}, {"g1"}},
    };
    for (const auto &c : cases) {
        const RelatedFilesCanvasPreview preview = RelatedFilesKeyboardPreview::preview(c.focus, p, "self");
        EXPECT_EQ(preview.refIds, c.refIds) << (c.focus ? c.focus->first.toStdString() : "none");
        EXPECT_EQ(preview.relationGroupIds, c.groupIds) << (c.focus ? c.focus->first.toStdString() : "none");
    }
}

} // namespace
} // namespace zelvo
