#pragma once

#include <QString>

namespace zelvo {

class Preferences;
struct ExternalFileImportPolicy;

/// The import folder: where copies of files from temporary places are kept. The user's choice is stored as our
/// bookmark record under `bookmarkKey`; without one it is "Zelvo Imports" in the Documents folder. The folder is
/// not created here; the first import folder made inside it creates it.
namespace ExternalImportLocation {

inline constexpr const char *bookmarkKey = "externalImport.directoryBookmark";

/// "Zelvo Imports" inside the user's Documents folder.
QString defaultDirectory();

/// The import folder. A stored choice that can no longer be resolved (the folder vanished, its volume is gone) is
/// the error, `BookmarkError`; there is no falling back to the default then.
QString directory(const Preferences &defaults);

/// Remembers `folder` as the import folder. A folder in a temporary place is refused with `ExternalImportFailure`
/// (`TemporaryDestination`) and nothing is stored; a folder that cannot be described throws `BookmarkError`. In
/// both cases the previous choice stays.
void select(const QString &folder, Preferences &defaults);
/// The same, judged by `policy` in place of the system's.
void select(const QString &folder, Preferences &defaults, const ExternalFileImportPolicy &policy);

} // namespace ExternalImportLocation

} // namespace zelvo
