#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

/// The two-letter language segment of the help-centre and privacy links.
class AppFeedLanguage final
{
public:
    AppFeedLanguage() = delete;

    /// "zh" when the first localization (or "zh-Hans" for an empty list) begins with "zh", else "en".
    static QString key(const QStringList &preferredLocalizations);
};

} // namespace zelvo
