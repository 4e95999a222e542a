#pragma once

#include "kit/canvas_model/canvas_snapshot.h"
#include "tools/kitctl/kitctl.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvo::kitctl {

// What `kitctl outline` and `kitctl members` read: a space of a database or a snapshot file.

/// The options naming the source, for a `CommandSpec`: "snapshot" when `args` has "--snapshot", else "space".
QString outlineSourceOption(const QStringList &args);
/// `DatabaseUse::None` for a snapshot file, else `Existing`.
DatabaseUse outlineSourceDatabaseUse(const QStringList &args);

/// The snapshot of `--space ID` in the open database, or of `--snapshot FILE` (the layout input, see
/// snapshot_layout_json.h). Throws `UsageError` when the option is missing and `CommandError` for a missing space
/// or an unreadable or malformed file.
CanvasSnapshot readOutlineSnapshot(const Invocation &invocation, const QString &usage);

/// A comma-separated id list of every value of the option; empty pieces are dropped.
QSet<QString> outlineIdList(const ParsedArguments &arguments, const QString &option);

} // namespace zelvo::kitctl
