/*
 * Turns flat card and group records into the member sections of one group, then into the lines of
 * a list. `build` first gathers the group's cards, its direct child groups and their cards in a
 * `MembersIndex`, and then fills either lanes ordered by slot or one flat section ordered by
 * position. `displayRows` works on that result alone and can be called again with other expanded
 * sections without rebuilding. Only one level of nesting is shown: groups inside a child group get
 * no line.
 */
#include "kit/outline/group_members_presentation.h"

#include "kit/canvas_model/group_hierarchy.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zelvo {

namespace {

using Members = GroupMembersPresentation;

Members::Row membersRowOf(const CardRecord &card, const QHash<QString, FileRefRecord> &refsById)
{
    Members::Row row;
    row.id = card.id;
    row.fileRefId = card.fileRefId;
    const auto ref = refsById.constFind(card.fileRefId);
    // An unknown reference still gives a row, with no file type, so the card does not vanish from
    // the list.
    if (ref == refsById.constEnd()) {
        row.name = QStringLiteral("?");
        return row;
    }
    // For "/a/b.txt" the last slash is at 2 and the name starts at 3. Without a slash, -1 + 1
    // gives 0 and the whole path is the name.
    row.name = ref->currentPath.mid(ref->currentPath.lastIndexOf(QLatin1Char('/')) + 1);
    row.fileType = ref->fileType;
    return row;
}

// y, then x, then id.
template <typename Record>
void membersSortByReading(QList<const Record *> &records)
{
    // The comparison of y is exact: a record at y 10, x 500 comes before one at y 11, x 0. The id
    // settles equal positions, so the result does not depend on the order of the input records.
    std::stable_sort(records.begin(), records.end(), [](const Record *a, const Record *b) {
        if (a->y != b->y)
            return a->y < b->y;
        if (a->x != b->x)
            return a->x < b->x;
        return a->id < b->id;
    });
}

// Holds pointers into the lists given to `build`, so it must not outlive that call, and those
// lists must not change meanwhile. `refsById` has to be set before rows are made, since it is
// dereferenced unchecked.
struct MembersIndex
{
    QHash<QString, QList<const CardRecord *>> cardsByGroup;
    QHash<QString, QList<const GroupRecord *>> groupsByParent;
    const QHash<QString, FileRefRecord> *refsById = nullptr;

    QList<Members::Row> readingRows(const QString &groupId) const
    {
        // A copy of the pointer list, so sorting it leaves the index as it was. A group without
        // cards gives an empty list.
        QList<const CardRecord *> cards = cardsByGroup.value(groupId);
        membersSortByReading(cards);
        QList<Members::Row> rows;
        rows.reserve(cards.size());
        for (const CardRecord *card : std::as_const(cards))
            rows.push_back(membersRowOf(*card, *refsById));
        return rows;
    }
    // The child's cards are in reading order even when the parent is a block that orders its own
    // members by slot.
    Members::Subgroup subgroupOf(const GroupRecord &group) const
    {
        return {group.id, group.name, readingRows(group.id)};
    }
};

// The members of one lane (a stage, or the unsorted lane when `stageId` is none), cards and child groups interleaved
// by slot order, ties by id.
QList<Members::Item> membersOfLane(const QString &groupId, const std::optional<QString> &stageId,
                                   const QSet<QString> &stageIds, const MembersIndex &index)
{
    // A slot that names no known stage counts as no slot. With stages "a" and "b", a member in
    // slot "c" lands in the unsorted lane; compared directly, it would match no lane and be
    // missing from the list.
    const auto laneOf = [&](const std::optional<QString> &slot) -> std::optional<QString> {
        if (slot && stageIds.contains(*slot))
            return slot;
        return std::nullopt;
    };
    // Carries the sort keys beside the item, because neither a `Row` nor a `Subgroup` keeps its
    // slot order.
    struct Entry
    {
        qint64 order;
        QString id;
        Members::Item item;
    };
    std::vector<Entry> entries;
    for (const CardRecord *card : index.cardsByGroup.value(groupId)) {
        if (laneOf(card->slot) == stageId)
            entries.push_back({card->slotOrder, card->id, membersRowOf(*card, *index.refsById)});
    }
    for (const GroupRecord *child : index.groupsByParent.value(groupId)) {
        if (laneOf(child->slot) == stageId)
            entries.push_back({child->slotOrder, child->id, index.subgroupOf(*child)});
    }
    // Cards and child groups compete in one order: a child group with order 1 stands between cards
    // with orders 0 and 2.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.id < b.id;
    });
    QList<Members::Item> items;
    items.reserve(qsizetype(entries.size()));
    for (Entry &entry : entries)
        items.push_back(std::move(entry.item));
    return items;
}

} // namespace

QString GroupMembersPresentation::itemIdentity(const Item &item)
{
    // The prefixes keep a card and a group apart even if their ids are equal.
    if (const Row *row = std::get_if<Row>(&item))
        return QStringLiteral("card:") + row->id;
    return QStringLiteral("group:") + std::get<Subgroup>(item).id;
}

QString GroupMembersPresentation::DisplayRow::identity() const
{
    switch (kind) {
    case Case::Subhead:
        return sectionId;
    case Case::SubgroupHead:
        return QStringLiteral("g:") + groupId;
    case Case::Card:
        return row.id;
    case Case::ShowAll:
        // The subhead of the same section already uses the bare section id, so this line needs a
        // prefix to stay distinct.
        return QStringLiteral("more:") + sectionId;
    case Case::Placeholder:
        break;
    }
    return QStringLiteral("placeholder");
}

