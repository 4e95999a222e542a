#pragma once

// What a command takes: the names, types, ranges and an example of its JSON arguments. The schema checks arguments
// before a command runs, so a command reads only values of the declared shapes.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace zelvo {

class ArgumentSchema;

/// The JSON shape of one argument.
enum class ArgumentType {
    Text,
    Boolean,
    Number,
    /// A number with no fractional part.
    Integer,
    /// A list of ids (texts).
    Ids,
    /// A list of lists of ids.
    IdLists,
    /// An object mapping ids to ids.
    IdMap,
    /// [x, y]
    Point,
    /// [x, y, w, h]
    Frame,
    /// An object whose fields have a schema of their own.
    Object,
    /// A list of such objects.
    Objects,
    /// Any JSON value, read by the command itself (a tool decision).
    Value,
};

QString argumentTypeRawValue(ArgumentType type);
std::optional<ArgumentType> argumentTypeFromRawValue(QStringView text);

/// One argument of a schema. Built with `requiredArgument` / `optionalArgument` and the modifiers below.
struct ArgumentSpec
{
    QString name;
    ArgumentType type = ArgumentType::Text;
    bool required = false;
    /// JSON null is accepted, and stands for "none".
    bool nullable = false;
    /// Inclusive bounds of a number.
    std::optional<double> minimum;
    std::optional<double> maximum;
    /// The texts a text argument may take; empty: any.
    QStringList choices;
    /// The fields of an object, or of each object of a list.
    std::shared_ptr<const ArgumentSchema> fields;

    ArgumentSpec orNull() const;
    ArgumentSpec atLeast(double minimum) const;
    ArgumentSpec between(double minimum, double maximum) const;
    ArgumentSpec oneOf(QStringList choices) const;
    ArgumentSpec withFields(ArgumentSchema fields) const;
};

ArgumentSpec requiredArgument(QString name, ArgumentType type);
ArgumentSpec optionalArgument(QString name, ArgumentType type);

/// The arguments of a command (or the fields of an object argument), with an example that fits them.
class ArgumentSchema
{
public:
    ArgumentSchema();
    /// `example` is the JSON text of arguments that fit the schema.
    explicit ArgumentSchema(QList<ArgumentSpec> arguments, QString example = QStringLiteral("{}"));

    const QList<ArgumentSpec> &arguments() const { return m_arguments; }
    const QString &example() const { return m_example; }
    /// The argument of that name; null when the schema has none.
    const ArgumentSpec *find(QStringView name) const;

    /// Checks `arguments` against the schema and throws `CommandArgumentError` naming the first argument that is
    /// missing, of the wrong type, out of range or not in the schema.
    void validate(const nlohmann::json &arguments) const;
    /// The schema as JSON: one object per argument (name, type, required, nullable, range, choices, fields).
    nlohmann::json describe() const;

private:
    void validateObject(const nlohmann::json &value, const QString &path) const;

    QList<ArgumentSpec> m_arguments;
    QString m_example;
};

} // namespace zelvo
