#pragma once

#include "kit/database/database_stamp.h"
#include "kit/database/file_ref_record.h"
#include "kit/fileref/watch_scope.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace zelvo {

/// A folder watch set up ahead of opening a space.
struct WatchPreparation
{
    QStringList sourcePaths;
    QList<FileRefRecord> refs;
    WatchScope::WatchPlan plan;
    std::optional<DatabaseStamp> stamp;
};

} // namespace zelvo
