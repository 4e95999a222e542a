#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zelvo {

/// The addresses through which the application sends the user outside itself: the help centre and privacy pages,
/// and prepared mails to the maker.
class AppExternalLinks final
{
public:
    AppExternalLinks() = delete;

    /// The web site's secure origin followed by "/".
    static QString websiteBase();
    /// The address every mail link goes to.
    static QString feedbackAddress();

    /// Base, language key ("zh" or "en"), "/rozidedor/help/".
    static QUrl helpCenterURL(const QStringList &preferredLocalizations);
    /// Base, language key, "/privacy".
    static QUrl privacyURL(const QStringList &preferredLocalizations);
    /// A mail whose only field is the feedback subject for the version.
    static QUrl feedbackMailURL(const QString &version);
    /// A mail with the feature-request subject and, for a present and non-empty utterance, its body.
    static QUrl featureRequestMailURL(const std::optional<QString> &utterance, const QString &version);

    /// A mail link to the feedback address with the given fields in order. Every value is percent-encoded whole,
    /// so text such as "&cc=" inside a value stays part of that value and adds no field or recipient.
    static QUrl mailURL(const QList<std::pair<QString, QString>> &fields);
};

} // namespace zelvo
