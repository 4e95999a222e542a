#pragma once

#include "kit/agent/file_facts.h"
#include "kit/skills/rename_item.h"

#include <QList>

namespace zelvo {

/// Turns the file facts of a tool call into the items the rename skills read.
namespace RenameToolSupport {

/// One item per fact, in order. The name is split into base name and extension by the one path-extension rule, so
/// the two always agree ("archive.tar.gz" → "archive.tar" and "gz"; ".env" and "name." keep their whole name and have
/// no extension). The type comes from the name's extension alone, not from the stored type; topic, purpose and
/// summary from the understanding, all absent without one.
QList<RenameItem> items(const QList<FileFacts> &facts);

} // namespace RenameToolSupport

} // namespace zelvo
