/*
 * Models a small recursive part of JSON Schema and converts it to and from JSON. Reading enters at
 * fromJson, which bounds the nesting before jsonSchemaRead calls itself for members and array
 * elements. Writing goes through toJson, and text turns its result into a string. Both directions
 * take the kind names from one table. An absent field and an empty one are different states, and
 * storage, comparison and output all keep them apart.
 */
#include "kit/agent/json_schema.h"

#include "kit/agent/strict_json_error.h"

#include <QtGlobal>

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

struct JsonSchemaKindName
{
    JSONSchema::Kind kind;
    const char *name;
};

// Needs an entry for each Kind, because jsonSchemaKindRawValue treats a failed lookup as
// unreachable.
constexpr JsonSchemaKindName kJsonSchemaKindNames[] = {
    {JSONSchema::Kind::Object, "object"},   {JSONSchema::Kind::String, "string"},
    {JSONSchema::Kind::Number, "number"},   {JSONSchema::Kind::Integer, "integer"},
    {JSONSchema::Kind::Boolean, "boolean"}, {JSONSchema::Kind::Array, "array"},
};

// Called before a value is read or iterated, so that a mismatch surfaces as a StrictJsonError with
// a path and not as nlohmann's own type error.
void jsonSchemaExpect(bool condition, const nlohmann::json &value, const char *expected, const QString &path)
{
    if (!condition) {
        throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, path,
                              QStringLiteral("expected %1, found %2")
                                  .arg(QString::fromLatin1(expected), QString::fromLatin1(value.type_name())));
    }
}

QString jsonSchemaString(const nlohmann::json &value, const QString &path)
{
    jsonSchemaExpect(value.is_string(), value, "a string", path);
    return QString::fromStdString(value.get<std::string>());
}

// Looks up five keys and ignores others, so a keyword such as "enum" is dropped without an error.
// The fields are not checked against each other: "items" is read for a string schema too, and
// "required" may name members that "properties" lacks.
JSONSchema jsonSchemaRead(const nlohmann::json &value, const QString &path)
{
    jsonSchemaExpect(value.is_object(), value, "an object", path);
    const auto typeAt = value.find("type");
    if (typeAt == value.end())
        throw StrictJsonError(StrictJsonError::Kind::KeyNotFound, path, QStringLiteral("no value for key \"type\""));
    const QString typeText = jsonSchemaString(*typeAt, StrictJsonShapes::childPath(path, "type"));
    const std::optional<JSONSchema::Kind> type = jsonSchemaKindFromRawValue(typeText);
    if (!type) {
        throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, StrictJsonShapes::childPath(path, "type"),
                              QStringLiteral("Cannot initialize Kind from invalid String value ") + typeText);
    }
    std::optional<QString> description;
    // Only a missing key leaves the optional empty. A key whose value is null counts as present
    // and fails the string check.
    if (const auto it = value.find("description"); it != value.end())
        description = jsonSchemaString(*it, StrictJsonShapes::childPath(path, "description"));
    std::optional<JSONSchema::Properties> properties;
    if (const auto it = value.find("properties"); it != value.end()) {
        const QString at = StrictJsonShapes::childPath(path, "properties");
        jsonSchemaExpect(it->is_object(), *it, "an object", at);
        // Engages the optional before the loop, so "properties": {} is kept as a present, empty
        // map; "required" is handled the same way.
        properties.emplace();
        for (auto member = it->begin(); member != it->end(); ++member)
            properties->emplace(QString::fromStdString(member.key()),
                                jsonSchemaRead(member.value(), StrictJsonShapes::childPath(at, member.key())));
    }
    std::optional<QStringList> required;
    if (const auto it = value.find("required"); it != value.end()) {
        const QString at = StrictJsonShapes::childPath(path, "required");
        jsonSchemaExpect(it->is_array(), *it, "an array", at);
        required.emplace();
        for (std::size_t i = 0; i < it->size(); ++i)
            required->append(jsonSchemaString((*it)[i], StrictJsonShapes::indexPath(at, i)));
    }
    std::optional<JSONSchema> items;
    if (const auto it = value.find("items"); it != value.end())
        items = jsonSchemaRead(*it, StrictJsonShapes::childPath(path, "items"));
    return JSONSchema(*type, std::move(description), std::move(properties), std::move(required), std::move(items));
}

} // namespace

// A class cannot contain itself by value, so the element schema moves from the optional to the
// heap, and null stands for its absence.
JSONSchema::JSONSchema(Kind type, std::optional<QString> description, std::optional<Properties> properties,
                       std::optional<QStringList> required, std::optional<JSONSchema> items)
    : m_type(type), m_description(std::move(description)), m_properties(std::move(properties)),
      m_required(std::move(required)),
      m_items(items ? std::make_unique<JSONSchema>(std::move(*items)) : nullptr)
{
}

