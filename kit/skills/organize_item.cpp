/*
 * Derives an item's name, type, folder, extension and content signal from path strings and stored
 * understanding. `of` is the entry point and calls the other helpers; it sets the name first
 * because type and extension are read from it. Paths are treated as text separated by "/".
 */
#include "kit/skills/organize_item.h"

#include "kit/skills/skill_text.h"
#include "kit/vocabulary/path_extension.h"

namespace zelvo {

std::optional<QString> OrganizeItem::signalOf(const std::optional<QString> &summary,
                                              const std::optional<QString> &extracted, qsizetype maxChars)
{
    // Checked in debug builds only, so callers must keep the limit non-negative themselves.
    Q_ASSERT(maxChars >= 0);
    if (summary && !skilltext::isBlank(*summary))
        return summary;
    if (extracted && !skilltext::isBlank(*extracted))
        return skilltext::firstCharacters(*extracted, maxChars);
    return std::nullopt;
}

std::optional<QString> OrganizeItem::dirNameOf(const QString &originalPath)
{
    QString path = originalPath;
    // The size guard keeps "/" from being reduced to an empty string.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Index 0 means the file lies directly under the root, as in "/a.txt"; -1 means the path has
    // no folder at all.
    if (slash <= 0)
        return std::nullopt;
    QString parent = path.left(slash);
    // Handles doubled separators: "/a//b.txt" leaves "/a/", which becomes "/a" and gives "a".
    while (parent.size() > 1 && parent.endsWith(QLatin1Char('/')))
        parent.chop(1);
    const QString component = parent.mid(parent.lastIndexOf(QLatin1Char('/')) + 1);
    if (component.isEmpty() || component == QLatin1String("/"))
        return std::nullopt;
    return component;
}

std::optional<QString> OrganizeItem::extOf(const QString &name)
{
    const QString extension = pathExtension(name);
    if (extension.isEmpty())
        return std::nullopt;
    return extension.toLower();
}

OrganizeItem OrganizeItem::of(const QString &fileRefId, const QString &currentPath, const QString &originalPath,
                              std::optional<qint64> mtime, std::optional<QString> purpose,
                              std::optional<QString> topic, QStringList entities, std::optional<QString> summary,
                              const std::optional<QString> &extracted)
{
    // Without the trimming, "/x/Photos/" would give an empty name instead of "Photos".
    QString trimmedPath = currentPath;
    while (trimmedPath.size() > 1 && trimmedPath.endsWith(QLatin1Char('/')))
        trimmedPath.chop(1);
    OrganizeItem item;
    item.fileRefId = fileRefId;
    item.name = trimmedPath.mid(trimmedPath.lastIndexOf(QLatin1Char('/')) + 1);
    item.type = inferFileType(item.name);
    item.mtime = mtime;
    // Has to run before `summary` is moved into the item below, since it reads the same object.
    item.signal = signalOf(summary, extracted, signalLimit);
    item.dirName = dirNameOf(originalPath);
    item.ext = extOf(item.name);
    item.purpose = std::move(purpose);
    item.topic = std::move(topic);
    item.entities = std::move(entities);
    item.summary = std::move(summary);
    return item;
}

} // namespace zelvo
