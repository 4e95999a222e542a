#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

/// Which dropped files are copied into the import folder and which are referenced where they lie. The import
/// subsystem extends it.
struct ExternalFileImportPolicy
{
    QStringList temporaryRoots;
    bool includeSystemContainers = true;
    QString homeDirectory;

    /// The policy of the running system.
    static ExternalFileImportPolicy system();

    friend bool operator==(const ExternalFileImportPolicy &, const ExternalFileImportPolicy &) = default;
};

} // namespace zelvo