// Copies deeply: copying *other.m_items calls this constructor again down the chain, so no two
// schemas share an element schema.
JSONSchema::JSONSchema(const JSONSchema &other)
    : m_type(other.m_type), m_description(other.m_description), m_properties(other.m_properties),
      m_required(other.m_required), m_items(other.m_items ? std::make_unique<JSONSchema>(*other.m_items) : nullptr)
{
}

JSONSchema &JSONSchema::operator=(const JSONSchema &other)
{
    // The copy is complete before anything in *this is replaced. A throw while copying therefore
    // leaves *this unchanged, and assigning a schema's own nested part to it works, since that
    // part is copied before it is released. Self-assignment skips the copy.
    if (this != &other)
        *this = JSONSchema(other);
    return *this;
}

JSONSchema::~JSONSchema() = default;

JSONSchema JSONSchema::string(std::optional<QString> description)
{
    return JSONSchema(Kind::String, std::move(description));
}

JSONSchema JSONSchema::number(std::optional<QString> description)
{
    return JSONSchema(Kind::Number, std::move(description));
}

JSONSchema JSONSchema::integer(std::optional<QString> description)
{
    return JSONSchema(Kind::Integer, std::move(description));
}

JSONSchema JSONSchema::boolean(std::optional<QString> description)
{
    return JSONSchema(Kind::Boolean, std::move(description));
}

JSONSchema JSONSchema::object(Properties properties, QStringList required, std::optional<QString> description)
{
    return JSONSchema(Kind::Object, std::move(description), std::move(properties), std::move(required));
}

// Properties and required stay absent, so toJson leaves both keys out for an array.
JSONSchema JSONSchema::array(JSONSchema of, std::optional<QString> description)
{
    return JSONSchema(Kind::Array, std::move(description), std::nullopt, std::nullopt, std::move(of));
}

// nlohmann::json sorts object keys, so the output order is alphabetical and not that of the
// assignments: array(string()) gives {"items":{"type":"string"},"type":"array"}.
nlohmann::json JSONSchema::toJson() const
{
    nlohmann::json value = nlohmann::json::object();
    value["type"] = jsonSchemaKindRawValue(m_type).toStdString();
    if (m_description)
        value["description"] = m_description->toStdString();
    if (m_properties) {
        nlohmann::json members = nlohmann::json::object();
        for (const auto &[name, schema] : *m_properties)
            members[name.toStdString()] = schema.toJson();
        value["properties"] = std::move(members);
    }
    if (m_required) {
        // An explicit array makes an empty list come out as []; a default json would be written as
        // null.
        nlohmann::json names = nlohmann::json::array();
        for (const QString &name : *m_required)
            names.push_back(name.toStdString());
        value["required"] = std::move(names);
    }
    if (m_items)
        value["items"] = m_items->toJson();
    return value;
}

QString JSONSchema::text() const
{
    try {
        return QString::fromStdString(toJson().dump());
    } catch (const nlohmann::json::exception &error) {
        // Text that is not UTF-8 (a description cut inside a character) cannot be written.
        qWarning("[JSONSchema] cannot write the schema: %s", error.what());
        // One unwritable text costs the whole schema here, not just the field it sits in.
        return QStringLiteral("{}");
    }
}

JSONSchema JSONSchema::fromJson(const nlohmann::json &value, const QString &path)
{
    // Has to precede the read, whose recursion follows the value's nesting with no limit of its
    // own.
    StrictJsonShapes::requireNestingWithin(value, path);
    return jsonSchemaRead(value, path);
}

bool operator==(const JSONSchema &a, const JSONSchema &b)
{
    if (a.m_type != b.m_type || a.m_description != b.m_description || a.m_properties != b.m_properties
        || a.m_required != b.m_required)
        return false;
    // Reached when the other fields match. If either side has no element schema, they are equal
    // only when both lack one; otherwise the schemas are compared by content and not by pointer.
    if (!a.m_items || !b.m_items)
        return !a.m_items && !b.m_items;
    return *a.m_items == *b.m_items;
}

QString jsonSchemaKindRawValue(JSONSchema::Kind kind)
{
    for (const JsonSchemaKindName &entry : kJsonSchemaKindNames) {
        if (entry.kind == kind)
            return QString::fromLatin1(entry.name);
    }
    // Reached only by a value without a table entry, such as an integer cast to Kind. The compiler
    // may assume this does not happen, so the return below is no usable fallback.
    Q_UNREACHABLE();
    return QString();
}

// The match is exact and case-sensitive: "array" is found, while "Array" and "null" give nullopt,
// which jsonSchemaRead reports as DataCorrupted.
std::optional<JSONSchema::Kind> jsonSchemaKindFromRawValue(const QString &rawValue)
{
    for (const JsonSchemaKindName &entry : kJsonSchemaKindNames) {
        if (rawValue == QLatin1String(entry.name))
            return entry.kind;
    }
    return std::nullopt;
}

} // namespace zelvo
