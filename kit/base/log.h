#pragma once

#include <QLoggingCategory>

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
} // namespace zelvo
