#pragma once

#include <QString>

namespace zelvo {

/// Whether opening the file at `path` with its default application runs code: a regular file with an execute bit, or
/// a file whose name marks a desktop entry, a script, an AppImage, an executable or an installer. Such an open never
/// goes ahead on a model's word without asking. Reads the file's status only, never its content.
bool fileOpenRunsCode(const QString &path);

} // namespace zelvo
