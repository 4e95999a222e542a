#pragma once

#include <QString>

namespace zelvo::ZelvoDataDirectory {

/// Name of the data folder inside the user's application data folder.
inline constexpr const char *kFolderName = "ai.zelvo.app";
/// Name the data folder had in earlier builds; moved to `kFolderName` once.
inline constexpr const char *kLegacyFolderName = "dev.marrowick.quillmate";

/// The application's data folder, created on demand. Throws `std::filesystem::filesystem_error`.
QString resolve();

} // namespace zelvo::ZelvoDataDirectory
