/*
 * Picks a row's icon from its path alone. `image` has `keyFor` choose a cache and a key, asks that
 * cache, and on a miss goes through the theme names for the extension in order, ending at the
 * drawn fallback. The result is stored before it is returned, fallbacks included, so later rows
 * with the same key skip the theme lookup.
 */
#include "app/organize/review_row_icon.h"

#include "kit/vocabulary/symbol_icons.h"

#include <QCache>
#include <QMimeDatabase>
#include <QPixmap>
#include <QThread>
#include <QCoreApplication>

namespace zelvo {
namespace {

QCache<QString, QIcon> &reviewTypeIcons()
{
    // Entries go in at QCache's default cost of 1, so the limit counts icons; past it the least
    // recently used ones are dropped.
    static QCache<QString, QIcon> cache(ReviewRowIcon::typeCacheLimit);
    return cache;
}

QCache<QString, QIcon> &reviewIdentityIcons()
{
    static QCache<QString, QIcon> cache(ReviewRowIcon::identityCacheLimit);
    return cache;
}

QIcon reviewGenericIcon()
{
    static const QIcon generic = [] {
        QIcon icon;
        // One pixmap per device pixel ratio lets QIcon choose the fitting one on ordinary and
        // high-density screens.
        for (const qreal ratio : {1.0, 2.0})
            icon.addPixmap(QPixmap::fromImage(SymbolIcons::render(QStringLiteral("doc"), 16, QColor(0x8E, 0x8E, 0x93),
                                                                  ratio)));
        return icon;
    }();
    return generic;
}

QIcon reviewIconForExtension(const QString &extension)
{
    for (const QString &name : ReviewRowIcon::themeNamesFor(extension)) {
        // Checked first because `fromTheme` gives a null icon for an unknown name, which would end
        // the search too early.
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return reviewGenericIcon();
}

} // namespace

QString ReviewRowIcon::extensionOf(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "a/notes.tar.GZ" gives "gz", ".profile" gives "profile", and "notes." gives an empty string,
    // like a name with no dot.
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

ReviewRowIcon::Key ReviewRowIcon::keyFor(const QString &path)
{
    const QString extension = extensionOf(path);
    if (extension == QLatin1String("desktop"))
        return {Key::Cache::Identity, path};
    return {Key::Cache::Type, extension};
}

QStringList ReviewRowIcon::themeNamesFor(const QString &extension)
{
    static const QMimeDatabase database;
    const QMimeType type = extension.isEmpty()
                               ? database.mimeTypeForName(QStringLiteral("application/octet-stream"))
                               : database.mimeTypeForFile(QStringLiteral("file.") + extension,
                                                          QMimeDatabase::MatchExtension);
    QStringList names;
    if (type.isValid()) {
        names.append(type.iconName());
        if (!type.genericIconName().isEmpty() && type.genericIconName() != type.iconName())
            names.append(type.genericIconName());
    }
    return names;
}

QIcon ReviewRowIcon::image(const QString &path)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const Key key = keyFor(path);
    if (key.cache == Key::Cache::Identity) {
        QCache<QString, QIcon> &cache = reviewIdentityIcons();
        if (const QIcon *found = cache.object(key.key))
            return *found;
        // A launcher's icon is named after its entry by convention; the theme finds it without our reading the file.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).chopped(int(sizeof(".desktop") - 1));
        // "/x/org.foo.desktop" asks the theme for "org.foo"; if that is unknown, the icon for the
        // "desktop" extension stands in.
        QIcon icon = QIcon::hasThemeIcon(name) ? QIcon::fromTheme(name) : reviewIconForExtension(QStringLiteral("desktop"));
        // The cache owns this heap copy and may delete it at a later insert, so callers get an
        // icon by value and not the pointer.
        cache.insert(key.key, new QIcon(icon));
        return icon;
    }
    QCache<QString, QIcon> &cache = reviewTypeIcons();
    if (const QIcon *found = cache.object(key.key))
        return *found;
    QIcon icon = reviewIconForExtension(key.key);
    cache.insert(key.key, new QIcon(icon));
    return icon;
}

int ReviewRowIcon::typeCacheCount()
{
    return int(reviewTypeIcons().count());
}

int ReviewRowIcon::identityCacheCount()
{
    return int(reviewIdentityIcons().count());
}

} // namespace zelvo
