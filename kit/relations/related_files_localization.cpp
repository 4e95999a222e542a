/*
 * Rebuilds the sentences and evidence lines of related-file groups in the reader's language from
 * what the engine stored. Evidence JSON is parsed and checked against the exact shapes known for
 * its kind; only then are its values read and put into texts from one key table. Anything else,
 * such as another creator, malformed JSON or an unfamiliar shape, falls back to the stored text.
 * Lists and sizes are formatted through ICU for the context's locale, with plainer Qt fallbacks
 * when ICU fails.
 */
#include "kit/relations/related_files_localization.h"

#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/kit_text_table.h"

#include <nlohmann/json.hpp>

#include <unicode/listformatter.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/numfmt.h>
#include <unicode/rbnf.h>

#include <QCoreApplication>

#include <algorithm>
#include <array>
#include <limits>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zelvo {

namespace {

using Key = RelatedFilesLocalization::Key;
using Kind = RelationGroupRecord::Kind;
using KeyEntry = KitTextEntry<Key>;
using nlohmann::json;

// Only records whose creator equals this are translated; text from other creators is shown as
// stored.
const QString kEngine = QStringLiteral("engine");

// The source texts are more than translation keys. The marker names and the three file-set
// sentences are also compared with stored text, so rewording one here means that records holding
// the old wording no longer match and are shown untranslated.
constexpr std::array keyTable{
    KeyEntry{Key::DuplicateExplain, QT_TRANSLATE_NOOP("Kit", "字节完全一致（共 %lld 份）"), false},
    KeyEntry{Key::VersionStrong, QT_TRANSLATE_NOOP("Kit", "同目录同类型（%1$@），主干「%2$@」相同，带标记：%3$@"), false},
    KeyEntry{Key::VersionProposal,
             QT_TRANSLATE_NOOP("Kit", "主干「%1$@」相同、日期递进，且内容高度相似（%2$lld%% 相同）"), false},
    KeyEntry{Key::TimeOrderConsistentSuffix, QT_TRANSLATE_NOOP("Kit", "；修改时间与版本序一致"), false},
    KeyEntry{Key::TimeOrderInconsistentSuffix, QT_TRANSLATE_NOOP("Kit", "；⚠️修改时间与版本序不一致"), false},
    KeyEntry{Key::ByteIdenticalSuffix, QT_TRANSLATE_NOOP("Kit", "；其中字节级相同：%@"), false},
    KeyEntry{Key::FileSetRawSidecar, QT_TRANSLATE_NOOP("Kit", "RAW 原片与其修图参数/预览文件，按格式约定成套"), false},
    KeyEntry{Key::FileSetVideoSubtitle, QT_TRANSLATE_NOOP("Kit", "视频与其字幕文件，按格式约定成套"), false},
    KeyEntry{Key::FileSetShapefile,
             QT_TRANSLATE_NOOP("Kit", "Shapefile 主文件与其索引/属性/投影文件，按格式约定成套"), false},
    KeyEntry{Key::NoExtension, QT_TRANSLATE_NOOP("Kit", "无扩展名"), false},
    KeyEntry{Key::MarkerParenthesizedCopy, QT_TRANSLATE_NOOP("Kit", "括号序号副本"), false},
    KeyEntry{Key::MarkerCopy, QT_TRANSLATE_NOOP("Kit", "copy 标记"), false},
    KeyEntry{Key::MarkerCopyOfPrefix, QT_TRANSLATE_NOOP("Kit", "copy of 前缀"), false},
    KeyEntry{Key::MarkerDuplicate, QT_TRANSLATE_NOOP("Kit", "副本标记"), false},
    KeyEntry{Key::MarkerVersionNumber, QT_TRANSLATE_NOOP("Kit", "v 版本号"), false},
    KeyEntry{Key::MarkerChineseEdition, QT_TRANSLATE_NOOP("Kit", "中文版次"), false},
    KeyEntry{Key::MarkerStatusWord, QT_TRANSLATE_NOOP("Kit", "状态词标记"), false},
    KeyEntry{Key::MarkerDateStamp, QT_TRANSLATE_NOOP("Kit", "日期戳"), false},
    KeyEntry{Key::MarkerTrailingNumber, QT_TRANSLATE_NOOP("Kit", "裸尾数字"), false},
    KeyEntry{Key::EvidenceDirectory, QT_TRANSLATE_NOOP("Kit", "目录：%@"), false},
    KeyEntry{Key::EvidenceStem, QT_TRANSLATE_NOOP("Kit", "主干：%@"), false},
    KeyEntry{Key::EvidenceType, QT_TRANSLATE_NOOP("Kit", "类型：%@"), false},
    KeyEntry{Key::EvidenceMarkers, QT_TRANSLATE_NOOP("Kit", "标记：%@"), false},
    KeyEntry{Key::EvidenceDates, QT_TRANSLATE_NOOP("Kit", "日期：%@"), false},
    KeyEntry{Key::EvidenceFiles, QT_TRANSLATE_NOOP("Kit", "文件：%@"), false},
    KeyEntry{Key::EvidencePrimary, QT_TRANSLATE_NOOP("Kit", "主文件：%@"), false},
    KeyEntry{Key::EvidenceSidecars, QT_TRANSLATE_NOOP("Kit", "配套文件：%@"), false},
    KeyEntry{Key::EvidenceSize, QT_TRANSLATE_NOOP("Kit", "大小：%@"), false},
    KeyEntry{Key::EvidenceMinimumSimilarity, QT_TRANSLATE_NOOP("Kit", "最低相似度：%lld%%"), false},
    KeyEntry{Key::EvidenceTimeOrder, QT_TRANSLATE_NOOP("Kit", "修改时间顺序：%@"), false},
    KeyEntry{Key::EvidenceContentHash, QT_TRANSLATE_NOOP("Kit", "内容指纹：%@"), false},
    KeyEntry{Key::TimeOrderConsistent, QT_TRANSLATE_NOOP("Kit", "一致"), false},
    KeyEntry{Key::TimeOrderInconsistent, QT_TRANSLATE_NOOP("Kit", "不一致"), false},
};
// Both checks stop the build when the table and its keys drift apart: a new entry needs its place
// in the order and a higher count below.
static_assert(followsDeclarationOrder(keyTable));
static_assert(keyTable.size() == 33);

QString format(Key key, const RelatedFilesLocalization::Context &context, const QList<KitTextArgument> &arguments)
{
    return formatKitText(keyTable, context, key, arguments);
}

// --- Evidence shapes.

/// A top-level JSON object, or nothing.
std::optional<json> parseObject(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The null callback and the false argument turn off exceptions, so malformed text comes back
    // as a discarded value.
    json parsed = json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    return parsed;
}

// Equal size plus the presence of each listed key means the object has these keys and no others,
// provided the list has no repeats. The shape checks call this first because indexing a const JSON
// object with an absent key is undefined.
bool hasExactKeys(const json &object, std::initializer_list<const char *> keys)
{
    if (object.size() != keys.size())
        return false;
    for (const char *key : keys) {
        if (!object.contains(key))
            return false;
    }
    return true;
}

// An empty array passes, so callers that need an item must test for emptiness themselves.
bool isTextList(const json &value)
{
    if (!value.is_array())
        return false;
    for (const json &element : value) {
        if (!element.is_string())
            return false;
    }
    return true;
}

bool isListOfTextLists(const json &value)
{
    if (!value.is_array())
        return false;
    for (const json &element : value) {
        if (!isTextList(element))
            return false;
    }
    return true;
}

// Accepts the evidence of a version group found by name markers. The time order may be null,
// meaning there is nothing to say about it, but any other word than the two known ones rejects the
// whole object, as does a missing or extra key.
bool isVersionClusterEvidence(const json &values)
{
    if (!hasExactKeys(values, {"dir", "stem", "ext", "markers", "timeOrder", "byteIdentical"}))
        return false;
    const json &timeOrder = values["timeOrder"];
    const bool timeOrderKnown
        = timeOrder.is_null()
          || (timeOrder.is_string() && (timeOrder == "consistent" || timeOrder == "inconsistent"));
    return values["dir"].is_string() && values["stem"].is_string() && values["ext"].is_string()
           && isTextList(values["markers"]) && timeOrderKnown && isListOfTextLists(values["byteIdentical"]);
}

// Accepts the evidence of a proposal based on dates and picture similarity. The hash method must
// be exactly this one, so percentages from a different method are not presented as if they were
// comparable. The threshold is required for the shape though no text here shows it.
bool isProposalEvidence(const json &values)
{
    if (!hasExactKeys(values, {"dir", "stem", "ext", "dates", "hashMethod", "thresholdPercent",
                               "minimumSimilarityPercent"}))
        return false;
    return values["dir"].is_string() && values["stem"].is_string() && values["ext"].is_string()
           && isTextList(values["dates"]) && values["hashMethod"] == "quicklook_phash_v1"
           && values["thresholdPercent"].is_number() && values["minimumSimilarityPercent"].is_number();
}

// The one mapping from rule names to sentences, used both to validate a rule and to choose its
// text. A value that is not a string equals none of the names and gives nothing.
std::optional<Key> fileSetRuleKey(const json &rule)
{
    if (rule == "raw_sidecar")
        return Key::FileSetRawSidecar;
    if (rule == "video_subtitle")
        return Key::FileSetVideoSubtitle;
    if (rule == "shapefile")
        return Key::FileSetShapefile;
    return std::nullopt;
}

bool isKnownEngineEvidence(Kind kind, const json &values)
{
    switch (kind) {
    case Kind::Duplicate:
        return hasExactKeys(values, {"sizeBytes", "contentHash", "names"}) && values["sizeBytes"].is_number()
               && values["contentHash"].is_string() && isTextList(values["names"]);
    // The two shapes require different key sets, so one object can match at most one of them.
    case Kind::VersionCluster:
        return isVersionClusterEvidence(values) || isProposalEvidence(values);
    case Kind::FileSet:
        return hasExactKeys(values, {"dir", "rule", "primary", "sidecars"}) && values["dir"].is_string()
               && fileSetRuleKey(values["rule"]).has_value() && values["primary"].is_string()
               && isTextList(values["sidecars"]);
    // No shape is recognised for this kind, so its stored sentence and its evidence are shown as
    // they are, the latter trimmed.
    case Kind::SameOrigin:
        return false;
    }
    return false;
}

/// Recognised engine evidence of the kind, or nothing.
std::optional<json> knownEvidence(Kind kind, const std::optional<QString> &evidence, const QString &createdBy)
{
    if (createdBy != kEngine || !evidence)
        return std::nullopt;
    std::optional<json> values = parseObject(*evidence);
    if (!values || !isKnownEngineEvidence(kind, *values))
        return std::nullopt;
    return values;
}

// The value must already be known to be a string; for another JSON type the conversion throws. The
// shape checks guarantee this for the fields read here.
QString qText(const json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

QStringList qTexts(const json &value)
{
    QStringList texts;
    for (const json &element : value)
        texts.append(qText(element));
    return texts;
}

/// The 64-bit integer value of a JSON number, any fraction dropped.
qint64 wholeNumber(const json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned())
        return qint64(std::min<quint64>(value.get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    // Fractions are cut toward zero, so 97.8 becomes 97 and a similarity is never rounded up. The
    // bounds stay just inside the 64-bit range of about 9.223e18, which keeps the conversion
    // defined for huge values.
    const double number = value.get<double>();
    if (!std::isfinite(number))
        return 0;
    return qint64(std::clamp(std::trunc(number), -9.2e18, 9.2e18));
}

// Each marker is translated before joining, because the list words and separators depend on the
// locale too.
QString markerList(const json &markers, const RelatedFilesLocalization::Context &context)
{
    QStringList names;
    for (const json &marker : markers)
        names.append(RelatedFilesLocalization::localizedMarker(qText(marker), context));
    return RelatedFilesLocalization::list(names, context);
}

// Builds the sentence in parts: the base, then a remark on the time order, then the identical
// files. With the time order "consistent" and byteIdentical [["a", "b"]] all three parts appear;
// with null and an empty array only the base does.
QString versionClusterExplain(const json &values, const RelatedFilesLocalization::Context &context)
{
    const QString ext = qText(values["ext"]);
    const QString type = ext.isEmpty() ? RelatedFilesLocalization::text(Key::NoExtension, context) : ext;
    QString result = format(Key::VersionStrong, context, {type, qText(values["stem"]), markerList(values["markers"], context)});
    const json &timeOrder = values["timeOrder"];
    // A null time order equals neither word, so no remark is added.
    if (timeOrder == "consistent")
        result += RelatedFilesLocalization::text(Key::TimeOrderConsistentSuffix, context);
    else if (timeOrder == "inconsistent")
        result += RelatedFilesLocalization::text(Key::TimeOrderInconsistentSuffix, context);
    const json &identical = values["byteIdentical"];
    if (!identical.empty()) {
        QStringList sets;
        // Each inner list is one set of identical files. The sets are joined first, then the
        // results are joined into one text.
        for (const json &inner : identical)
            sets.append(RelatedFilesLocalization::list(qTexts(inner), context));
        result += format(Key::ByteIdenticalSuffix, context, {RelatedFilesLocalization::list(sets, context)});
    }
    return result;
}

// Produces one line for each field that is present and worth showing, in the fixed order of the
// code rather than of the JSON. It serves all recognised shapes at once, which is why it tests for
// each key. Empty texts and lists are left out, so the result can be empty even for valid
// evidence.
QStringList summaryLines(const json &values, const RelatedFilesLocalization::Context &context)
{
    QStringList lines;
    const auto nonEmptyText = [&](const char *key) {
        // The presence test must come first, since the later operands index the const object.
        return values.contains(key) && values[key].is_string() && !values[key].get<std::string>().empty();
    };
    const auto nonEmptyList = [&](const char *key) {
        return values.contains(key) && isTextList(values[key]) && !values[key].empty();
    };
    if (nonEmptyText("dir"))
        lines.append(format(Key::EvidenceDirectory, context, {qText(values["dir"])}));
    if (nonEmptyText("stem"))
        lines.append(format(Key::EvidenceStem, context, {qText(values["stem"])}));
    if (nonEmptyText("ext"))
        lines.append(format(Key::EvidenceType, context, {qText(values["ext"])}));
    if (nonEmptyList("markers"))
        lines.append(format(Key::EvidenceMarkers, context, {markerList(values["markers"], context)}));
    if (nonEmptyList("dates"))
        lines.append(format(Key::EvidenceDates, context, {RelatedFilesLocalization::list(qTexts(values["dates"]), context)}));
    if (nonEmptyList("names"))
        lines.append(format(Key::EvidenceFiles, context, {RelatedFilesLocalization::list(qTexts(values["names"]), context)}));
    if (nonEmptyText("primary"))
        lines.append(format(Key::EvidencePrimary, context, {qText(values["primary"])}));
    if (nonEmptyList("sidecars"))
        lines.append(
            format(Key::EvidenceSidecars, context, {RelatedFilesLocalization::list(qTexts(values["sidecars"]), context)}));
    if (values.contains("sizeBytes") && values["sizeBytes"].is_number())
        lines.append(format(Key::EvidenceSize, context,
                            {RelatedFilesLocalization::byteCount(wholeNumber(values["sizeBytes"]), context.locale)}));
    if (values.contains("minimumSimilarityPercent") && values["minimumSimilarityPercent"].is_number())
        lines.append(format(Key::EvidenceMinimumSimilarity, context, {wholeNumber(values["minimumSimilarityPercent"])}));
    if (values.contains("timeOrder") && values["timeOrder"].is_string()) {
        // Validation has left only two possible words, so anything that is not "consistent" here
        // is "inconsistent".
        const bool consistent = values["timeOrder"] == "consistent";
        lines.append(format(Key::EvidenceTimeOrder, context,
                            {RelatedFilesLocalization::text(
                                consistent ? Key::TimeOrderConsistent : Key::TimeOrderInconsistent, context)}));
    }
    // Twelve characters are enough to compare by eye; a hash of 64 digits shows its first 12 and
    // the ellipsis.
    if (values.contains("contentHash") && values["contentHash"].is_string())
        lines.append(format(Key::EvidenceContentHash, context, {qText(values["contentHash"]).left(12) + u'…'}));
    return lines;
}

icu::Locale icuLocale(const QLocale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    // With an unusable language tag the root locale still gives neutral formatting instead of an
    // error.
    return U_FAILURE(status) ? icu::Locale::getRoot() : result;
}

// Both libraries hold UTF-16, so the units are copied without conversion and the length counts
// code units, not characters.
icu::UnicodeString icuText(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

// Copies the units, so the result stays valid after the ICU string is gone.
QString qtText(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

const QList<Key> &RelatedFilesLocalization::allKeys()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QList<Key> keys = kitTextKeys(keyTable);
    return keys;
}

const char *RelatedFilesLocalization::sourceText(Key key)
{
    return kitTextEntry(keyTable, key).source;
}

QString RelatedFilesLocalization::text(Key key, const Context &context)
{
    return context.text(sourceText(key));
}

// Stored markers are written in the source language, so a marker is recognised by comparing it
// with the source texts and then replaced by the translation of the same key. An unknown marker
// comes back unchanged.
QString RelatedFilesLocalization::localizedMarker(const QString &marker, const Context &context)
{
    for (Key key : {Key::MarkerParenthesizedCopy, Key::MarkerCopy, Key::MarkerCopyOfPrefix, Key::MarkerDuplicate,
                    Key::MarkerVersionNumber, Key::MarkerChineseEdition, Key::MarkerStatusWord, Key::MarkerDateStamp,
                    Key::MarkerTrailingNumber}) {
        if (marker == QString::fromUtf8(sourceText(key)))
            return text(key, context);
    }
    return marker;
}

// Recognises a sentence by its full source text, for file sets stored without evidence. One
// differing character leaves the stored sentence in place.
QString RelatedFilesLocalization::fileSetExplain(const QString &stored, const Context &context)
{
    for (Key key : {Key::FileSetRawSidecar, Key::FileSetVideoSubtitle, Key::FileSetShapefile}) {
        if (stored == QString::fromUtf8(sourceText(key)))
            return text(key, context);
    }
    return stored;
}

// Chooses between a rebuilt sentence and the stored one. Without evidence, only a file set can
// still be translated, by matching its sentence; other kinds keep theirs. With evidence, the shape
// must be recognised, and a file set whose evidence is not recognised keeps its stored sentence
// without trying that match.
QString RelatedFilesLocalization::explain(Kind kind, const QString &raw, const std::optional<QString> &evidence,
                                          const QString &createdBy, qint64 memberCount, const Context &context)
{
    if (createdBy != kEngine)
        return raw;
    if (!evidence)
        return kind == Kind::FileSet ? fileSetExplain(raw, context) : raw;
    const std::optional<json> values = knownEvidence(kind, evidence, createdBy);
    if (!values)
        return raw;
    switch (kind) {
    case Kind::FileSet:
        // Dereferencing is sound because the shape check accepted the evidence only after this
        // rule gave a key.
        return text(*fileSetRuleKey((*values)["rule"]), context);
    case Kind::Duplicate:
        // Uses the caller's member count, not the number of names in the evidence, so the sentence
        // follows the group as the caller sees it.
        return format(Key::DuplicateExplain, context, {memberCount});
    case Kind::VersionCluster:
        // Only the proposal shape has this key, which tells it apart from the marker shape. A
        // stored 96.5 is passed on as 96.
        if (values->contains("minimumSimilarityPercent"))
            return format(Key::VersionProposal, context,
                          {qText((*values)["stem"]), wholeNumber((*values)["minimumSimilarityPercent"])});
        return versionClusterExplain(*values, context);
    case Kind::SameOrigin:
        break;
    }
    return raw;
}

// Gives readable lines for recognised evidence and otherwise the trimmed evidence text itself.
// Nothing is returned when there is no evidence or it is blank.
std::optional<QString> RelatedFilesLocalization::evidenceSummary(Kind kind, const std::optional<QString> &evidence,
                                                                 const QString &createdBy, const Context &context)
{
    if (!evidence)
        return std::nullopt;
    if (const std::optional<json> values = knownEvidence(kind, evidence, createdBy)) {
        const QStringList lines = summaryLines(*values, context);
        // Valid evidence whose texts and lists are all empty, with a null time order, yields no
        // line and falls through to the raw text below.
        if (!lines.isEmpty())
            return lines.join(u'\n');
    }
    const QString trimmed = evidence->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// Joins with the locale's own separators and final word, for instance "a, b, and c" in American
// English. If ICU cannot do it, the items are joined with commas; an empty list gives an empty
// text.
QString RelatedFilesLocalization::list(const QStringList &texts, const Context &context)
{
    if (texts.isEmpty())
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::ListFormatter> formatter(
        icu::ListFormatter::createInstance(icuLocale(context.locale), status));
    if (formatter && U_SUCCESS(status)) {
        std::vector<icu::UnicodeString> items;
        items.reserve(size_t(texts.size()));
        for (const QString &text : texts)
            items.push_back(icuText(text));
        icu::UnicodeString joined;
        formatter->format(items.data(), int32_t(items.size()), joined, status);
        if (U_SUCCESS(status) && !joined.isEmpty())
            return qtText(joined);
    }
    return texts.join(QStringLiteral(", "));
}

// Scales by thousands, not 1024, and lets ICU choose the number format and unit name. Each ICU
// call receives the same status and does nothing once it holds a failure, so a single test before
// the result is used covers the calls before it.
QString RelatedFilesLocalization::byteCount(qint64 bytes, const QLocale &locale)
{
    const icu::Locale where = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    // File style: decimal units; zero is spelled out and shown in kilobytes, as file managers write it.
    if (bytes == 0) {
        auto *spellout = new icu::RuleBasedNumberFormat(icu::URBNF_SPELLOUT, where, status);
        // The measure format takes ownership of the number format passed to it, which is why that
        // pointer is not deleted here.
        icu::MeasureFormat measure(where, UMEASFMT_WIDTH_SHORT, spellout, status);
        icu::UnicodeString out;
        icu::FieldPosition position;
        icu::Formattable amount(int32_t(0));
        std::unique_ptr<icu::MeasureUnit> unit(icu::MeasureUnit::createKilobyte(status));
        if (U_SUCCESS(status)) {
            // The measure adopts the unit, so the unique pointer gives it up only after the status
            // is known to be good.
            icu::Measure zero(amount, unit.release(), status);
            measure.formatMeasures(&zero, 1, out, position, status);
            if (U_SUCCESS(status) && !out.isEmpty()) {
                QString text = qtText(out);
                // Spelled-out numbers start in lower case, as in "zero"; the text is not empty
                // here, so its first character exists.
                text[0] = text[0].toUpper();
                return text;
            }
        }
        return QStringLiteral("0 KB");
    }

    struct Step
    {
        icu::MeasureUnit *(*make)(UErrorCode &);
        int fractionDigits;
    };
    // Larger units allow more decimals, since one unit there stands for many more bytes: none up
    // to kilobytes, one for megabytes, two from gigabytes on.
    const Step steps[] = {
        {&icu::MeasureUnit::createByte, 0},     {&icu::MeasureUnit::createKilobyte, 0},
        {&icu::MeasureUnit::createMegabyte, 1}, {&icu::MeasureUnit::createGigabyte, 2},
        {&icu::MeasureUnit::createTerabyte, 2}, {&icu::MeasureUnit::createPetabyte, 2},
    };
    // Scaling works on the magnitude and the sign is put back afterwards, because a negative value
    // would never reach the loop's threshold. So -2500000 becomes 2.5 in megabytes and then -2.5.
    double value = double(bytes < 0 ? -bytes : bytes);
    size_t step = 0;
    // For 1536000 bytes the value goes to 1536 and then 1.536 at the megabyte step, shown with one
    // decimal as 1.5. The loop stops at petabytes, the last step, however large the value still
    // is.
    while (step + 1 < std::size(steps) && value >= 1000.0) {
        value /= 1000.0;
        ++step;
    }
    if (bytes < 0)
        value = -value;
    icu::NumberFormat *number = icu::NumberFormat::createInstance(where, status);
    if (U_SUCCESS(status) && number) {
        number->setMaximumFractionDigits(steps[step].fractionDigits);
        // Lets trailing zeros disappear, so exactly two megabytes reads as 2 rather than 2.0.
        number->setMinimumFractionDigits(0);
    }
    icu::MeasureFormat measure(where, UMEASFMT_WIDTH_SHORT, number, status);
    std::unique_ptr<icu::MeasureUnit> unit(steps[step].make(status));
    if (U_SUCCESS(status)) {
        icu::Measure amount(icu::Formattable(value), unit.release(), status);
        icu::UnicodeString out;
        icu::FieldPosition position;
        measure.formatMeasures(&amount, 1, out, position, status);
        if (U_SUCCESS(status))
            return qtText(out);
    }
    // Qt's decimal format keeps the same factor of 1000 when ICU fails, with one decimal at most
    // steps.
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString RelationExplainPresentation::fileSet(const QString &explain, const std::optional<QString> &evidence,
                                             const QString &createdBy)
{
    // Takes the language settings in force at the time of the call; the other overload is for
    // callers that hold a context.
    return fileSet(explain, evidence, createdBy, KitTextContext::current());
}

// Follows the same choices as explain does for a file set, for callers that have neither a kind
// nor a member count at hand. A change to the fallback order has to be made in both places to keep
// them in agreement.
QString RelationExplainPresentation::fileSet(const QString &explain, const std::optional<QString> &evidence,
                                             const QString &createdBy,
                                             const RelatedFilesLocalization::Context &context)
{
    if (createdBy != kEngine)
        return explain;
    if (!evidence)
        return RelatedFilesLocalization::fileSetExplain(explain, context);
    const std::optional<json> values = knownEvidence(Kind::FileSet, evidence, createdBy);
    if (!values)
        return explain;
    return RelatedFilesLocalization::text(*fileSetRuleKey((*values)["rule"]), context);
}

} // namespace zelvo
