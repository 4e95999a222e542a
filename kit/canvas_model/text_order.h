#pragma once

#include <QString>
#include <QStringView>

namespace zelvo {

// The orders in which layout code sorts text, so that the same records always give the same layout.

/// Unicode code-point order (the order of the UTF-8 bytes), not UTF-16 unit order: negative, 0 or positive.
int compareCodePoints(QStringView a, QStringView b);
inline bool codePointLess(QStringView a, QStringView b)
{
    return compareCodePoints(a, b) < 0;
}

/// The order a file browser shows names in: letter case ignored, runs of digits compared by value ("file2" before
/// "file10"), in the current locale. Names that collate the same are ordered by their NFC code points, so only
/// identical names compare equal.
int compareNamesLikeFileBrowser(const QString &a, const QString &b);

} // namespace zelvo
