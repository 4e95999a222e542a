/*
 * Converts file predicates between FilePredicate values and JSON, in both directions. Reading
 * descends one object at a time: a reader takes the object's single key through
 * predicateJsonVariant, chooses the variant by that key and passes the payload on to the next
 * reader. A path string grows with the descent, so an error thrown deep inside still names the
 * spot. The nesting check in decode has to come before predicateJsonDecode, which recurses with no
 * limit of its own. Writing produces the same shapes again and validates nothing.
 */
#include "kit/agent/file_predicate_json.h"

#include "kit/agent/strict_json_error.h"
#include "kit/agent/strict_json_reader.h"

#include "kit/base/json_nesting.h"
#include <nlohmann/json.hpp>

#include <limits>
#include <set>

namespace zelvo {

namespace {

using nlohmann::json;
using Kind = StrictJsonError::Kind;

// An empty path stands for the root, so its child gets no leading dot: "" with "and" gives "and",
// while "and[0]" with "name" gives "and[0].name".
QString predicateJsonChild(const QString &path, const std::string &key)
{
    const QString name = QString::fromStdString(key);
    return path.isEmpty() ? name : path + u'.' + name;
}

QString predicateJsonIndex(const QString &path, std::size_t index)
{
    // arg binds to the literal before the concatenation, so a "%1" inside a key that is already
    // part of path stays as it is.
    return path + QStringLiteral("[%1]").arg(index);
}

QString predicateJsonTypeName(const json &value)
{
    return QString::fromLatin1(value.type_name());
}

void predicateJsonExpect(bool condition, const json &value, const char *expected, const QString &path)
{
    if (!condition) {
        throw StrictJsonError(Kind::TypeMismatch, path,
                              QStringLiteral("expected %1, found %2").arg(QString::fromLatin1(expected),
                                                                          predicateJsonTypeName(value)));
    }
}

// Returns the very reference it was given, so the result lives no longer than the caller's value.
const json &predicateJsonObject(const json &value, const QString &path)
{
    predicateJsonExpect(value.is_object(), value, "an object", path);
    return value;
}

QString predicateJsonString(const json &value, const QString &path)
{
    predicateJsonExpect(value.is_string(), value, "a string", path);
    return QString::fromStdString(value.get<std::string>());
}

qint64 predicateJsonInteger(const json &value, const QString &path)
{
    // True for signed and unsigned integers alike, but not for a number written with a fraction: 3
    // passes and 3.0 is refused.
    predicateJsonExpect(value.is_number_integer(), value, "an integer", path);
    // nlohmann stores a parsed non-negative integer as unsigned, and get<qint64> converts without
    // a range check. 9223372036854775807 passes; 9223372036854775808 would otherwise come out as a
    // negative number.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        throw StrictJsonError(Kind::TypeMismatch, path, QStringLiteral("the number does not fit a 64-bit integer"));
    return value.get<qint64>();
}

// An empty array gives an empty list. The first element that is not a string ends the read, with
// its index in the error path, such as "tags.containsAny[2]".
QStringList predicateJsonStrings(const json &value, const QString &path)
{
    predicateJsonExpect(value.is_array(), value, "an array", path);
    QStringList strings;
    for (std::size_t i = 0; i < value.size(); ++i)
        strings.append(predicateJsonString(value[i], predicateJsonIndex(path, i)));
    return strings;
}

FileType predicateJsonFileType(const json &value, const QString &path)
{
    const QString name = predicateJsonString(value, path);
    const std::optional<FileType> type = fileTypeFromRawValue(name);
    // A non-string has already failed as TypeMismatch above; a string that names no file type is
    // DataCorrupted.
    if (!type) {
        throw StrictJsonError(Kind::DataCorrupted, path,
                              QStringLiteral("Cannot initialize FileType from invalid String value ") + name);
    }
    return *type;
}

/// The single key of an object that must be a discriminated one, and its value.
std::pair<std::string, const json *> predicateJsonVariant(const json &value, const char *what, const QString &path)
{
    predicateJsonObject(value, path);
    const std::string key = StrictJsonShapes::singleDiscriminant(value, QString::fromLatin1(what), path);
    // The pointer refers into value, which spares a copy of the payload but means that value must
    // outlive the returned pair and stay unmodified.
    return {key, &value.at(key)};
}

// The readers end with this call instead of a return statement; [[noreturn]] tells the compiler
// that control cannot run off their end. The prefix and expected texts hold non-ASCII characters,
// hence fromUtf8 and not fromLatin1.
[[noreturn]] void predicateJsonUnknown(const char *prefix, const std::string &key, const char *expected,
                                       const QString &path)
{
    throw StrictJsonError(Kind::DataCorrupted, path,
                          QString::fromUtf8(prefix) + QString::fromStdString(key) + QString::fromUtf8(expected));
}

StringMatch predicateJsonStringMatch(const json &value, const QString &path)
{
    const auto [key, payload] = predicateJsonVariant(value, "StringMatch", path);
    // A bad payload is reported below the operator, an unknown operator at the object itself.
    // Under "name", {"contains": 5} fails at "name.contains", while {"startsWith": "a"} fails at
    // "name".
    const QString at = predicateJsonChild(path, key);
    if (key == "contains")
        return StringMatch{StringMatch::Op::Contains, predicateJsonString(*payload, at)};
    if (key == "equals")
        return StringMatch{StringMatch::Op::Equals, predicateJsonString(*payload, at)};
    predicateJsonUnknown("StringMatch 未知操作符 ", key, "（期望 contains/equals）", path);
}

TypeMatch predicateJsonTypeMatch(const json &value, const QString &path)
{
    const auto [key, payload] = predicateJsonVariant(value, "TypeMatch", path);
    const QString at = predicateJsonChild(path, key);
    // A single type is stored as a one-element list, so both operators share the same types field.
    if (key == "equals")
        return TypeMatch{TypeMatch::Op::Equals, {predicateJsonFileType(*payload, at)}};
    if (key == "in") {
        predicateJsonExpect(payload->is_array(), *payload, "an array", at);
        // Order and repeats are kept as written, and an empty array gives an In match with no
        // types.
        QList<FileType> types;
        for (std::size_t i = 0; i < payload->size(); ++i)
            types.append(predicateJsonFileType((*payload)[i], predicateJsonIndex(at, i)));
        return TypeMatch{TypeMatch::Op::In, types};
    }
    predicateJsonUnknown("TypeMatch 未知操作符 ", key, "（期望 equals/in）", path);
}

// The three operators share one integer field. The number is stored as written, without unit
// conversion, and the only range enforced is that of qint64.
DateMatch predicateJsonDateMatch(const json &value, const QString &path)
{
    const auto [key, payload] = predicateJsonVariant(value, "DateMatch", path);
    const QString at = predicateJsonChild(path, key);
    if (key == "before")
        return DateMatch{DateMatch::Op::Before, predicateJsonInteger(*payload, at)};
    if (key == "after")
        return DateMatch{DateMatch::Op::After, predicateJsonInteger(*payload, at)};
    if (key == "inLastDays")
        return DateMatch{DateMatch::Op::InLastDays, predicateJsonInteger(*payload, at)};
    predicateJsonUnknown("DateMatch 未知操作符 ", key, "（期望 before/after/inLastDays）", path);
}

// Serves both "entities" and "tags". An empty list is accepted and kept.
EntitiesMatch predicateJsonEntitiesMatch(const json &value, const QString &path)
{
    const auto [key, payload] = predicateJsonVariant(value, "EntitiesMatch", path);
    if (key == "containsAny")
        return EntitiesMatch{predicateJsonStrings(*payload, predicateJsonChild(path, key))};
    predicateJsonUnknown("EntitiesMatch 未知操作符 ", key, "（期望 containsAny）", path);
}

SlotMatch predicateJsonSlotMatch(const json &value, const QString &path)
{
    const auto [key, payload] = predicateJsonVariant(value, "SlotMatch", path);
    const QString at = predicateJsonChild(path, key);
    if (key == "stage") {
        predicateJsonObject(*payload, at);
        std::set<std::string> keys;
        for (auto it = payload->begin(); it != payload->end(); ++it)
            keys.insert(it.key());
        // Comparing whole sets refuses a missing key and an extra one in a single test, whatever
        // order the keys came in. It also guarantees that both at() calls below find their key.
        if (keys != std::set<std::string>{"blockId", "stageId"}) {
            throw StrictJsonError(Kind::DataCorrupted, at,
                                  QStringLiteral("SlotMatch.stage 须是 {\"blockId\":\"框架id\",\"stageId\":\"阶段id\"}"
                                                 "（恰好两键），实得 ")
                                      + StrictJsonShapes::keyList(keys));
        }
        const QString blockId = predicateJsonString(payload->at("blockId"), predicateJsonChild(at, "blockId"));
        const QString stageId = predicateJsonString(payload->at("stageId"), predicateJsonChild(at, "stageId"));
        // Runs after both values are known to be strings, so a number here is a TypeMismatch and
        // just the empty string is DataCorrupted.
        if (blockId.isEmpty() || stageId.isEmpty()) {
            throw StrictJsonError(Kind::DataCorrupted, at,
                                  QStringLiteral("SlotMatch.stage 的 blockId / stageId 不得为空串（取自组数据节或 "
                                                 "list_groups）"));
        }
        return SlotMatch{SlotMatch::Op::Stage, blockId, stageId};
    }
    if (key == "unsorted") {
        const QString blockId = predicateJsonString(*payload, at);
        if (blockId.isEmpty()) {
            throw StrictJsonError(Kind::DataCorrupted, path,
                                  QStringLiteral("SlotMatch.unsorted 不得为空串（框架 id 取自 list_groups）"));
        }
        // Unsorted has no stage, so stageId stays empty; a decoded Stage match has both ids
        // non-empty.
        return SlotMatch{SlotMatch::Op::Unsorted, blockId, QString()};
    }
    predicateJsonUnknown("SlotMatch 未知操作符 ", key, "（期望 stage/unsorted）", path);
}

struct PredicateJsonField
{
    const char *name;
    Criterion::Field field;
};

// The field names decodeCriterion accepts. encode takes its names from criterionFieldName instead,
// so the two spellings must agree for a predicate to survive a round trip.
constexpr PredicateJsonField kPredicateJsonFields[] = {
    {"name", Criterion::Field::Name},         {"dirName", Criterion::Field::DirName},
    {"ext", Criterion::Field::Ext},           {"type", Criterion::Field::Type},
    {"mtime", Criterion::Field::Mtime},       {"purpose", Criterion::Field::Purpose},
    {"topic", Criterion::Field::Topic},       {"entities", Criterion::Field::Entities},
    {"tags", Criterion::Field::Tags},         {"note", Criterion::Field::Note},
    {"summary", Criterion::Field::Summary},   {"slot", Criterion::Field::Slot},
};

// The alternative held by the variant decides the shape, and criterion.field is not consulted.
// SlotMatch is the remaining case, fetched with std::get, which throws if the variant holds
// something else.
json predicateJsonMatch(const Criterion::Match &match)
{
    // The double braces matter: a list holding one pair whose first part is a string becomes an
    // object, here {"contains": "x"}. With single braces the same two values would become the
    // array ["contains", "x"].
    if (const auto *text = std::get_if<StringMatch>(&match))
        return json{{text->op == StringMatch::Op::Contains ? "contains" : "equals", text->value.toStdString()}};
    if (const auto *type = std::get_if<TypeMatch>(&match)) {
        // value(0) gives a default FileType for an empty list, where at(0) would assert. An Equals
        // match that was decoded holds exactly one type.
        if (type->op == TypeMatch::Op::Equals)
            return json{{"equals", fileTypeRawValue(type->types.value(0)).toStdString()}};
        json names = json::array();
        for (const FileType t : type->types)
            names.push_back(fileTypeRawValue(t).toStdString());
        return json{{"in", names}};
    }
    if (const auto *date = std::get_if<DateMatch>(&match)) {
        const char *key = date->op == DateMatch::Op::Before  ? "before"
                          : date->op == DateMatch::Op::After ? "after"
                                                             : "inLastDays";
        return json{{key, date->value}};
    }
    if (const auto *list = std::get_if<EntitiesMatch>(&match)) {
        // Starting from an explicit array makes an empty list encode as []. A default json would
        // stay null, which predicateJsonStrings refuses.
        json values = json::array();
        for (const QString &value : list->containsAny)
            values.push_back(value.toStdString());
        return json{{"containsAny", values}};
    }
    const SlotMatch &slot = std::get<SlotMatch>(match);
    if (slot.op == SlotMatch::Op::Unsorted)
        return json{{"unsorted", slot.blockId.toStdString()}};
    // Written in this order: blockId, then stageId.
    json stage = json::object();
    stage["blockId"] = slot.blockId.toStdString();
    stage["stageId"] = slot.stageId.toStdString();
    return json{{"stage", stage}};
}

} // namespace

Criterion FilePredicateJson::decodeCriterion(const json &value, const QString &path)
{
    const auto [key, payload] = predicateJsonVariant(value, "Criterion", path);
    const QString at = predicateJsonChild(path, key);
    // The table maps the key to a field, and the field then decides which match reader gets the
    // payload. For {"mtime": {"after": 5}} the payload {"after": 5} goes to predicateJsonDateMatch
    // with the path "mtime".
    for (const PredicateJsonField &entry : kPredicateJsonFields) {
        if (key != entry.name)
            continue;
        using Field = Criterion::Field;
        switch (entry.field) {
        case Field::Type: return Criterion{entry.field, predicateJsonTypeMatch(*payload, at)};
        case Field::Mtime: return Criterion{entry.field, predicateJsonDateMatch(*payload, at)};
        case Field::Entities:
        case Field::Tags: return Criterion{entry.field, predicateJsonEntitiesMatch(*payload, at)};
        case Field::Slot: return Criterion{entry.field, predicateJsonSlotMatch(*payload, at)};
        // Covers the seven plain text fields. A field added to the table without a case of its own
        // would also land here and be read as a StringMatch.
        default: return Criterion{entry.field, predicateJsonStringMatch(*payload, at)};
        }
    }
    // The list of expected names is written out by hand and has to follow changes to
    // kPredicateJsonFields.
    predicateJsonUnknown("Criterion 未知字段 ", key,
                         "（期望 name/dirName/ext/type/mtime/purpose/topic/entities/tags/note/summary/slot）", path);
}

namespace {

/// Recursive over "and" and "or"; its caller has bounded the value's nesting.
FilePredicate predicateJsonDecode(const json &value, const QString &path)
{
    const auto [key, payload] = predicateJsonVariant(value, "FilePredicate", path);
    // Any other key makes the node a leaf. The whole value is passed on with its path unchanged,
    // since decodeCriterion extracts the same key again and also rejects unknown ones.
    if (key != "and" && key != "or")
        return FilePredicate::leaf(FilePredicateJson::decodeCriterion(value, path));
    const QString at = predicateJsonChild(path, key);
    predicateJsonExpect(payload->is_array(), *payload, "an array", at);
    std::vector<FilePredicate> children;
    children.reserve(payload->size());
    // Children keep their order. In {"or": [{"ext": {"equals": "pdf"}}]} the child is read at
    // "or[0]" and its text at "or[0].ext.equals". An empty array is accepted and gives a node
    // without children.
    for (std::size_t i = 0; i < payload->size(); ++i)
        children.push_back(predicateJsonDecode((*payload)[i], predicateJsonIndex(at, i)));
    return key == "and" ? FilePredicate::allOf(std::move(children)) : FilePredicate::anyOf(std::move(children));
}

} // namespace

FilePredicate FilePredicateJson::decode(const json &value, const QString &path)
{
    // The value may come from any reader, so its depth is checked here before the recursion meets it.
    StrictJsonShapes::requireNestingWithin(value, path);
    return predicateJsonDecode(value, path);
}

FilePredicate FilePredicateJson::decodeText(const QByteArray &utf8)
{
    // Depth is measured on the raw bytes before the parser builds anything from them. No value
    // exists yet, so the error has an empty path. decode measures the parsed value again, as it
    // does for callers that bring their own.
    if (!jsonNestingWithin(std::string_view(utf8.constData(), std::size_t(utf8.size()))))
        throw StrictJsonError(Kind::Malformed, QString(), jsonNestingRefusal());
    return decode(StrictJsonReader::parse(utf8));
}

json FilePredicateJson::encode(const Criterion &criterion)
{
    return json{{criterionFieldName(criterion.field).toStdString(), predicateJsonMatch(criterion.match)}};
}

json FilePredicateJson::encode(const FilePredicate &predicate)
{
    // A leaf is written as the bare criterion object, without a wrapper key, which is the shape
    // predicateJsonDecode recognizes by the absence of "and" and "or".
    if (predicate.kind == FilePredicate::Kind::Leaf)
        return encode(predicate.criterion);
    json children = json::array();
    for (const FilePredicate &child : predicate.children)
        children.push_back(encode(child));
    // With Leaf handled above, whatever is not And is written as "or".
    return json{{predicate.kind == FilePredicate::Kind::And ? "and" : "or", children}};
}

} // namespace zelvo
