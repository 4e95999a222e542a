#include "kit/search/cross_space_search_result.h"

namespace zelvo {

qsizetype CrossSpaceSearchResult::count() const
{
    qsizetype total = 0;
    for (const Section &section : sections)
        total += section.hits.size();
    return total;
}

const CrossSpaceSearchResult &CrossSpaceSearchResult::empty()
{
    static const CrossSpaceSearchResult none;
    return none;
}

QString crossSpaceSearchFieldName(CrossSpaceSearchResult::Field field)
{
    using Field = CrossSpaceSearchResult::Field;
    switch (field) {
    case Field::Name: return QStringLiteral("name");
    case Field::Directory: return QStringLiteral("directory");
    case Field::Tags: return QStringLiteral("tags");
    case Field::Entities: return QStringLiteral("entities");
    case Field::Purpose: return QStringLiteral("purpose");
    case Field::Topic: return QStringLiteral("topic");
    case Field::Summary: return QStringLiteral("summary");
    case Field::Note: return QStringLiteral("note");
    }
    Q_UNREACHABLE();
    return QString();
}

} // namespace zelvo
