/*
 * Turns predicates and scopes into readable sentences in a chosen language. A Context supplies the
 * locale, the time zone and a lookup function; texts are found by key in one table, whose source
 * strings serve as the translation keys. `localizedDescription` walks the tree, leaves go to
 * `describeCriterion`, and the results are joined with the localized words for "and" and "or".
 * Dates are formatted through ICU in the context's zone.
 */
#include "kit/agent/predicate_localization.h"

#include "kit/agent/agent_trace_localization.h"
#include "kit/agent/command_scope.h"
#include "kit/agent/file_predicate.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_formatter.h"

#include <QStringList>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <utility>

namespace zelvo {

using PredicateTextKey = PredicateLocalization::Key;

namespace {

// The source texts are the lookup keys; lupdate collects them from here.
constexpr std::array<std::pair<PredicateTextKey, const char *>, 34> predicateTextTable{{
    {PredicateTextKey::And, QT_TRANSLATE_NOOP("Kit", "且")},
    {PredicateTextKey::Or, QT_TRANSLATE_NOOP("Kit", "或")},
    {PredicateTextKey::Grouped, QT_TRANSLATE_NOOP("Kit", "（%@）")},
    {PredicateTextKey::QuotedValue, QT_TRANSLATE_NOOP("Kit", "\"%@\"")},
    {PredicateTextKey::ListSeparator, QT_TRANSLATE_NOOP("Kit", "/")},
    {PredicateTextKey::StringContains, QT_TRANSLATE_NOOP("Kit", "%1$@含 \"%2$@\"")},
    {PredicateTextKey::StringEquals, QT_TRANSLATE_NOOP("Kit", "%1$@是 \"%2$@\"")},
    {PredicateTextKey::ContainsOne, QT_TRANSLATE_NOOP("Kit", "%1$@包含 \"%2$@\"")},
    {PredicateTextKey::ContainsAny, QT_TRANSLATE_NOOP("Kit", "%1$@含 %2$@ 之一")},
    {PredicateTextKey::FieldName, QT_TRANSLATE_NOOP("Kit", "文件名")},
    {PredicateTextKey::FieldParentDirectory, QT_TRANSLATE_NOOP("Kit", "上级文件夹")},
    {PredicateTextKey::FieldExtension, QT_TRANSLATE_NOOP("Kit", "扩展名")},
    {PredicateTextKey::FieldPurpose, QT_TRANSLATE_NOOP("Kit", "用途")},
    {PredicateTextKey::FieldTopic, QT_TRANSLATE_NOOP("Kit", "主题")},
    {PredicateTextKey::FieldEntities, QT_TRANSLATE_NOOP("Kit", "关键信息")},
    {PredicateTextKey::FieldTags, QT_TRANSLATE_NOOP("Kit", "标签")},
    {PredicateTextKey::FieldNote, QT_TRANSLATE_NOOP("Kit", "备注")},
    {PredicateTextKey::FieldSummary, QT_TRANSLATE_NOOP("Kit", "摘要")},
    {PredicateTextKey::SlotStage, QT_TRANSLATE_NOOP("Kit", "在阶段「%@」")},
    {PredicateTextKey::SlotUnsorted, QT_TRANSLATE_NOOP("Kit", "在框架的未分阶段区")},
    {PredicateTextKey::TypeEquals, QT_TRANSLATE_NOOP("Kit", "类型是%@")},
    {PredicateTextKey::TypeIn, QT_TRANSLATE_NOOP("Kit", "类型属于 %@")},
    {PredicateTextKey::TypeImage, QT_TRANSLATE_NOOP("Kit", "图片")},
    {PredicateTextKey::TypeDocument, QT_TRANSLATE_NOOP("Kit", "文档")},
    {PredicateTextKey::TypeVideo, QT_TRANSLATE_NOOP("Kit", "视频")},
    {PredicateTextKey::TypeAudio, QT_TRANSLATE_NOOP("Kit", "音频")},
    {PredicateTextKey::TypeInstaller, QT_TRANSLATE_NOOP("Kit", "安装包")},
    {PredicateTextKey::TypeArchive, QT_TRANSLATE_NOOP("Kit", "压缩包")},
    {PredicateTextKey::TypeOther, QT_TRANSLATE_NOOP("Kit", "其他")},
    {PredicateTextKey::ModifiedWithinLastDays, QT_TRANSLATE_N_NOOP("Kit", "最近 %lld 天内修改")},
    {PredicateTextKey::ModifiedBefore, QT_TRANSLATE_NOOP("Kit", "修改日期早于 %@")},
    {PredicateTextKey::ModifiedAfter, QT_TRANSLATE_NOOP("Kit", "修改日期晚于 %@")},
    {PredicateTextKey::CurrentSelection, QT_TRANSLATE_NOOP("Kit", "选中的文件")},
    {PredicateTextKey::WholeSpace, QT_TRANSLATE_NOOP("Kit", "全部文件")},
}};

QString predicateText(const PredicateLocalization::Context &context, PredicateTextKey key)
{
    return context.localized(key, std::nullopt);
}

QString predicateFormat(const PredicateLocalization::Context &context, PredicateTextKey key,
                        const QList<KitTextArgument> &arguments)
{
    return KitTextFormatter::format(predicateText(context, key), arguments);
}

// Serves the text and list criteria, whose sentences begin with a field name. Type, date and slot
// criteria have whole sentences of their own and must not get here.
PredicateTextKey predicateFieldKey(Criterion::Field field)
{
    switch (field) {
    case Criterion::Field::Name: return PredicateTextKey::FieldName;
    case Criterion::Field::DirName: return PredicateTextKey::FieldParentDirectory;
    case Criterion::Field::Ext: return PredicateTextKey::FieldExtension;
    case Criterion::Field::Purpose: return PredicateTextKey::FieldPurpose;
    case Criterion::Field::Topic: return PredicateTextKey::FieldTopic;
    case Criterion::Field::Entities: return PredicateTextKey::FieldEntities;
    case Criterion::Field::Tags: return PredicateTextKey::FieldTags;
    case Criterion::Field::Note: return PredicateTextKey::FieldNote;
    case Criterion::Field::Summary: return PredicateTextKey::FieldSummary;
    case Criterion::Field::Type:
    case Criterion::Field::Mtime:
    case Criterion::Field::Slot: break;
    }
    Q_ASSERT_X(false, "predicateFieldKey", "a field without a field text");
    return PredicateTextKey::FieldName;
}

QString predicateTypeText(const PredicateLocalization::Context &context, FileType type)
{
    // Relies on the type keys being consecutive from TypeImage and in the order of FileType: the
    // type with value 2 gets the third key. Reordering one enum without the other would silently
    // swap the names.
    return predicateText(context, PredicateTextKey(int(PredicateTextKey::TypeImage) + int(type)));
}

// The kind of match decides the sentence, and the field is consulted only for text and list
// matches. Values appear as they stand in the criterion, so pass the unfolded predicate to show
// the user's own spelling.
QString describeCriterion(const Criterion &criterion, const PredicateLocalization::Context &context)
{
    if (const auto *match = std::get_if<StringMatch>(&criterion.match)) {
        // The field name opens the sentence, so its first letter is capitalized; scripts without
        // case stay unchanged.
        const QString field = context.sentenceInitial(predicateText(context, predicateFieldKey(criterion.field)));
        return predicateFormat(context,
                               match->op == StringMatch::Op::Equals ? PredicateTextKey::StringEquals
                                                                    : PredicateTextKey::StringContains,
                               {field, match->value});
    }
    if (const auto *match = std::get_if<TypeMatch>(&criterion.match)) {
        if (match->op == TypeMatch::Op::Equals) {
            Q_ASSERT(match->types.size() == 1);
            // An empty list gives an empty name instead of reading a first element that does not
            // exist.
            const QString type = match->types.isEmpty() ? QString() : predicateTypeText(context, match->types.first());
            return predicateFormat(context, PredicateTextKey::TypeEquals, {type});
        }
        // Image and video give "类型属于 图片/视频" in the source language, with the separator itself
        // translatable.
        QStringList types;
        for (FileType type : match->types)
            types << predicateTypeText(context, type);
        return predicateFormat(context, PredicateTextKey::TypeIn,
                               {types.join(predicateText(context, PredicateTextKey::ListSeparator))});
    }
    if (const auto *match = std::get_if<DateMatch>(&criterion.match)) {
        switch (match->op) {
        case DateMatch::Op::Before:
            return predicateFormat(context, PredicateTextKey::ModifiedBefore, {context.formattedDay(match->value)});
        case DateMatch::Op::After:
            return predicateFormat(context, PredicateTextKey::ModifiedAfter, {context.formattedDay(match->value)});
        case DateMatch::Op::InLastDays:
            // The count is used twice: the lookup takes it to choose the plural form, and the
            // formatter puts it into the text. 7 gives "最近 7 天内修改".
            return KitTextFormatter::format(context.localized(PredicateTextKey::ModifiedWithinLastDays, match->value),
                                            {match->value});
        }
    }
    if (const auto *match = std::get_if<EntitiesMatch>(&criterion.match)) {
        const QString field = context.sentenceInitial(predicateText(context, predicateFieldKey(criterion.field)));
        // One value gets the plain sentence, since "one of" needs at least two. An empty list
        // takes this way as well and shows an empty value.
        if (match->containsAny.size() < 2) {
            const QString value = match->containsAny.isEmpty() ? QString() : match->containsAny.first();
            return predicateFormat(context, PredicateTextKey::ContainsOne, {field, value});
        }
        // Each value is quoted before joining, as the sentence for several values has no quotes of
        // its own: a and b give "关键信息含 "a"/"b" 之一".
        QStringList values;
        for (const QString &value : match->containsAny)
            values << predicateFormat(context, PredicateTextKey::QuotedValue, {value});
        return predicateFormat(context, PredicateTextKey::ContainsAny,
                               {field, values.join(predicateText(context, PredicateTextKey::ListSeparator))});
    }
    // The slot match is the one alternative left; `std::get` would throw on any other.
    const auto &slot = std::get<SlotMatch>(criterion.match);
    if (slot.op == SlotMatch::Op::Unsorted)
        return predicateText(context, PredicateTextKey::SlotUnsorted);
    // Shows the stage's id, because the criterion holds no name for it.
    return predicateFormat(context, PredicateTextKey::SlotStage, {slot.stageId});
}

icu::UnicodeString predicateToIcu(const QString &text)
{
    // Both types hold UTF-16, so the units are copied without conversion, and the length counts
    // code units, not characters.
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

} // namespace

PredicateLocalization::Context PredicateLocalization::Context::current()
{
    // The lambda captures this by value, so the Context stays usable after the function returns.
    // The time zone is the system's at the time of the call, and a later change needs a new
    // Context.
    KitTextContext text = KitTextContext::current();
    return {text.locale, QTimeZone::systemTimeZone(), [text](Key key, std::optional<qint64> count) {
                return text.localized(sourceText(key), count);
            }};
}

// Language and zone both come from the caller, which makes the result independent of the machine's
// settings.
PredicateLocalization::Context PredicateLocalization::Context::forLocalization(const QString &localization,
                                                                               const QTimeZone &timeZone)
{
    KitTextContext text = agentTextContext(localization);
    return {text.locale, timeZone,
            [text](Key key, std::optional<qint64> count) { return text.localized(sourceText(key), count); }};
}

QString PredicateLocalization::Context::sentenceInitial(const QString &text) const
{
    if (text.isEmpty())
        return text;
    // A character outside the basic plane takes two code units; cutting between them would hand
    // `toUpper` half a character. The locale matters too: in Turkish, "i" becomes "İ".
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate() ? 2 : 1;
    return locale.toUpper(text.left(first)) + text.mid(first);
}

QString PredicateLocalization::Context::formattedDay(qint64 epochNanos) const
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale icuLocale = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    if (U_FAILURE(status)) {
        // ICU functions return at once when handed a failed status, so it is reset before going on
        // with the root locale.
        status = U_ZERO_ERROR;
        icuLocale = icu::Locale::getRoot();
    }
    // A formatter per call: ICU formatters must not be shared between threads while they format, and descriptions
    // may be rendered on any thread.
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icuLocale));
    // Without a formatter the day is shown as plain seconds since 1970, so the sentence still
    // carries a value.
    if (!formatter)
        return QString::number(epochNanos / 1'000'000'000);
    const QByteArray zoneId = timeZone.isValid() ? timeZone.id() : QByteArrayLiteral("UTC");
    // The formatter takes ownership of the new zone, so it must not be deleted here. The zone
    // decides which day an instant falls on: 23:00 UTC is already the next day in Shanghai.
    formatter->adoptTimeZone(icu::TimeZone::createTimeZone(predicateToIcu(QString::fromUtf8(zoneId))));
    // Whole seconds, as the instant is meant; the remainder of a negative instant rounds toward the earlier second.
    qint64 seconds = epochNanos / 1'000'000'000;
    // Division truncates toward zero, so -1 ns gives 0 seconds and remainder -1. Stepping back to
    // -1 keeps it on 31 December 1969 in UTC instead of 1 January 1970.
    if (epochNanos % 1'000'000'000 < 0)
        --seconds;
    icu::UnicodeString day;
    // UDate counts milliseconds, hence the factor of 1000.
    formatter->format(UDate(double(seconds) * 1000.0), day);
    // ICU's buffer need not end in a null character, so the length is passed. QString copies the
    // text before `day` is destroyed.
    return QString(reinterpret_cast<const QChar *>(day.getBuffer()), day.length());
}

const QList<PredicateLocalization::Key> &PredicateLocalization::allKeys()
{
    // Built from the table on first use, in table order, so a key added to the table shows up here
    // by itself.
    static const QList<Key> keys = [] {
        QList<Key> result;
        for (const auto &entry : predicateTextTable)
            result.append(entry.first);
        return result;
    }();
    return keys;
}

// The key's number is the row index; the key stored in the row is not checked. Each row must
// therefore stand at its key's position, or texts get swapped without an error. A key past the end
// makes `at` throw.
const char *PredicateLocalization::sourceText(Key key)
{
    return predicateTextTable.at(size_t(key)).second;
}

QString PredicateLocalization::localized(Key key, const KitTextContext &context)
{
    return context.text(sourceText(key));
}

// A leaf a joined by And with an Or of b and c reads "a 且 （b 或 c）".
QString localizedDescription(const FilePredicate &predicate, const PredicateLocalization::Context &context)
{
    if (predicate.kind == FilePredicate::Kind::Leaf)
        return describeCriterion(predicate.criterion, context);
    QStringList parts;
    parts.reserve(qsizetype(predicate.children.size()));
    for (const FilePredicate &child : predicate.children) {
        const QString text = localizedDescription(child, context);
        // Every nested And or Or is bracketed, even under a parent of the same kind, so the text
        // shows the tree's structure without relying on precedence. The outermost level gets no
        // brackets.
        parts << (child.kind == FilePredicate::Kind::Leaf
                      ? text
                      : predicateFormat(context, PredicateTextKey::Grouped, {text}));
    }
    const PredicateTextKey joiner = predicate.kind == FilePredicate::Kind::And ? PredicateTextKey::And
                                                                                : PredicateTextKey::Or;
    // The spaces are added here, so the translated words must not bring their own. One child gives
    // its text alone, and none gives an empty string.
    return parts.join(u' ' + predicateText(context, joiner) + u' ');
}

QString localizedDescription(const ScopeSpec &scope, const PredicateLocalization::Context &context)
{
    if (const auto *predicate = std::get_if<FilePredicate>(&scope.value))
        return localizedDescription(*predicate, context);
    if (std::holds_alternative<ScopeSpec::CurrentSelection>(scope.value))
        return predicateText(context, PredicateTextKey::CurrentSelection);
    // Any scope that is neither a predicate nor the current selection is described as the whole
    // space, so a new kind of scope needs its own branch above.
    return predicateText(context, PredicateTextKey::WholeSpace);
}

} // namespace zelvo
