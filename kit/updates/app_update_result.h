#pragma once

#include "kit/vocabulary/kit_text_context.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace zelvo {

/// How one check for updates ended.
struct AppUpdateResult
{
    enum class Kind {
        /// The feed names a newer release.
        Available,
        UpToDate,
        /// This build has no feed address.
        NotConfigured,
        Failed,
    };

    Kind kind = Kind::Failed;
    /// The feed's version and build (Available and UpToDate).
    QString version;
    QString build;
    /// The release page the user is sent to (Available and UpToDate).
    QString url;
    QString notes;
    /// Why the check failed, in words (Failed).
    QString reason;

    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString &name);

    friend bool operator==(const AppUpdateResult &, const AppUpdateResult &) = default;
};

/// The texts with which a check's result is shown.
class AppUpdateCopy final
{
public:
    AppUpdateCopy() = delete;
    using Context = KitTextContext;

    /// "已是最新版本", "发现新版本 %@", "无法检查更新：%@" (with "未配置更新源" for a build without a feed).
    static QString message(const AppUpdateResult &result, const Context &context = Context::current());
    static QString notConfigured(const Context &context = Context::current());

    /// Every source text of this table, for the catalog checks.
    static QList<const char *> sourceTexts();
};

} // namespace zelvo

Q_DECLARE_METATYPE(zelvo::AppUpdateResult)
