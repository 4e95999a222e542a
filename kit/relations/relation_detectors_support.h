#pragma once

// Rules that every relation detector shares; internal to the detectors.

#include "kit/relations/detected_relation.h"
#include "kit/relations/relation_scan_item.h"

#include <QChar>
#include <QString>

#include <vector>

namespace zelvo::relation_detectors {

/// False for hidden names (beginning with ".") and for files inside package folders.
bool isCandidate(const RelationScanItem &item);

/// The group-key separator: U+0000.
inline constexpr QChar kKeySeparator = QChar(u'\0');

/// "" for a name without extension, otherwise "." and the lower-cased extension.
QString extensionPart(const QString &fileName);

/// Sorts relations by natural key, ascending in code-point order.
void sortByNaturalKey(std::vector<DetectedRelation> &relations);

/// A fraction as a whole percentage, halves away from zero.
qint64 roundedPercent(double fraction);

} // namespace zelvo::relation_detectors
