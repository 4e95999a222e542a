#pragma once

#include <QString>

namespace zelvo {

/// Whether opening a file from the canvas would let the desktop run it: desktop entries, AppImages, scripts and
/// executables are revealed in the file manager instead of opened. Reads only the file's name and permissions.
namespace FileOpenPolicy {

bool revealsInsteadOfOpening(const QString &path);

} // namespace FileOpenPolicy

} // namespace zelvo
