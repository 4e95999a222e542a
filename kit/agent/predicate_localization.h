#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <optional>

namespace zelvo {

struct FilePredicate;
struct ScopeSpec;

/// The texts with which a file predicate or a tool scope is described to the user in one line, before a decision
/// acts on it ("文件名含 \"报销\" 且 类型是图片"). The Chinese source texts are the keys of the core catalogs.
class PredicateLocalization final
{
public:
    PredicateLocalization() = delete;

    enum class Key {
        And,
        Or,
        Grouped,
        QuotedValue,
        ListSeparator,
        StringContains,
        StringEquals,
        ContainsOne,
        ContainsAny,
        FieldName,
        FieldParentDirectory,
        FieldExtension,
        FieldPurpose,
        FieldTopic,
        FieldEntities,
        FieldTags,
        FieldNote,
        FieldSummary,
        SlotStage,
        SlotUnsorted,
        TypeEquals,
        TypeIn,
        // In the order of FileType, so that a type's key is found by its position.
        TypeImage,
        TypeDocument,
        TypeVideo,
        TypeAudio,
        TypeInstaller,
        TypeArchive,
        TypeOther,
        ModifiedWithinLastDays,
        ModifiedBefore,
        ModifiedAfter,
        CurrentSelection,
        WholeSpace,
    };

    /// How descriptions are rendered: the language of the texts and numbers, and the zone days are shown in.
    struct Context
    {
        QLocale locale;
        QTimeZone timeZone;
        /// The text of a key; `count` picks the plural form of an entry that has them.
        std::function<QString(Key key, std::optional<qint64> count)> localized;

        /// The interface language (the kit bundle's first preferred localization) and the system's time zone.
        static Context current();
        /// The catalog of one localization ("en", "zh-Hans"; letter case aside) and a given zone.
        static Context forLocalization(const QString &localization, const QTimeZone &timeZone);

        /// The text with its first character upper-cased under the locale, the rest unchanged.
        QString sentenceInitial(const QString &text) const;
        /// The day of an instant (nanoseconds since 1970, UTC) in the medium date style of the locale, in the zone.
        QString formattedDay(qint64 epochNanos) const;
    };

    static const QList<Key> &allKeys();
    static const char *sourceText(Key key);
    /// The text of a key in the catalog of `context`'s language; the source text where there is none.
    static QString localized(Key key, const KitTextContext &context = KitTextContext::current());
};

/// The one-line description of a predicate. Never fails; an empty "and" or "or" describes as the empty text.
QString localizedDescription(const FilePredicate &predicate, const PredicateLocalization::Context &context);
/// The description of a tool scope: its predicate's, or the text of the selection or the whole space.
QString localizedDescription(const ScopeSpec &scope,
                             const PredicateLocalization::Context &context = PredicateLocalization::Context::current());

} // namespace zelvo
