#pragma once

#include <QString>
#include <QStringView>

namespace zelvo {

// Text rules that the relation detectors and the version-marker normalizer share.

/// The number of user-perceived characters (grapheme clusters).
qsizetype characterCount(QStringView text);

/// True when the text is not empty and every character is a number in Unicode's sense (any numeric type, so
/// "１２" and "一二" count as well as "12").
bool isAllNumeric(QStringView text);

/// `text` without the characters of `set` at either end.
QString trimmedOf(QStringView text, QStringView set);

/// The order in which detectors sort names and keys: the code points of the canonically composed (NFC) text.
bool composedLess(const QString &a, const QString &b);

} // namespace zelvo
