#pragma once

#include <QMap>
#include <QString>

namespace zelvo {

/// Sample texts of the core library for the localization check: each produced by the same lookup and formatting
/// as the live interface (command bar, agent, AI status, understanding errors) from fixed sample data. Keys are
/// "kit.<area>.<topic>", with ".one" or ".other" for a text sampled with the count 1 and with a larger count.
class KitLocalizationProbe final
{
public:
    KitLocalizationProbe() = delete;

    /// Always the same 21 keys; a read tool the registry lacks gives empty texts. No side effects.
    static QMap<QString, QString> snapshot();
};

} // namespace zelvo
