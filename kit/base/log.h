#pragma once

#include <QLoggingCategory>
#include <QString>

// Log categories are "<application identifier>.<component>", one per component that logs.
namespace zelvo {
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
Q_DECLARE_LOGGING_CATEGORY(lcDatabase)
Q_DECLARE_LOGGING_CATEGORY(lcModelProvider)
Q_DECLARE_LOGGING_CATEGORY(lcByokKeychain)
Q_DECLARE_LOGGING_CATEGORY(lcCrashReport)
Q_DECLARE_LOGGING_CATEGORY(lcUsageTelemetry)
Q_DECLARE_LOGGING_CATEGORY(lcFileOps)
Q_DECLARE_LOGGING_CATEGORY(lcFileRefs)
Q_DECLARE_LOGGING_CATEGORY(lcApply)
Q_DECLARE_LOGGING_CATEGORY(lcKitctl)
Q_DECLARE_LOGGING_CATEGORY(lcChunkedWork)
/// The metadata helper and what reads its answers (metadata, thumbnails).
Q_DECLARE_LOGGING_CATEGORY(lcNativeMeta)

/// A user's file path as a log line may show it: "<private>" in release builds, the path itself in debug builds.
QString privateLogPath(const QString &path);
} // namespace zelvo
