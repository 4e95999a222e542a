/*
 * Asks Qt for the user's data location and lets DatabaseManager turn it into the data folder's
 * path.
 */
#include "kit/database/zelvo_data_directory.h"

#include "kit/database/database_opening.h"

#include <QStandardPaths>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace zelvo::ZelvoDataDirectory {

QString resolve()
{
    const QString appSupport = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Qt returns an empty string when it can determine no location; that becomes an ENOENT error
    // here.
    if (appSupport.isEmpty()) {
        throw std::filesystem::filesystem_error("cannot find the application data location",
                                                std::error_code(ENOENT, std::generic_category()));
    }
    return DatabaseManager::resolveDataDirectory(appSupport);
}

} // namespace zelvo::ZelvoDataDirectory
