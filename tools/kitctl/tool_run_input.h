#pragma once

#include "kit/agent/tool_params.h"
#include "kit/tools/tool_context.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace zelvo::kitctl {

/// What `kitctl tool run` reads: {"ids":[…],"params":…,"context":{…}}.
struct ToolRunInput
{
    QSet<QString> ids;
    ToolParams params;
    ToolContext context;
};

/// Reads a whole document with the strict reader (duplicate keys, nesting beyond 64 levels, text that is not JSON or
/// not UTF-8 fail as `StrictJsonError`).
nlohmann::json toolInputDocument(const QByteArray &utf8);

/// The run's input from its document. "params" is taken as written (a JSONValue, whatever its shape: the tool
/// decodes it); everything else must have the shape the usage names, or the command fails with a `UsageError` that
/// says where.
ToolRunInput toolRunInput(const nlohmann::json &document);

/// One file's facts: {"id","path"?|"name"+"dirName"?,"ext"?,"type"?,"mtime"?,"understanding"?,"slot"?}. Without
/// "path", the name and folder name are taken as given; the extension and the type follow the name unless given.
FileFacts toolFileFacts(const nlohmann::json &value, const QString &path);

} // namespace zelvo::kitctl
