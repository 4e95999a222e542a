/*
 * Turns JSON bytes into a checked update feed and decides whether the release it names is newer
 * than the running one. Parsing stops at the first field that fails, with an error naming the
 * problem, so a parsed feed holds a version and a build that the comparison can read. Both are
 * checked by one splitter for dot-separated numbers, and the comparison uses the same splitter
 * again. A separate test decides which addresses the feed may be fetched from.
 */
#include "kit/updates/app_update_feed.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QList>
#include <QStringList>

namespace zelvo {
namespace {

// Gives nothing as soon as one part is empty or not a number: "1.10.2" gives 1, 10 and 2, while
// "1..2", "1.2." and "v1" are refused.
std::optional<QList<qulonglong>> updateVersionParts(const QString &version)
{
    if (version.isEmpty())
        return std::nullopt;
    QList<qulonglong> parts;
    for (const QString &part : version.split(u'.')) {
        if (part.isEmpty())
            return std::nullopt;
        for (const QChar c : part) {
            // Tested before the conversion, because toULongLong() would also accept a leading plus
            // sign or surrounding spaces.
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        bool ok = false;
        const qulonglong value = part.toULongLong(&ok);
        // With digits assured, this catches a part too large for 64 bits.
        if (!ok)
            return std::nullopt;
        parts.append(value);
    }
    return parts;
}

bool isUpdateBuildText(const QString &build)
{
    return updateVersionParts(build).has_value() && !build.contains(u'.');
}

} // namespace

std::optional<int> AppUpdateVersion::compare(const QString &a, const QString &b)
{
    const auto left = updateVersionParts(a);
    const auto right = updateVersionParts(b);
    if (!left || !right)
        return std::nullopt;
    // Numbers decide, not text: "1.10" is newer than "1.9" because 10 > 9. For "1.2" and "1.2.1"
    // the third pair is 0 and 1, which gives -1.
    for (qsizetype index = 0; index < std::max(left->size(), right->size()); ++index) {
        const qulonglong l = left->value(index, 0);
        const qulonglong r = right->value(index, 0);
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

bool AppUpdateVersion::isValid(const QString &version)
{
    return updateVersionParts(version).has_value();
}

AppUpdateFeed AppUpdateFeed::parse(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw AppUpdateError(QStringLiteral("the feed is not JSON (%1)").arg(parseError.errorString()));
    if (!document.isObject())
        throw AppUpdateError(QStringLiteral("the feed is not a JSON object"));
    const QJsonObject object = document.object();

    AppUpdateFeed feed;
    const QJsonValue version = object.value(QLatin1String("version"));
    if (!version.isString() || !AppUpdateVersion::isValid(version.toString()))
        throw AppUpdateError(QStringLiteral("the feed names no valid version"));
    feed.version = version.toString();

    const QJsonValue build = object.value(QLatin1String("build"));
    if (build.isUndefined() || build.isNull()) {
        feed.build = QStringLiteral("0");
    } else if (build.isString() && isUpdateBuildText(build.toString())) {
        // Kept as written, so "007" stays "007" but compares as 7.
        feed.build = build.toString();
    } else if (build.isDouble() && build.toDouble() >= 0 && build.toDouble() < 9.0e15
               && build.toDouble() == static_cast<double>(static_cast<qint64>(build.toDouble()))) {
        // The bound of 9.0e15 lies below 2^53, where a double still holds whole numbers exactly,
        // and is tested before the cast. The round trip refuses fractions: 12.5 becomes 12 and no
        // longer matches.
        feed.build = QString::number(static_cast<qint64>(build.toDouble()));
    } else {
        throw AppUpdateError(QStringLiteral("the feed's build is not a number"));
    }

    const QJsonValue url = object.value(QLatin1String("url"));
    // A value that is not a string converts to an empty one here; the type test below then refuses
    // it.
    feed.url = QUrl(url.toString(), QUrl::StrictMode);
    if (!url.isString() || !feed.url.isValid() || feed.url.scheme() != QLatin1String("https") || feed.url.host().isEmpty())
        throw AppUpdateError(QStringLiteral("the feed's release page is not an https address"));

    const QJsonValue notes = object.value(QLatin1String("notes"));
    if (notes.isString())
        feed.notes = notes.toString();
    else if (!notes.isUndefined() && !notes.isNull())
        throw AppUpdateError(QStringLiteral("the feed's notes are not text"));
    return feed;
}

bool AppUpdateFeed::isNewerThan(const QString &currentVersion, const QString &currentBuild) const
{
    const auto byVersion = AppUpdateVersion::compare(version, currentVersion);
    // A running version we cannot read is never told that it is current.
    if (!byVersion)
        return true;
    // A differing version settles it, so 1.2 with build 900 is not newer than 1.3 with build 5.
    if (*byVersion != 0)
        return *byVersion > 0;
    // An unreadable running build counts as 0, so a feed build of 1 or more is newer.
    const QString running = isUpdateBuildText(currentBuild) ? currentBuild : QStringLiteral("0");
    return AppUpdateVersion::compare(build, running).value_or(0) > 0;
}

bool isAllowedUpdateFeedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    // Text that is not an IP address gives a null address, so other host names are refused without
    // a lookup.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace zelvo
