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
    QIcon icon;
    if (!iconName.isEmpty())
        icon = QDir::isAbsolutePath(iconName) ? QIcon(iconName) : QIcon::fromTheme(iconName);
    if (icon.isNull())
        icon = QIcon::fromTheme(genericApplicationIconName);
    return icon;
}

} // namespace zelvo
