#pragma once

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

/// What a group or block holds, as the members list of the group details shows it: one section per flow stage after
/// an unsorted section for a block, one flat section for a plain group; and the display rows made of them, with long
/// sections cut to their first `sectionLimit` items until expanded. Pure: rebuilt from the records on every use.
struct GroupMembersPresentation
{
    static constexpr int sectionLimit = 20;

    /// One card.
    struct Row
    {
        QString id;
        QString fileRefId;
        /// The file name, "?" when the reference is unknown.
        QString name;
        std::optional<FileRefRecord::FileType> fileType;
        friend bool operator==(const Row &, const Row &) = default;
    };

    /// A direct child group with the rows of its own cards.
    struct Subgroup
    {
        QString id;
        QString name;
        QList<Row> rows;
        friend bool operator==(const Subgroup &, const Subgroup &) = default;
    };
    /// A card or a child group; identity "card:<id>" or "group:<id>".
    using Item = std::variant<Row, Subgroup>;
    static QString itemIdentity(const Item &item);

    struct SectionKind
    {
        enum class Case { Stage, Flat, Unsorted };
        Case kind = Case::Flat;
        /// The stage's id, name and colour for `Stage`.
        QString stageId;
        QString stageName;
        std::optional<QString> stageColor;
        friend bool operator==(const SectionKind &, const SectionKind &) = default;
    };

    struct Section
    {
        /// "unsorted", "flat" or "stage:<stage id>".
        QString id;
        SectionKind kind;
        QList<Item> items;
        friend bool operator==(const Section &, const Section &) = default;
    };

    /// One line of the list.
    struct DisplayRow
    {
        enum class Case { Subhead, SubgroupHead, Card, ShowAll, Placeholder };
        Case kind = Case::Placeholder;
        /// Subhead and show-all: the section's id.
        QString sectionId;
        /// Subhead: the section's kind.
        SectionKind sectionKind;
        /// Subgroup head: the child group's id and name.
        QString groupId;
        QString groupName;
        /// Subhead: the section's items; subgroup head: the child group's rows; show-all: the items left out.
        int count = 0;
        /// Card.
        Row row;
        /// Subgroup head and the cards under it.
        bool indent = false;

        /// The section id, "g:<group id>", the card id, "more:<section id>" or "placeholder".
        QString identity() const;
        friend bool operator==(const DisplayRow &, const DisplayRow &) = default;
    };

    QList<Section> sections;
    /// The cards of the group and of its direct child groups.
    int memberCount = 0;

    static GroupMembersPresentation build(const QString &groupId, const QList<GroupRecord> &groups,
                                          const QList<CardRecord> &cards,
                                          const QHash<QString, FileRefRecord> &refsById);
    QList<DisplayRow> displayRows(const QSet<QString> &expandedSectionIds) const;

    friend bool operator==(const GroupMembersPresentation &, const GroupMembersPresentation &) = default;
};

} // namespace zelvo
