/*
 * Supplies the default behaviour of a read tool and the shared steps that turn a call's JSON
 * parameters into typed values. A tool that overrides only the pure virtual methods reports
 * nothing undetermined, follows its metadata's disclosure flag and names no disclosed files.
 * Parameters are read from the outside in: `object` checks the shape and the keys, `member` or
 * `required` picks out a value, and `string`, `strings` or `integer` converts it.
 */
#include "kit/agent/read_tool.h"

#include "kit/agent/agent_tool_localization.h"
#include "kit/agent/read_tool_params.h"
#include "kit/agent/strict_json_error.h"

#include <nlohmann/json.hpp>

namespace zelvo {

QString ReadToolMetadata::presentationDisplayName() const
{
    return AgentToolLocalization::presentationDisplayName(id, displayName);
}

QString ReadToolMetadata::presentationSummary() const
{
    return AgentToolLocalization::presentationSummary(id, summary);
}

ReadTool::~ReadTool() = default;

ReadToolResult ReadTool::result(const ToolParams &params, const ReadContext &context) const
{
    return ReadToolResult{run(params, context), {}};
}

bool ReadTool::sendsContent(const ToolParams &) const
{
    return metadata().sendsContentToProvider;
}

QSet<QString> ReadTool::disclosedRefIds(const ToolParams &, const QString &) const
{
    return {};
}

nlohmann::json ReadToolParamReading::object(const ToolParams &params, const std::set<std::string> &known,
                                            const QString &what)
{
    nlohmann::json value = params.json.toJson();
    expect(value.is_object(), value, "an object", QString());
    // The keys can be read only because the value has just been found to be an object.
    StrictJsonShapes::rejectExtraKeys(StrictJsonShapes::objectKeys(value), known, what, QString());
    return value;
}

// The pointer leads into `object`, so it holds only while that object lives unchanged. For the key
// "a", {} and {"a": null} both give null.
const nlohmann::json *ReadToolParamReading::member(const nlohmann::json &object, const char *key)
{
    Q_ASSERT(object.is_object());
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const nlohmann::json &ReadToolParamReading::required(const nlohmann::json &object, const char *key,
                                                     const QString &path)
{
    const nlohmann::json *value = member(object, key);
    if (!value) {
        // A member written as null ends here too, since `member` has already turned it into a null
        // pointer.
        throw StrictJsonError(StrictJsonError::Kind::KeyNotFound, path,
                              QStringLiteral("no value for key \"%1\"").arg(QString::fromUtf8(key)));
    }
    return *value;
}

void ReadToolParamReading::expect(bool holds, const nlohmann::json &value, const char *expected, const QString &path)
{
    if (holds)
        return;
    throw StrictJsonError(StrictJsonError::Kind::TypeMismatch, path,
                          QStringLiteral("expected %1, found %2")
                              .arg(QString::fromLatin1(expected), QString::fromLatin1(value.type_name())));
}

QString ReadToolParamReading::string(const nlohmann::json &value, const QString &path)
{
    expect(value.is_string(), value, "a string", path);
    return QString::fromStdString(value.get_ref<const std::string &>());
}

QStringList ReadToolParamReading::strings(const nlohmann::json &value, const QString &path)
{
    expect(value.is_array(), value, "an array", path);
    QStringList result;
    result.reserve(qsizetype(value.size()));
    // Each element carries its own index in the path, so a number in second place under "fields"
    // is reported at "fields[1]".
    for (std::size_t i = 0; i < value.size(); ++i)
        result.append(string(value[i], StrictJsonShapes::indexPath(path, i)));
    return result;
}

// `is_number_integer` is also true for unsigned values, so those need a test of their own; a
// floating-point value fails the first test.
qint64 ReadToolParamReading::integer(const nlohmann::json &value, const QString &path)
{
    // JSONValue keeps every whole number that fits 64 bits as a signed integer; anything else is no integer here.
    expect(value.is_number_integer() && !value.is_number_unsigned(), value, "a signed 64-bit integer", path);
    return value.get<qint64>();
}

} // namespace zelvo
