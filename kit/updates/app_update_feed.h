#pragma once

#include "kit/base/error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelvo {

/// A feed or a check that could not be used; the message says why in words.
class AppUpdateError final : public Error
{
public:
    explicit AppUpdateError(const QString &message) : Error(message), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

/// A version as the update feed and the application write it: dot-separated non-negative integers ("1.10.2").
struct AppUpdateVersion
{
    /// Compares part by part as numbers, a missing part counting as 0 ("1.2" equals "1.2.0"); negative when `a` is
    /// older. Nothing when either is not a version.
    static std::optional<int> compare(const QString &a, const QString &b);
    static bool isValid(const QString &version);
};

/// The update feed: a JSON object {"version","build","url","notes"}. "version" and "url" are required, "build" (a
/// string of digits or a non-negative integer) and "notes" optional.
struct AppUpdateFeed
{
    QString version;
    /// Digits; "0" when the feed names none.
    QString build;
    /// The release page: https only, since the user is sent there.
    QUrl url;
    QString notes;

    /// Throws `AppUpdateError` for anything else.
    static AppUpdateFeed parse(const QByteArray &bytes);

    /// Whether this release is newer than the running one: versions first, then builds.
    bool isNewerThan(const QString &currentVersion, const QString &currentBuild) const;
};

/// Whether the application may fetch its feed from `url`: https, or plain http to this machine only (the tests'
/// fake feeds).
bool isAllowedUpdateFeedUrl(const QUrl &url);

} // namespace zelvo
