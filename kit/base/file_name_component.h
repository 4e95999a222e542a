#pragma once

#include <QString>

namespace zelvo {

/// The longest name one path component may have on the file systems we write to, in bytes of UTF-8.
inline constexpr int maximumFileNameBytes = 255;

/// Makes a name that came from a user or a model usable as one file or folder name: control characters (line
/// breaks, tabs, escapes and the other C0/C1 codes) are removed, and the result is cut to at most 255 bytes of
/// UTF-8 without splitting a character (a surrogate pair or a base letter and its combining marks stay whole).
/// Separators and dots are left to the caller's own rules.
QString fileNameComponentWithoutControls(const QString &name);

} // namespace zelvo
