#pragma once

#include "kit/search/cross_space_search_result.h"
#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvo {

/// Texts of the search results island. The Chinese source text of each key is its lookup key in the catalogs;
/// counts are formatted in the context's locale and the also-in names joined by ICU's list formatter.
class SearchResultsLocalization final
{
public:
    SearchResultsLocalization() = delete;

    enum class Key {
        OtherCount,
        NoneInOtherSpaces,
        Searching,
        SearchUnavailable,
        ShowAll,
        Archived,
        GoHint,
        GoTo,
        AlsoIn,
        TagsSubtitle,
        EntitiesSubtitle,
        PurposeSubtitle,
        TopicSubtitle,
        SummarySubtitle,
        NoteSubtitle,
        KeyHint,
    };
    using Context = KitTextContext;

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    static bool hasPluralForms(Key key);

    static QString text(Key key, const Context &context = Context::current());
    /// "其他空间 %lld 个文件": the hits over all sections.
    static QString otherCount(qint64 count, const Context &context = Context::current());
    /// "显示全部 %lld 个": a section's hits.
    static QString showAll(qint64 count, const Context &context = Context::current());
    /// "前往「%@」并定位".
    static QString goTo(const QString &spaceName, const Context &context = Context::current());
    /// "也在：%@" with the names joined by the locale's list formatter (", " when it gives nothing).
    static QString alsoIn(const QStringList &spaceNames, const Context &context = Context::current());
    /// The names joined as a list of the locale; ", " when the formatter gives nothing.
    static QString joinedNames(const QStringList &names, const QLocale &locale);
    /// The subtitle of a hit: its folder for a match in the name or folder (or none), else the matched field's
    /// label with an excerpt around the query's first match.
    static QString subtitle(const CrossSpaceSearchResult::Hit &hit, const QString &query,
                            const Context &context = Context::current());
};

} // namespace zelvo