GroupMembersPresentation GroupMembersPresentation::build(const QString &groupId, const QList<GroupRecord> &groups,
                                                         const QList<CardRecord> &cards,
                                                         const QHash<QString, FileRefRecord> &refsById)
{
    GroupMembersPresentation result;
    // Counted before the group is looked up, so an unknown group returns this count with no
    // sections.
    result.memberCount = int(GroupHierarchy::memberCardIds(groupId, groups, cards).size());
    const auto found = std::find_if(groups.cbegin(), groups.cend(),
                                    [&](const GroupRecord &group) { return group.id == groupId; });
    if (found == groups.cend())
        return result;
    const GroupRecord &group = *found;

    MembersIndex index;
    index.refsById = &refsById;
    for (const CardRecord &card : cards) {
        if (card.groupId == groupId)
            index.cardsByGroup[groupId].push_back(&card);
    }
    for (const GroupRecord &child : groups) {
        if (child.parentId == groupId)
            index.groupsByParent[groupId].push_back(&child);
    }
    // The child groups' own cards.
    QSet<QString> childIds;
    for (const GroupRecord *child : index.groupsByParent.value(groupId))
        childIds.insert(child->id);
    for (const CardRecord &card : cards) {
        // Needs the child ids, hence a second pass over the cards. The test against `groupId`
        // matters if a group is recorded as its own parent: its cards would otherwise be indexed
        // twice.
        if (card.groupId && *card.groupId != groupId && childIds.contains(*card.groupId))
            index.cardsByGroup[*card.groupId].push_back(&card);
    }

    // A block without a configuration falls through to the flat section below.
    if (group.kind != GroupRecord::Kind::Plain && group.blockConfig) {
        // A calendar block stores no stages: the day lanes a published snapshot carries for its layout are no
        // stages of its members, whose day slots keep them in the unsorted section.
        const QList<BlockConfig::Stage> stages =
            group.kind == GroupRecord::Kind::Calendar ? QList<BlockConfig::Stage>() : group.blockConfig->stages;
        QSet<QString> stageIds;
        for (const BlockConfig::Stage &stage : stages)
            stageIds.insert(stage.id);
        // Added even when empty, and always first; the stages follow in the order of the
        // configuration.
        result.sections.push_back({QStringLiteral("unsorted"), {SectionKind::Case::Unsorted, {}, {}, {}},
                                   membersOfLane(groupId, std::nullopt, stageIds, index)});
        for (const BlockConfig::Stage &stage : stages) {
            result.sections.push_back({QStringLiteral("stage:") + stage.id,
                                       {SectionKind::Case::Stage, stage.id, stage.name, stage.color},
                                       membersOfLane(groupId, stage.id, stageIds, index)});
        }
        return result;
    }

    Section flat{QStringLiteral("flat"), {SectionKind::Case::Flat, {}, {}, {}}, {}};
    for (Row &row : index.readingRows(groupId))
        flat.items.push_back(std::move(row));
    // In a plain group the child groups come after all loose cards, whatever their positions; only
    // among themselves are they sorted by reading order.
    QList<const GroupRecord *> children = index.groupsByParent.value(groupId);
    membersSortByReading(children);
    for (const GroupRecord *child : std::as_const(children))
        flat.items.push_back(index.subgroupOf(*child));
    result.sections.push_back(std::move(flat));
    return result;
}

QList<GroupMembersPresentation::DisplayRow>
GroupMembersPresentation::displayRows(const QSet<QString> &expandedSectionIds) const
{
    // A default `DisplayRow` is the placeholder. The test is on the card count, so sections that
    // hold only empty child groups do not show either.
    if (memberCount < 1)
        return {DisplayRow{}};
    QList<DisplayRow> rows;
    for (const Section &section : sections) {
        const int itemCount = int(section.items.size());
        if (section.kind.kind != SectionKind::Case::Flat) {
            DisplayRow head;
            head.kind = DisplayRow::Case::Subhead;
            head.sectionId = section.id;
            head.sectionKind = section.kind;
            head.count = itemCount;
            rows.push_back(std::move(head));
        }
        // The limit counts items, not lines: a child group is one item however many cards it
        // lists. Exactly 20 items are shown whole; 25 give 20 and a show-all line counting 5.
        const bool all = expandedSectionIds.contains(section.id) || itemCount <= sectionLimit;
        const int shown = all ? itemCount : sectionLimit;
        for (int i = 0; i < shown; ++i) {
            const Item &item = section.items[i];
            if (const Row *card = std::get_if<Row>(&item)) {
                DisplayRow line;
                line.kind = DisplayRow::Case::Card;
                line.row = *card;
                rows.push_back(std::move(line));
                continue;
            }
            const Subgroup &subgroup = std::get<Subgroup>(item);
            DisplayRow head;
            head.kind = DisplayRow::Case::SubgroupHead;
            head.groupId = subgroup.id;
            head.groupName = subgroup.name;
            head.count = int(subgroup.rows.size());
            head.indent = true;
            rows.push_back(std::move(head));
            // The cards of a shown child group are all listed; the section limit does not cut
            // them.
            for (const Row &card : subgroup.rows) {
                DisplayRow line;
                line.kind = DisplayRow::Case::Card;
                line.row = card;
                line.indent = true;
                rows.push_back(std::move(line));
            }
        }
        // False for an expanded section, where `shown` equals `itemCount`, so the show-all line
        // goes away once it has been used.
        if (itemCount > shown) {
            DisplayRow more;
            more.kind = DisplayRow::Case::ShowAll;
            more.sectionId = section.id;
            more.count = itemCount - shown;
            rows.push_back(std::move(more));
        }
    }
    return rows;
}

} // namespace zelvo
