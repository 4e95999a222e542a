#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

/// Which files from other applications are copied into the import folder before they are referenced and which are
/// referenced where they lie: whatever lies where the system or the sending application may clean up at any time
/// (temporary folders, caches, an application's private temporary folder) is copied.
struct ExternalFileImportPolicy
{
    /// Folders whose whole contents count as temporary.
    QStringList temporaryRoots;
    /// Whether the per-user temporary and cache folders and those inside application containers (macOS containers,
    /// Flatpak's ~/.var/app) count as temporary too.
    bool includeSystemContainers = true;
    /// The home folder, links resolved when the policy was made; the container rules are relative to it.
    QString homeDirectory;

    ExternalFileImportPolicy() = default;
    /// Keeps the roots and the flag as given and the home folder with its links resolved.
    ExternalFileImportPolicy(QStringList roots, bool systemContainers, const QString &home);

    /// The policy of the running system; made anew on each call.
    static ExternalFileImportPolicy system();

    /// Whether a file at `path` must be copied before it is referenced. Also asked of destination folders, which are
    /// refused when it answers yes. Never fails: a path that cannot be resolved is judged as written.
    bool requiresCopy(const QString &path) const;

    /// Whether `path` is `root` or lies below it, both with links resolved.
    static bool contains(const QString &root, const QString &path);

    friend bool operator==(const ExternalFileImportPolicy &, const ExternalFileImportPolicy &) = default;
};

/// Opening dropped files with an application of a space's dock: more than this many at once asks first.
namespace ExternalFileOpenPolicy {
inline constexpr int confirmationThreshold = 5;
inline constexpr bool needsConfirmation(int fileCount) { return fileCount > confirmationThreshold; }
} // namespace ExternalFileOpenPolicy

} // namespace zelvo
