/*
 * Drops control characters one code point at a time, then shortens a name whose UTF-8 form is too
 * long, cluster by cluster.
 */
#include "kit/base/file_name_component.h"

#include <QTextBoundaryFinder>

namespace zelvo {

QString fileNameComponentWithoutControls(const QString &name)
{
    QString cleaned;
    cleaned.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        // A surrogate without its partner takes the second branch and is kept as a single unit.
        const char32_t scalar = name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()
            ? QChar::surrogateToUcs4(name.at(i), name.at(i + 1))
            : name.at(i).unicode();
        const qsizetype width = scalar > 0xFFFF ? 2 : 1;
        if (QChar::category(scalar) != QChar::Other_Control)
            cleaned.append(name.mid(i, width));
        i += width;
    }
    if (cleaned.toUtf8().size() <= maximumFileNameBytes)
        return cleaned;
    // Cut at the last grapheme boundary that still fits, so no character loses its marks or half of a pair.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, cleaned);
    qsizetype fitting = 0;
    qsizetype bytes = 0;
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // Positions count UTF-16 units but the limit counts UTF-8 bytes: after 254 bytes, a
        // two-byte letter would make 256, so it is left out whole. A first cluster over the limit
        // leaves an empty name.
        const qsizetype clusterBytes = cleaned.mid(start, end - start).toUtf8().size();
        if (bytes + clusterBytes > maximumFileNameBytes)
            break;
        bytes += clusterBytes;
        fitting = end;
        start = end;
    }
    return cleaned.left(fitting);
}

} // namespace zelvo
