/*
 * Resolves symbolic links in paths whose last components may not exist yet, by asking `realPath`
 * about ever shorter prefixes and putting the unresolved rest back behind the first answer.
 */
#include "kit/plan/resolved_destination.h"

#include <QFile>

#include <cstdlib>
#include <memory>

namespace zelvo::ResolvedDestination {

std::optional<QString> liveRealPath(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    // realpath reads up to the first null byte, so a path holding one would be resolved as a
    // shorter, different path.
    if (encoded.isEmpty() || encoded.contains('\0'))
        return std::nullopt;
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(encoded.constData(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

QString resolve(const QString &path, const RealPath &realPath)
{
    if (!realPath || !path.startsWith(u'/'))
        return path;
    // Walk up until an ancestor exists; what lies below it is kept as written.
    qsizetype cut = path.size();
    for (;;) {
        const QString ancestor = cut == 0 ? QStringLiteral("/") : path.left(cut);
        if (const std::optional<QString> real = realPath(ancestor)) {
            const QString rest = path.mid(cut);
            if (rest.isEmpty())
                return *real;
            // When the ancestor resolves to "/", the slash that starts `rest` is dropped to avoid
            // "//".
            return real->endsWith(u'/') ? *real + rest.mid(1) : *real + rest;
        }
        // The root was the last candidate; searching on from -1 would start again at the end of
        // the path and never finish.
        if (cut == 0)
            return path;
        // "/a/b/c" is tried at cuts 6, 4, 2 and 0; if "/a" leads to "/r", the result is "/r/b/c".
        cut = path.lastIndexOf(u'/', cut - 1);
        if (cut < 0)
            return path;
    }
}

QString resolveParent(const QString &path, const RealPath &realPath)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return path;
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    const QString resolved = resolve(parent, realPath);
    return resolved.endsWith(u'/') ? resolved + path.mid(slash + 1) : resolved + path.mid(slash);
}

} // namespace zelvo::ResolvedDestination
