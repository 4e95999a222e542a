#pragma once

#include "kit/database/file_type.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The hits of a search across spaces, one section per space, in the order of the space list with archived spaces
/// last. Each file is listed once, in the section of the first listed space that holds it.
struct CrossSpaceSearchResult
{
    struct Space
    {
        QString id;
        QString name;
        std::optional<QString> color;
        bool isArchived = false;

        friend bool operator==(const Space &, const Space &) = default;
    };

    /// The searchable fields, in their order of priority.
    enum class Field { Name, Directory, Tags, Entities, Purpose, Topic, Summary, Note };

    /// The first field that matched, with its text as shown.
    struct Match
    {
        Field field = Field::Name;
        QString text;

        friend bool operator==(const Match &, const Match &) = default;
    };

    struct Hit
    {
        /// The file reference's id.
        QString id;
        QString name;
        /// The name of the folder that holds the file.
        QString directory;
        FileType fileType = FileType::Other;
        bool isDirectory = false;
        /// The other spaces that also hold the file, in list order, without the section's own.
        QList<Space> otherSpaces;
        std::optional<Match> match;

        friend bool operator==(const Hit &, const Hit &) = default;
    };

    struct Section
    {
        Space space;
        /// Ranked; never empty.
        QList<Hit> hits;

        friend bool operator==(const Section &, const Section &) = default;
    };

    QList<Section> sections;

    /// The number of hits over all sections.
    qsizetype count() const;
    static const CrossSpaceSearchResult &empty();

    friend bool operator==(const CrossSpaceSearchResult &, const CrossSpaceSearchResult &) = default;
};

/// "name", "directory", "tags", …
QString crossSpaceSearchFieldName(CrossSpaceSearchResult::Field field);

} // namespace zelvo
