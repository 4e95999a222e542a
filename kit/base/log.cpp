/*
 * Defines the logging categories, whose strings are the names that filter rules match at run time,
 * and settles at compile time how a user's path reaches a log line: where QT_NO_DEBUG is set the
 * whole path is dropped, file name included.
 */
#include "kit/base/log.h"

namespace zelvo {
Q_LOGGING_CATEGORY(lcLaunch, "ai.zelvo.app.launch")
Q_LOGGING_CATEGORY(lcDatabase, "ai.zelvo.app.database")
Q_LOGGING_CATEGORY(lcModelProvider, "ai.zelvo.app.model-provider")
Q_LOGGING_CATEGORY(lcByokKeychain, "ai.zelvo.app.byok-keychain")
Q_LOGGING_CATEGORY(lcCrashReport, "ai.zelvo.app.crash-report")
Q_LOGGING_CATEGORY(lcUsageTelemetry, "ai.zelvo.app.usage-telemetry")
Q_LOGGING_CATEGORY(lcFileOps, "ai.zelvo.app.file-ops")
Q_LOGGING_CATEGORY(lcFileRefs, "ai.zelvo.app.file-refs")
Q_LOGGING_CATEGORY(lcApply, "ai.zelvo.app.apply")
Q_LOGGING_CATEGORY(lcKitctl, "ai.zelvo.app.kitctl")
Q_LOGGING_CATEGORY(lcChunkedWork, "ai.zelvo.app.chunked-work")
Q_LOGGING_CATEGORY(lcNativeMeta, "ai.zelvo.app.native-meta")

QString privateLogPath(const QString &path)
{
#ifdef QT_NO_DEBUG
    Q_UNUSED(path);
    return QStringLiteral("<private>");
#else
    return path;
#endif
}
} // namespace zelvo
