/*
 * Pairs each text key with its Chinese source string and turns a key and its values into display
 * text for a given context. Keys without a placeholder go straight to the context, while counts,
 * names and excerpts are filled in through formatKitText. The also-in text first joins its names
 * into one string, and a hit's subtitle first picks its key by the matched field. The table is
 * constant, so results depend on the arguments and the context alone.
 */
#include "app/chrome/search_results_localization.h"

#include "app/chrome/search_text_folding.h"
#include "kit/vocabulary/kit_text_table.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <vector>

namespace zelvo {
namespace {

using Key = SearchResultsLocalization::Key;
using Entry = KitTextEntry<Key>;

// The source texts are the lookup keys; lupdate collects them from here. Entries with a count have plural forms.
constexpr std::array searchResultsTable{
    Entry{Key::OtherCount, QT_TRANSLATE_N_NOOP("Kit", "其他空间 %lld 个文件"), true},
    Entry{Key::NoneInOtherSpaces, QT_TRANSLATE_NOOP("Kit", "其他空间没有"), false},
    Entry{Key::Searching, QT_TRANSLATE_NOOP("Kit", "搜索中…"), false},
    Entry{Key::SearchUnavailable, QT_TRANSLATE_NOOP("Kit", "暂时无法搜索"), false},
    Entry{Key::ShowAll, QT_TRANSLATE_N_NOOP("Kit", "显示全部 %lld 个"), true},
    Entry{Key::Archived, QT_TRANSLATE_NOOP("Kit", "已归档"), false},
    Entry{Key::GoHint, QT_TRANSLATE_NOOP("Kit", "前往"), false},
    Entry{Key::GoTo, QT_TRANSLATE_NOOP("Kit", "前往「%@」并定位"), false},
    Entry{Key::AlsoIn, QT_TRANSLATE_NOOP("Kit", "也在：%@"), false},
    Entry{Key::TagsSubtitle, QT_TRANSLATE_NOOP("Kit", "标签：%@"), false},
    Entry{Key::EntitiesSubtitle, QT_TRANSLATE_NOOP("Kit", "实体：%@"), false},
    Entry{Key::PurposeSubtitle, QT_TRANSLATE_NOOP("Kit", "用途：%@"), false},
    Entry{Key::TopicSubtitle, QT_TRANSLATE_NOOP("Kit", "主题：%@"), false},
    Entry{Key::SummarySubtitle, QT_TRANSLATE_NOOP("Kit", "摘要：%@"), false},
    Entry{Key::NoteSubtitle, QT_TRANSLATE_NOOP("Kit", "备注：%@"), false},
    Entry{Key::KeyHint, QT_TRANSLATE_NOOP("Kit", "↑↓ 选择　↩ 前往"), false},
};
// Checked at compile time: a new key has to be added to the enum and the table at the same
// position, or the build stops here.
static_assert(followsDeclarationOrder(searchResultsTable));

} // namespace

const QList<Key> &SearchResultsLocalization::allKeys()
{
    static const QList<Key> keys = kitTextKeys(searchResultsTable);
    return keys;
}

const char *SearchResultsLocalization::sourceText(Key key)
{
    return kitTextEntry(searchResultsTable, key).source;
}

bool SearchResultsLocalization::hasPluralForms(Key key)
{
    return kitTextEntry(searchResultsTable, key).plural;
}

QString SearchResultsLocalization::text(Key key, const Context &context)
{
    // No values are passed on, so this suits keys without a placeholder, such as Searching; keys
    // with %lld or %@ have their own functions below.
    return context.text(sourceText(key));
}

QString SearchResultsLocalization::otherCount(qint64 count, const Context &context)
{
    // The count is passed twice: in the braces as the value for %lld, and after them as the number
    // that the plural form depends on.
    return formatKitText(searchResultsTable, context, Key::OtherCount, {count}, count);
}

QString SearchResultsLocalization::showAll(qint64 count, const Context &context)
{
    return formatKitText(searchResultsTable, context, Key::ShowAll, {count}, count);
}

QString SearchResultsLocalization::goTo(const QString &spaceName, const Context &context)
{
    return formatKitText(searchResultsTable, context, Key::GoTo, {spaceName});
}

QString SearchResultsLocalization::joinedNames(const QStringList &names, const QLocale &locale)
{
    if (names.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // QLocale's BCP 47 name, such as "de-AT", is a language tag, so it is parsed as one instead of
    // being given to the icu::Locale constructor as an ICU locale ID.
    const icu::Locale icuLocale = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    std::unique_ptr<icu::ListFormatter> formatter;
    if (U_SUCCESS(status))
        formatter.reset(icu::ListFormatter::createInstance(icuLocale, status));
    if (formatter && U_SUCCESS(status)) {
        std::vector<icu::UnicodeString> items;
        items.reserve(size_t(names.size()));
        // ICU and Qt both hold UTF-16, so the code units are taken over without conversion; this
        // UnicodeString constructor makes its own copy of them.
        for (const QString &name : names)
            items.emplace_back(reinterpret_cast<const UChar *>(name.utf16()), int32_t(name.size()));
        icu::UnicodeString joined;
        formatter->format(items.data(), int32_t(items.size()), joined, status);
        // The QString must copy the characters, because `joined` and its buffer are gone when the
        // function returns.
        if (U_SUCCESS(status) && joined.length() > 0)
            return QString(reinterpret_cast<const QChar *>(joined.getBuffer()), joined.length());
    }
    // Reached when the tag, the formatter or the formatting failed, or the joined text came out
    // empty, so the names still show.
    return names.join(QStringLiteral(", "));
}

QString SearchResultsLocalization::alsoIn(const QStringList &spaceNames, const Context &context)
{
    return formatKitText(searchResultsTable, context, Key::AlsoIn, {joinedNames(spaceNames, context.locale)});
}

QString SearchResultsLocalization::subtitle(const CrossSpaceSearchResult::Hit &hit, const QString &query,
                                            const Context &context)
{
    using Field = CrossSpaceSearchResult::Field;
    if (!hit.match)
        return hit.directory;
    Key key = Key::TagsSubtitle;
    // There is no default branch: a field value without a case here would keep the Tags label set
    // above.
    switch (hit.match->field) {
    case Field::Name:
    case Field::Directory:
        return hit.directory;
    case Field::Tags: key = Key::TagsSubtitle; break;
    case Field::Entities: key = Key::EntitiesSubtitle; break;
    case Field::Purpose: key = Key::PurposeSubtitle; break;
    case Field::Topic: key = Key::TopicSubtitle; break;
    case Field::Summary: key = Key::SummarySubtitle; break;
    case Field::Note: key = Key::NoteSubtitle; break;
    }
    return formatKitText(searchResultsTable, context, key, {searchExcerpt(hit.match->text, query)});
}

} // namespace zelvo
