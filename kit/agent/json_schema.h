#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <memory>
#include <optional>

namespace zelvo {

/// Which parameters a tool takes, as the agent prompt shows it to the model next to the tool's name. There is no
/// enumeration, pattern or range keyword: a closed set of values is told in `description`.
class JSONSchema
{
public:
    enum class Kind { Object, String, Number, Integer, Boolean, Array };
    using Properties = std::map<QString, JSONSchema>;

    /// Stores every field unchanged.
    JSONSchema(Kind type, std::optional<QString> description = std::nullopt,
               std::optional<Properties> properties = std::nullopt, std::optional<QStringList> required = std::nullopt,
               std::optional<JSONSchema> items = std::nullopt);
    JSONSchema(const JSONSchema &other);
    JSONSchema &operator=(const JSONSchema &other);
    JSONSchema(JSONSchema &&) noexcept = default;
    JSONSchema &operator=(JSONSchema &&) noexcept = default;
    ~JSONSchema();

    static JSONSchema string(std::optional<QString> description = std::nullopt);
    static JSONSchema number(std::optional<QString> description = std::nullopt);
    static JSONSchema integer(std::optional<QString> description = std::nullopt);
    static JSONSchema boolean(std::optional<QString> description = std::nullopt);
    /// `properties` and `required` are present also when empty.
    static JSONSchema object(Properties properties, QStringList required,
                             std::optional<QString> description = std::nullopt);
    static JSONSchema array(JSONSchema of, std::optional<QString> description = std::nullopt);

    Kind type() const { return m_type; }
    const std::optional<QString> &description() const { return m_description; }
    const std::optional<Properties> &properties() const { return m_properties; }
    const std::optional<QStringList> &required() const { return m_required; }
    /// The schema of every element of an array, or null.
    const JSONSchema *items() const { return m_items.get(); }

    /// "type" always, every other field only when present (never as null).
    nlohmann::json toJson() const;
    /// The compact text the prompt prints ("{}" should writing fail).
    QString text() const;
    /// Reads the keys `toJson` writes; "type" must be one of the six kind texts. Failures are `StrictJsonError`.
    static JSONSchema fromJson(const nlohmann::json &value, const QString &path = QString());

    friend bool operator==(const JSONSchema &a, const JSONSchema &b);

private:
    Kind m_type;
    std::optional<QString> m_description;
    std::optional<Properties> m_properties;
    std::optional<QStringList> m_required;
    std::unique_ptr<JSONSchema> m_items;
};

/// "object", "string", "number", "integer", "boolean", "array".
QString jsonSchemaKindRawValue(JSONSchema::Kind kind);
std::optional<JSONSchema::Kind> jsonSchemaKindFromRawValue(const QString &rawValue);

} // namespace zelvo
