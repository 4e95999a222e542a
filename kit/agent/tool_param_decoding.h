#pragma once

#include "kit/agent/json_value.h"
#include "kit/agent/tool_params.h"

#include <QString>

#include <optional>

namespace zelvo {

/// The small readers with which a tool decodes the members it declares from its `ToolParams`, as a typed JSON decoder
/// would: keys it does not declare are ignored, an optional member that is null counts as absent. Every failure is a
/// `StrictJsonError`, so callers tell a parameter problem from any other failure of a run.
namespace ToolParamDecoding {

/// The members of the parameter object; any other value fails (`TypeMismatch`, empty path).
const JSONValue::Object &members(const ToolParams &params);
/// The members live in the parameters: keep those.
const JSONValue::Object &members(const ToolParams &&params) = delete;

/// None when the member is absent or null; a value that is not a string fails (`TypeMismatch`, at `key`).
std::optional<QString> optionalString(const JSONValue::Object &members, const QString &key);
/// An absent member fails (`KeyNotFound`), a null or non-string one too (`TypeMismatch`), both at `key`.
QString requiredString(const JSONValue::Object &members, const QString &key);

/// "null", "boolean", "number", "string", "array", "object": the JSON type of a value, for error texts.
QString jsonTypeName(const JSONValue &value);

} // namespace ToolParamDecoding

} // namespace zelvo
