/*
 * Names the outcomes of an update check and words them for the user. One table serves both
 * directions between outcome and name. The messages are source texts looked up through the context
 * the caller hands in, so a result carries data and gets its wording when it is shown.
 */
#include "kit/updates/app_update_result.h"

#include <QtGlobal>

namespace zelvo {
namespace {

constexpr const char *updateUpToDateText = QT_TRANSLATE_NOOP("Kit", "已是最新版本");
constexpr const char *updateAvailableText = QT_TRANSLATE_NOOP("Kit", "发现新版本 %@");
constexpr const char *updateFailedText = QT_TRANSLATE_NOOP("Kit", "无法检查更新：%@");
constexpr const char *updateNotConfiguredText = QT_TRANSLATE_NOOP("Kit", "未配置更新源");

// Both lookups below scan this table, so a new kind needs a row here or kindName() runs into
// Q_UNREACHABLE.
constexpr std::pair<AppUpdateResult::Kind, const char *> updateKindNames[] = {
    {AppUpdateResult::Kind::Available, "available"},
    {AppUpdateResult::Kind::UpToDate, "upToDate"},
    {AppUpdateResult::Kind::NotConfigured, "notConfigured"},
    {AppUpdateResult::Kind::Failed, "failed"},
};

} // namespace

QString AppUpdateResult::kindName(Kind kind)
{
    for (const auto &[candidate, name] : updateKindNames) {
        if (candidate == kind)
            return QString::fromLatin1(name);
    }
    Q_UNREACHABLE();
    return {};
}

// The match is exact and case-sensitive: "upToDate" is found, "uptodate" gives nothing.
std::optional<AppUpdateResult::Kind> AppUpdateResult::kindFromName(const QString &name)
{
    for (const auto &[kind, candidate] : updateKindNames) {
        if (name == QLatin1String(candidate))
            return kind;
    }
    return std::nullopt;
}

QString AppUpdateCopy::message(const AppUpdateResult &result, const Context &context)
{
    switch (result.kind) {
    case AppUpdateResult::Kind::Available:
        return context.format(updateAvailableText, {result.version});
    case AppUpdateResult::Kind::UpToDate:
        return context.text(updateUpToDateText);
    case AppUpdateResult::Kind::NotConfigured:
        // The missing address is worded as a failure: its text fills the placeholder, and the
        // result's own reason is not read.
        return context.format(updateFailedText, {notConfigured(context)});
    case AppUpdateResult::Kind::Failed:
        break;
    }
    return context.format(updateFailedText, {result.reason});
}

QString AppUpdateCopy::notConfigured(const Context &context)
{
    return context.text(updateNotConfiguredText);
}

QList<const char *> AppUpdateCopy::sourceTexts()
{
    return {updateUpToDateText, updateAvailableText, updateFailedText, updateNotConfiguredText};
}

} // namespace zelvo
