/*
 * Judges by a path's extension whether a file can play in place. The extension is turned into a
 * MIME type, that type and its ancestors are checked against a prefix, and the public queries
 * combine the two steps.
 */
#include "kit/canvas_view/playable_media.h"

#include <QMimeDatabase>

namespace zelvo {

namespace {

/// The MIME type the extension of the path's last component names, or nothing for a name without one.
QMimeType playableMimeTypeOf(const QString &path)
{
    const QString name = path.section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // An invalid type comes back for "song" and "song.", while ".mp3" passes, with its dot at
    // index 0.
    if (dot < 0 || dot == name.size() - 1)
        return {};
    static const QMimeDatabase database;
    // The made-up base name keeps the rest of the real name out of the match: "a.tar.gz" is looked
    // up as "f.gz".
    const QList<QMimeType> types = database.mimeTypesForFileName(QStringLiteral("f.") + name.mid(dot + 1));
    return types.isEmpty() ? QMimeType() : types.constFirst();
}

bool playableTypeIs(const QMimeType &type, QLatin1StringView prefix)
{
    if (!type.isValid())
        return false;
    if (type.name().startsWith(prefix))
        return true;
    // A type named outside the prefix still counts if it inherits from one inside it.
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.cbegin(), ancestors.cend(),
                       [prefix](const QString &ancestor) { return ancestor.startsWith(prefix); });
}

} // namespace

bool PlayableMedia::isPlayable(const QString &path)
{
    const QMimeType type = playableMimeTypeOf(path);
    return playableTypeIs(type, QLatin1StringView("audio/")) || playableTypeIs(type, QLatin1StringView("video/"));
}

bool PlayableMedia::isPlayable(const QUrl &url)
{
    return isPlayable(url.path());
}

bool PlayableMedia::mayHaveVisualTrack(const QString &path)
{
    return playableTypeIs(playableMimeTypeOf(path), QLatin1StringView("video/"));
}

bool PlayableMedia::cardAffordanceAvailable(CardRecord::DisplayMode displayMode, FileRefRecord::Status status,
                                            const QString &path)
{
    return displayMode == CardRecord::DisplayMode::Preview &&
           FileRefRecord::isOnDisk(status) && isPlayable(path);
}

} // namespace zelvo
