#pragma once

#include <QIcon>
#include <QString>

class QUrl;

namespace zelvo {

/// The small icons beside file names in the dock's file lists: one icon per file type, looked up once and kept for
/// the life of the process. GUI thread only.
class AppDockFileIconProvider final
{
public:
    AppDockFileIconProvider() = delete;

    /// The MIME type the file's extension names, case aside; "application/octet-stream" when none does.
    static QString mimeTypeName(const QUrl &fileUrl);
    /// The icon theme's name for the type's own icon ("application-pdf"), the first one `icon` asks the theme for.
    static QString themeIconName(const QString &mimeTypeName);
    /// The icon of that type from the desktop's icon theme (its generic icon when the theme lacks its own), one
    /// shared icon for every file of the type.
    static QIcon icon(const QUrl &fileUrl);

    /// The theme's name for the icon of an application that names none the theme has.
    static inline const QString genericApplicationIconName = QStringLiteral("application-x-executable");
    /// The icon an application's desktop entry names: an image file by its absolute path, or a name in the icon
    /// theme. When the entry names no icon, or a name the theme lacks, the theme's generic application icon: an
    /// installed application never shows as missing. Null only when the theme has no generic icon either. Looked up
    /// once per name and icon theme, and kept for the life of the process.
    static QIcon applicationIcon(const QString &iconName);
};

} // namespace zelvo
