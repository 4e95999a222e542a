#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace zelvo {

/// The form in which text is compared when case and diacritics must not count: letters case-folded, marks dropped,
/// composed and decomposed forms alike, Hangul syllables kept whole. Character widths are not folded (a full-width
/// letter stays apart from its half-width form) and blanks are kept. Folding both sides once lets a comparison be a
/// plain substring test.
namespace SearchTextFolding {

QString fold(QStringView text);
/// Appends the folded form of `text` to `out`.
void foldInto(QStringView text, QString &out);
QStringList fold(const QStringList &texts);

/// Whether `folded` holds `foldedValue`; an empty value is held by every text.
inline bool contains(QStringView folded, QStringView foldedValue)
{
    return foldedValue.isEmpty() || folded.contains(foldedValue, Qt::CaseSensitive);
}

} // namespace SearchTextFolding

} // namespace zelvo
