/*
 * Builds the running system's policy from Qt's temporary and home directories; system containers
 * stay included by default.
 */
#include "kit/coordinator/external_file_import_policy.h"

#include <QDir>
#include <QStandardPaths>

namespace zelvo {

ExternalFileImportPolicy ExternalFileImportPolicy::system()
{
    ExternalFileImportPolicy policy;
    policy.temporaryRoots = {QDir::tempPath()};
    policy.homeDirectory = QDir::homePath();
    return policy;
}

} // namespace zelvo
