/*
 * Reduces the preferred localizations to a link segment by the first entry alone: "fr" before
 * "zh-Hans" gives "en".
 */
#include "kit/vocabulary/app_feed_language.h"

namespace zelvo {

QString AppFeedLanguage::key(const QStringList &preferredLocalizations)
{
    const QString first = preferredLocalizations.isEmpty() ? QStringLiteral("zh-Hans")
                                                           : preferredLocalizations.constFirst();
    return first.startsWith(u"zh") ? QStringLiteral("zh") : QStringLiteral("en");
}

} // namespace zelvo
