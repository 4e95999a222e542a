/*
 * Builds the web and mail links from two fixed strings, the site base and the feedback address.
 * Page links join the base, the key that `AppFeedLanguage` picks from the caller's localizations,
 * and a path. The mail builders only gather fields and leave the encoding to `mailURL`.
 */
#include "app/shell/app_external_links.h"

#include "app/shell/app_menu_localization.h"
#include "kit/vocabulary/app_feed_language.h"

namespace zelvo {

QString AppExternalLinks::websiteBase()
{
    return QStringLiteral("https://zelvo.ai/");
}

QString AppExternalLinks::feedbackAddress()
{
    return QStringLiteral("feedback@zelvo.ai");
}

QUrl AppExternalLinks::helpCenterURL(const QStringList &preferredLocalizations)
{
    // The base ends in a slash and the path begins with one, so the key is joined bare.
    return QUrl(websiteBase() + AppFeedLanguage::key(preferredLocalizations) + QStringLiteral("/rozidedor/help/"));
}

QUrl AppExternalLinks::privacyURL(const QStringList &preferredLocalizations)
{
    return QUrl(websiteBase() + AppFeedLanguage::key(preferredLocalizations) + QStringLiteral("/privacy"));
}

QUrl AppExternalLinks::feedbackMailURL(const QString &version)
{
    return mailURL({{QStringLiteral("subject"), AppMenuLocalization::feedbackMailSubject(version)}});
}

QUrl AppExternalLinks::featureRequestMailURL(const std::optional<QString> &utterance, const QString &version)
{
    QList<std::pair<QString, QString>> fields{
        {QStringLiteral("subject"), AppMenuLocalization::featureRequestMailSubject(version)}};
    if (utterance && !utterance->isEmpty())
        fields.append({QStringLiteral("body"), AppMenuLocalization::featureRequestMailBody(*utterance)});
    return mailURL(fields);
}

QUrl AppExternalLinks::mailURL(const QList<std::pair<QString, QString>> &fields)
{
    // Built from encoded bytes: QUrlQuery would leave some delimiters of a value (such as "+") as they are.
    QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(feedbackAddress(), "@");
    // "?" opens the first field and "&" each later one: "?subject=…&body=…". An empty list leaves
    // the bare address.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        encoded += i == 0 ? '?' : '&';
        encoded += QUrl::toPercentEncoding(fields[i].first) + '=' + QUrl::toPercentEncoding(fields[i].second);
    }
    // Strict parsing rejects malformed text instead of repairing it; the fallback then loses the
    // fields but keeps the recipient.
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (url.isValid())
        return url;
    return QUrl(QStringLiteral("mailto:") + feedbackAddress());
}

} // namespace zelvo
