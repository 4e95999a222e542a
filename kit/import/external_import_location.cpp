/*
 * Decides which folder receives imported copies and keeps the user's choice in the preferences as
 * bookmark data instead of a plain path. Reading resolves the stored data anew on each call.
 * Choosing first asks the policy, then makes the bookmark, and stores it last.
 */
#include "kit/import/external_import_location.h"

#include "kit/apply/external_import_failure.h"
#include "kit/base/preferences.h"
#include "kit/fileref/bookmark_ref.h"
#include "kit/import/external_file_import_policy.h"

#include <QDir>
#include <QStandardPaths>

namespace zelvo {

QString ExternalImportLocation::defaultDirectory()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Without this, an empty answer would put the folder at the root, as "/Zelvo Imports".
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::cleanPath(documents) + QStringLiteral("/Zelvo Imports");
}

QString ExternalImportLocation::directory(const Preferences &defaults)
{
    const QString key = QLatin1String(bookmarkKey);
    // Only a missing key leads to the default; a stored bookmark is resolved below, and its errors
    // reach the caller.
    if (!defaults.contains(key))
        return defaultDirectory();
    const QByteArray data = defaults.value(key).toByteArray();
    return BookmarkRef::fromData(data).resolve().path;
}

void ExternalImportLocation::select(const QString &folder, Preferences &defaults)
{
    select(folder, defaults, ExternalFileImportPolicy::system());
}

void ExternalImportLocation::select(const QString &folder, Preferences &defaults, const ExternalFileImportPolicy &policy)
{
    if (policy.requiresCopy(folder))
        throw ExternalImportFailure(ExternalImportFailure::Case::TemporaryDestination, folder);
    const BookmarkRef bookmark = BookmarkRef::create(QDir::cleanPath(folder));
    // Written to disk by the store's own writer soon after: the settings window never waits for it.
    defaults.setValue(QLatin1String(bookmarkKey), bookmark.data());
}

} // namespace zelvo
