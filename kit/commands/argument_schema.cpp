/*
 * Checks the JSON arguments of a command against a declared list of specs, and describes such a
 * list as JSON. Specs start from requiredArgument or optionalArgument and pass through modifiers
 * that each return a changed copy, before a schema takes them in. Validation starts with an empty
 * path and recurses into nested objects, lengthening the path so that an error can name the exact
 * field. For an argument that is present, shape is tested before range and choices, because those
 * read the value as a number or a text. The first failure is thrown as a CommandArgumentError and
 * ends the check.
 */
#include "kit/commands/argument_schema.h"

#include "kit/commands/command_argument_error.h"

#include <QtGlobal>

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace zelvo {

namespace {

using nlohmann::json;
using Case = CommandArgumentError::Case;

// Ties a type to its two texts. The raw name goes out through argumentTypeRawValue and describe()
// and comes back through argumentTypeFromRawValue, so renaming one changes both directions.
struct TypeName
{
    ArgumentType type;
    const char *raw;
    /// What the argument must be, as an error says it.
    const char *expected;
};

// Each ArgumentType needs a row here, since typeName has no fallback for a type it cannot find.
constexpr TypeName typeNames[] = {
    {ArgumentType::Text, "text", "a text"},
    {ArgumentType::Boolean, "boolean", "true or false"},
    {ArgumentType::Number, "number", "a number"},
    {ArgumentType::Integer, "integer", "a whole number"},
    {ArgumentType::Ids, "ids", "a list of ids"},
    {ArgumentType::IdLists, "idLists", "a list of lists of ids"},
    {ArgumentType::IdMap, "idMap", "an object mapping ids to ids"},
    {ArgumentType::Point, "point", "[x, y]"},
    {ArgumentType::Frame, "frame", "[x, y, w, h]"},
    {ArgumentType::Object, "object", "an object"},
    {ArgumentType::Objects, "objects", "a list of objects"},
    {ArgumentType::Value, "value", "any JSON value"},
};

const TypeName &typeName(ArgumentType type)
{
    // The reference returned points into the static table, so it stays valid for the whole run.
    for (const TypeName &name : typeNames) {
        if (name.type == type)
            return name;
    }
    Q_UNREACHABLE();
}

// An empty list passes. Whether the ids exist or repeat is not looked at.
bool isIdList(const json &value)
{
    if (!value.is_array())
        return false;
    for (const json &item : value) {
        if (!item.is_string())
            return false;
    }
    return true;
}

// The size must match exactly: for a point, [1, 2] passes while [1] and [1, 2, 3] fail.
bool isNumberList(const json &value, size_t size)
{
    if (!value.is_array() || value.size() != size)
        return false;
    for (const json &item : value) {
        if (!item.is_number())
            return false;
    }
    return true;
}

// Accepts floats without a fraction, so 3.0 is whole and 3.5 is not. Size is not judged here:
// 1e300 passes and is stopped later by argumentFitsInteger.
bool isWhole(const json &value)
{
    if (value.is_number_integer())
        return true;
    if (!value.is_number_float())
        return false;
    const double number = value.get<double>();
    // The finite test is needed because the truncation of infinity equals infinity, which would
    // otherwise count as whole.
    return std::isfinite(number) && std::trunc(number) == number;
}

/// A JSON text never holds NaN or an infinity, but a value built in the process can: neither is a number here.
bool argumentIsFiniteNumber(const json &value)
{
    return value.is_number() && (!value.is_number_float() || std::isfinite(value.get<double>()));
}

/// Whether a whole number fits the `qint64` that `CommandArguments::integer` reads it into. A parser keeps numbers
/// past the signed range as unsigned, and a float may be whole and still far beyond it.
bool argumentFitsInteger(const json &value)
{
    // This test must come first, because is_number_integer is also true for unsigned values. In
    // the other order 9223372036854775808 would be taken as fitting.
    if (value.is_number_unsigned())
        return value.get<quint64>() <= quint64(std::numeric_limits<qint64>::max());
    if (value.is_number_integer())
        return true;
    // -2^63 is a qint64 and exact as a double; 2^63 is the first double past the range.
    constexpr double limit = 9223372036854775808.0;
    // Just floats are left here, as hasShape has already refused anything that is not a whole
    // number.
    const double number = value.get<double>();
    return number >= -limit && number < limit;
}

/// Whether `value` has the shape of `type`; objects are checked field by field afterwards.
bool hasShape(const json &value, ArgumentType type)
{
    switch (type) {
    case ArgumentType::Text:
        return value.is_string();
    case ArgumentType::Boolean:
        return value.is_boolean();
    case ArgumentType::Number:
        return argumentIsFiniteNumber(value);
    case ArgumentType::Integer:
        return isWhole(value);
    case ArgumentType::Ids:
        return isIdList(value);
    case ArgumentType::IdLists:
        if (!value.is_array())
            return false;
        // Empty lists pass at both levels, so [] and [[], ["a"]] are fine, while ["a"] fails
        // because its item is not a list.
        for (const json &list : value) {
            if (!isIdList(list))
                return false;
        }
        return true;
    case ArgumentType::IdMap:
        if (!value.is_object())
            return false;
        // JSON keys are texts by definition, so the values alone need testing.
        for (const auto &[key, item] : value.items()) {
            if (!item.is_string())
                return false;
        }
        return true;
    case ArgumentType::Point:
        return isNumberList(value, 2);
    case ArgumentType::Frame:
        return isNumberList(value, 4);
    case ArgumentType::Object:
        return value.is_object();
    case ArgumentType::Objects:
        if (!value.is_array())
            return false;
        for (const json &item : value) {
            if (!item.is_object())
                return false;
        }
        return true;
    // Null passes too, so orNull() changes nothing in what a Value argument accepts.
    case ArgumentType::Value:
        return true;
    }
    return false;
}

QString quoted(const QString &path)
{
    return QLatin1Char('"') + path + QLatin1Char('"');
}

QString numberText(double value)
{
    // Fifteen digits keep large bounds readable: 2147483647 is printed in full, where the default
    // of six would give 2.14748e+09.
    return QString::number(value, 'g', 15);
}

// Expects a value that has passed hasShape. Types without a range return at once, since their
// values cannot be read as a double.
void checkRange(const ArgumentSpec &spec, const json &value, const QString &path)
{
    if (spec.type != ArgumentType::Number && spec.type != ArgumentType::Integer)
        return;
    // Checked before any conversion: a value past the range would wrap when read.
    if (spec.type == ArgumentType::Integer && !argumentFitsInteger(value)) {
        throw CommandArgumentError(Case::OutOfRange, path,
                                   QStringLiteral("%1 must be a whole number between %2 and %3")
                                       .arg(quoted(path))
                                       .arg(std::numeric_limits<qint64>::min())
                                       .arg(std::numeric_limits<qint64>::max()));
    }
    const double number = value.get<double>();
    // An unset bound leaves its flag false, and a value equal to a bound passes: with between(0,
    // 10), 10 is accepted and 10.5 is high.
    const bool low = spec.minimum && number < *spec.minimum;
    const bool high = spec.maximum && number > *spec.maximum;
    if (!low && !high)
        return;
    // One of the flags is true here, so at least one bound is set and the last branch can read the
    // maximum. With both set, the message names both, even though one was broken.
    QString bounds;
    if (spec.minimum && spec.maximum)
        bounds = QStringLiteral("between %1 and %2").arg(numberText(*spec.minimum), numberText(*spec.maximum));
    else if (spec.minimum)
        bounds = QStringLiteral("at least %1").arg(numberText(*spec.minimum));
    else
        bounds = QStringLiteral("at most %1").arg(numberText(*spec.maximum));
    throw CommandArgumentError(Case::OutOfRange, path, QStringLiteral("%1 must be %2").arg(quoted(path), bounds));
}

// The comparison is exact and case-sensitive, so "Flow" is refused where the choice is "flow". A
// text outside the choices has the right type, hence OutOfRange and not WrongType.
void checkChoice(const ArgumentSpec &spec, const json &value, const QString &path)
{
    if (spec.type != ArgumentType::Text || spec.choices.isEmpty())
        return;
    if (spec.choices.contains(QString::fromStdString(value.get<std::string>())))
        return;
    throw CommandArgumentError(Case::OutOfRange, path,
                               QStringLiteral("%1 must be one of %2").arg(quoted(path), spec.choices.join(u", ")));
}

} // namespace

QString argumentTypeRawValue(ArgumentType type)
{
    return QString::fromLatin1(typeName(type).raw);
}

std::optional<ArgumentType> argumentTypeFromRawValue(QStringView text)
{
    for (const TypeName &name : typeNames) {
        if (text == QLatin1String(name.raw))
            return name.type;
    }
    return std::nullopt;
}

// Affects null alone, not absence: a required argument with orNull() accepts {"label": null} but
// still reports {} as missing.
ArgumentSpec ArgumentSpec::orNull() const
{
    ArgumentSpec copy = *this;
    copy.nullable = true;
    return copy;
}

ArgumentSpec ArgumentSpec::atLeast(double minimumValue) const
{
    // checkRange skips the other types, so a bound on one of them would have no effect. A maximum
    // set earlier is kept.
    Q_ASSERT(type == ArgumentType::Number || type == ArgumentType::Integer);
    ArgumentSpec copy = *this;
    copy.minimum = minimumValue;
    return copy;
}

ArgumentSpec ArgumentSpec::between(double minimumValue, double maximumValue) const
{
    Q_ASSERT(type == ArgumentType::Number || type == ArgumentType::Integer);
    Q_ASSERT(minimumValue <= maximumValue);
    ArgumentSpec copy = *this;
    copy.minimum = minimumValue;
    copy.maximum = maximumValue;
    return copy;
}

ArgumentSpec ArgumentSpec::oneOf(QStringList values) const
{
    // An empty list of choices means any text to checkChoice, so passing one would lift the
    // restriction instead of setting it.
    Q_ASSERT(type == ArgumentType::Text && !values.isEmpty());
    ArgumentSpec copy = *this;
    copy.choices = std::move(values);
    return copy;
}

ArgumentSpec ArgumentSpec::withFields(ArgumentSchema schema) const
{
    Q_ASSERT(type == ArgumentType::Object || type == ArgumentType::Objects);
    ArgumentSpec copy = *this;
    // Copies of the spec share this one immutable schema. The pointer also lets ArgumentSpec refer
    // to ArgumentSchema, which the header has only declared at that point.
    copy.fields = std::make_shared<const ArgumentSchema>(std::move(schema));
    return copy;
}

// An Object or Objects argument also needs withFields before it goes into a schema, as the
// schema's constructor asserts.
ArgumentSpec requiredArgument(QString name, ArgumentType type)
{
    ArgumentSpec spec;
    spec.name = std::move(name);
    spec.type = type;
    spec.required = true;
    return spec;
}

ArgumentSpec optionalArgument(QString name, ArgumentType type)
{
    ArgumentSpec spec = requiredArgument(std::move(name), type);
    spec.required = false;
    return spec;
}

// Without arguments, validate accepts just the empty object, which is also the example.
ArgumentSchema::ArgumentSchema() : m_example(QStringLiteral("{}")) {}

ArgumentSchema::ArgumentSchema(QList<ArgumentSpec> arguments, QString example)
    : m_arguments(std::move(arguments))
    , m_example(std::move(example))
{
    // These are mistakes in the declaration, so they are asserted in debug builds and not reported
    // as argument errors. The rule on fields is what lets validateObject follow spec.fields
    // without testing it.
    for (qsizetype i = 0; i < m_arguments.size(); ++i) {
        const ArgumentSpec &spec = m_arguments[i];
        Q_ASSERT_X(!spec.name.isEmpty(), "ArgumentSchema", "an argument without a name");
        Q_ASSERT_X(bool(spec.fields) == (spec.type == ArgumentType::Object || spec.type == ArgumentType::Objects),
                   "ArgumentSchema", "objects, and only they, have fields");
        for (qsizetype j = 0; j < i; ++j)
            Q_ASSERT_X(m_arguments[j].name != spec.name, "ArgumentSchema", "an argument named twice");
    }
}

// The pointer leads into the schema's own list, so it must not outlive the schema.
const ArgumentSpec *ArgumentSchema::find(QStringView name) const
{
    for (const ArgumentSpec &spec : m_arguments) {
        if (spec.name == name)
            return &spec;
    }
    return nullptr;
}

void ArgumentSchema::validate(const json &arguments) const
{
    validateObject(arguments, QString());
}

// The path grows with the nesting: "assignments" becomes "assignments[0]" for the first entry, and
// its field is reported as "assignments[0].stage".
void ArgumentSchema::validateObject(const json &value, const QString &path) const
{
    const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('.');
    if (!value.is_object()) {
        throw CommandArgumentError(Case::WrongType, path,
                                   path.isEmpty() ? QStringLiteral("the arguments must be an object")
                                                  : QStringLiteral("%1 must be an object").arg(quoted(path)));
    }
    // Unknown names are looked for before missing ones, so a misspelt "form" is reported as itself
    // and not as a missing "from".
    for (const auto &[key, item] : value.items()) {
        const QString name = QString::fromStdString(key);
        if (!find(name)) {
            throw CommandArgumentError(Case::Unknown, prefix + name,
                                       QStringLiteral("unknown argument %1").arg(quoted(prefix + name)));
        }
    }
    for (const ArgumentSpec &spec : m_arguments) {
        const QString argument = prefix + spec.name;
        const auto found = value.find(spec.name.toStdString());
        if (found == value.end()) {
            if (spec.required)
                throw CommandArgumentError(Case::Missing, argument,
                                           QStringLiteral("missing argument %1").arg(quoted(argument)));
            // No default is filled in, so what absence means is left to the command.
            continue;
        }
        const json &item = *found;
        // Must come before hasShape, which refuses null for types such as Text. It also skips the
        // range, choices and fields, so null passes even when the choices do not list it.
        if (item.is_null() && spec.nullable)
            continue;
        if (!hasShape(item, spec.type)) {
            const QString expected = QString::fromLatin1(typeName(spec.type).expected);
            throw CommandArgumentError(
                Case::WrongType, argument,
                QStringLiteral("%1 must be %2%3").arg(quoted(argument), expected,
                                                     spec.nullable ? QStringLiteral(" or null") : QString()));
        }
        checkRange(spec, item, argument);
        checkChoice(spec, item, argument);
        if (spec.type == ArgumentType::Object) {
            spec.fields->validateObject(item, argument);
        } else if (spec.type == ArgumentType::Objects) {
            // Indexes count from zero, so a fault in the second entry is reported under [1]. An
            // empty list passes.
            for (size_t i = 0; i < item.size(); ++i)
                spec.fields->validateObject(item[i], QStringLiteral("%1[%2]").arg(argument).arg(i));
        }
    }
}

// Optional facts are written when set and left out otherwise: no "nullable" key means null is
// refused, and no "minimum" means there is no lower bound. Nested fields are described by the same
// method.
json ArgumentSchema::describe() const
{
    json list = json::array();
    for (const ArgumentSpec &spec : m_arguments) {
        json entry{{"name", spec.name.toStdString()},
                   {"type", typeName(spec.type).raw},
                   {"required", spec.required}};
        if (spec.nullable)
            entry["nullable"] = true;
        if (spec.minimum)
            entry["minimum"] = *spec.minimum;
        if (spec.maximum)
            entry["maximum"] = *spec.maximum;
        if (!spec.choices.isEmpty()) {
            json choices = json::array();
            for (const QString &choice : spec.choices)
                choices.push_back(choice.toStdString());
            entry["choices"] = choices;
        }
        if (spec.fields)
            entry["fields"] = spec.fields->describe();
        list.push_back(entry);
    }
    return list;
}

} // namespace zelvo
