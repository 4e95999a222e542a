#include "app/dock/app_dock_file_icon_provider.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStyle>
#include <QThread>
#include <QUrl>

namespace zelvo {

namespace {

const QString kAppDockFileIconDataType = QStringLiteral("application/octet-stream");

/// Icons by MIME type name. It only grows: its size is the number of file types the dock has shown.
QHash<QString, QIcon> &appDockFileIconsByType()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

/// Application icons by theme and icon name. It only grows: its size is the number of applications the dock and
/// the settings have shown, per theme.
QHash<QString, QIcon> &appDockApplicationIcons()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

QIcon appDockFileIconFallback()
{
    if (const auto *application = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return application->style()->standardIcon(QStyle::SP_FileIcon);
    return {};
}

} // namespace

QString AppDockFileIconProvider::mimeTypeName(const QUrl &fileUrl)
{
    const QString extension = QFileInfo(fileUrl.path()).suffix().toLower();
    if (extension.isEmpty())
        return kAppDockFileIconDataType;
    // The name alone: the dock lists many files and reads none of them for an icon.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension,
                                                           QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.name().startsWith(QStringLiteral("inode/")))
        return kAppDockFileIconDataType;
    return type.name();
}

QString AppDockFileIconProvider::themeIconName(const QString &mimeTypeName)
{
    return QMimeDatabase().mimeTypeForName(mimeTypeName).iconName();
}

QIcon AppDockFileIconProvider::icon(const QUrl &fileUrl)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    const QString typeName = mimeTypeName(fileUrl);
    QHash<QString, QIcon> &icons = appDockFileIconsByType();
    if (const auto found = icons.constFind(typeName); found != icons.constEnd())
        return *found;
    const QMimeType type = QMimeDatabase().mimeTypeForName(typeName);
    const QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(),
                                                                          appDockFileIconFallback()));
    icons.insert(typeName, icon);
    return icon;
}

QIcon AppDockFileIconProvider::applicationIcon(const QString &iconName)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    // A dock slot paints its picture anew at every width of the wave: the icon is looked up (an image file read, or
    // the theme searched) once per name and theme, not on every paint.
    QHash<QString, QIcon> &icons = appDockApplicationIcons();
    // Another theme, or the same one found elsewhere, may name other icons.
    const QString key = QIcon::themeName() + QLatin1Char('\n') + QIcon::themeSearchPaths().join(QLatin1Char('\n'))
        + QLatin1Char('\n') + iconName;
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    QIcon icon;
    if (!iconName.isEmpty())
        icon = QDir::isAbsolutePath(iconName) ? QIcon(iconName) : QIcon::fromTheme(iconName);
    if (icon.isNull())
        icon = QIcon::fromTheme(genericApplicationIconName);
    icons.insert(key, icon);
    return icon;
}

} // namespace zelvo
