#include "kit/coordinator/session_coordinator_field_types.h"

#include "kit/base/preferences.h"
#include "kit/database/volume_identity.h"
#include "kit/fileref/bookmark_ref.h"

#include <QDir>
#include <QStandardPaths>

namespace zelvo {

std::optional<QString> defaultVolumeUUIDForPath(const QString &path)
{
    static const SystemVolumeIdentityResolver resolver;
    return resolver.uuid(path);
}

QString defaultExternalImportDirectory()
{
    static const QString key = QStringLiteral("externalImport.directoryBookmark");
    const Preferences &preferences = Preferences::standard();
    if (preferences.contains(key)) {
        // A stored folder that cannot be found any more is an error the import shows, not a silent fallback.
        return BookmarkRef::fromData(preferences.value(key).toByteArray()).resolve().path;
    }
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::home().filePath(QStringLiteral("Documents"));
    return QDir(documents).filePath(QStringLiteral("Zelvo Imports"));
}

} // namespace zelvo
