#include "kit/relations/relation_detectors_support.h"

#include "kit/relations/relation_text.h"
#include "kit/relations/version_marker_normalizer.h"
#include "kit/vocabulary/path_extension.h"

#include <algorithm>
#include <cmath>

namespace zelvo::relation_detectors {

bool isCandidate(const RelationScanItem &item)
{
    if (item.fileName.startsWith(u'.'))
        return false;
    // The items of a folder come one after another: the last folder's answer spares the shared memory (its lock
    // and a hash of the whole folder) for most of them.
    thread_local QString lastDirectory;
    thread_local bool lastInsideBundle = false;
    if (lastDirectory.isNull() || item.directory != lastDirectory) {
        lastInsideBundle = VersionMarkerNormalizer::isInsideBundle(item.directory);
        lastDirectory = item.directory;
    }
    return !lastInsideBundle;
}

QString extensionPart(const QString &fileName)
{
    const QString extension = pathExtension(fileName);
    return extension.isEmpty() ? QString() : QLatin1Char('.') + extension.toLower();
}

void sortByNaturalKey(std::vector<DetectedRelation> &relations)
{
    std::stable_sort(relations.begin(), relations.end(), [](const DetectedRelation &a, const DetectedRelation &b) {
        return composedLess(a.naturalKey, b.naturalKey);
    });
}

qint64 roundedPercent(double fraction)
{
    // std::round rounds halves away from zero.
    return qint64(std::round(fraction * 100.0));
}

} // namespace zelvo::relation_detectors
