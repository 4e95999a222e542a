#pragma once

// The small types of the coordinator's field tables that need no record of the canvas or the database: the facade's
// own table uses only these, so its header stays light. session_coordinator_field_types.h adds the rest.

#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/core/reported_error.h"
#include "kit/coordinator/core/task_handle.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zelvo {

using OptString = std::optional<QString>;
using StringSet = QSet<QString>;
using OptStringSet = std::optional<QSet<QString>>;
using StringMap = QHash<QString, QString>;
using StringIntMap = QHash<QString, qint64>;
using IntList = QList<qint64>;
using UrlList = QList<QUrl>;
using OptUrl = std::optional<QUrl>;
using Callback = std::function<void()>;
using VolumeLookup = std::function<std::optional<QString>(const QString &)>;
using OptReportedError = std::optional<ReportedError>;
using ReportedErrorMap = QHash<QString, ReportedError>;

/// The initial value of `volumeUUIDForPath`: the volume identity of the file system holding the path.
std::optional<QString> defaultVolumeUUIDForPath(const QString &path);

} // namespace zelvo
