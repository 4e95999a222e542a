#pragma once

#include <QString>

namespace zelvo {

/// The text after the last "." of the last path component, not lower-cased; empty when there is none. Trailing
/// slashes are ignored, and a name that is only a dot-name (".profile") or ends in a dot has no extension.
QString pathExtension(const QString &path);

} // namespace zelvo
