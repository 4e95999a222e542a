#pragma once

#include <QIcon>
#include <QString>

namespace zelvo {

/// The icons of the review's rows, from two bounded caches that live for the whole process (GUI thread only): one
/// icon per lower-cased extension (256 kept), from the desktop's icon theme for the extension's MIME type, else a
/// bundled generic; and one per path (64 kept) for application launchers (".desktop" files), which show their own.
/// No file's content is read.
class ReviewRowIcon final
{
public:
    ReviewRowIcon() = delete;

    static constexpr int typeCacheLimit = 256;
    static constexpr int identityCacheLimit = 64;

    /// Which cache serves a path, and under which key.
    struct Key
    {
        enum class Cache { Type, Identity } cache = Cache::Type;
        /// The lower-cased extension (empty when there is none), or the full path of a launcher.
        QString key;
        friend bool operator==(const Key &, const Key &) = default;
    };
    static Key keyFor(const QString &path);
    /// The lower-cased text after the last dot of the last component; empty when there is none.
    static QString extensionOf(const QString &path);
    /// The theme icon names tried for an extension, the MIME type's own first, then its generic one.
    static QStringList themeNamesFor(const QString &extension);

    /// Never empty: some icon always comes back.
    static QIcon image(const QString &path);
    /// How many icons each cache holds now (for tests).
    static int typeCacheCount();
    static int identityCacheCount();
};

} // namespace zelvo
