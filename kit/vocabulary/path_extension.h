#pragma once

#include <QString>

namespace zelvo {

// The one place where a file name is split into its base name and its extension. The split is at the last "." of
// the last path component: "archive.tar.gz" has the extension "gz" and the base name "archive.tar"; a dot-name
// (".env") or a name ending in a dot ("a.") has no extension and is its own base name, as is "Makefile".

/// The text after the last "." of the last path component, not lower-cased; empty when there is none. Trailing
/// slashes are ignored, and a name that is only a dot-name (".profile") or ends in a dot has no extension.
QString pathExtension(const QString &path);

/// The last path component without "." and its extension; the whole component when it has no extension.
/// Trailing slashes are ignored.
QString pathBaseName(const QString &path);

} // namespace zelvo
