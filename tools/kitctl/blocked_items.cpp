/*
 * Explains why items of a plan draft cannot run, once as JSON and once as lines of text. Both
 * forms walk the draft the same way, passing over items that are not blocked and issues that do
 * not block, and take their sentences from blockedIssueInWords. Conflicts are told apart by
 * comparing paths as text, while an unwritable target is looked up on the disk. Those sentences
 * therefore describe the disk at the time of the call, which may have changed since the draft was
 * made.
 */
#include "tools/kitctl/blocked_items.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

namespace zelvo::kitctl {

namespace {

using Issue = PlanBuilder::Issue;

// These strings are the "kind" values of the JSON, so changing one changes the output for its
// readers.
const char *issueKindName(Issue::Kind kind)
{
    switch (kind) {
    case Issue::Kind::RenamedToAvoidCollision:
        return "renamedToAvoidCollision";
    case Issue::Kind::ConflictingReferenceDestinations:
        return "conflictingReferenceDestinations";
    case Issue::Kind::OverwriteExisting:
        return "overwriteExisting";
    case Issue::Kind::TargetDirectoryMissing:
        return "targetDirectoryMissing";
    case Issue::Kind::TargetNotWritable:
        return "targetNotWritable";
    case Issue::Kind::CrossVolume:
        return "crossVolume";
    case Issue::Kind::WillCreateDirectory:
        return "willCreateDirectory";
    }
    return "other";
}

// Compares cleaned paths as text, without resolving links; a folder counts as inside itself. The
// slash is added so that /a/bc is not taken to be inside /a/b, and left off when the folder
// already ends in one, as the root does.
bool isInside(const QString &path, const QString &folder)
{
    const QString clean = QDir::cleanPath(path);
    const QString cleanFolder = QDir::cleanPath(folder);
    return clean == cleanFolder || clean.startsWith(cleanFolder.endsWith(u'/') ? cleanFolder : cleanFolder + u'/');
}

/// The destination folder of an item: the folder its target lands in.
QString destinationFolder(const PlanBuilder::DraftItem &item)
{
    return QFileInfo(item.toPath).path();
}

// Tries the most particular reason first and ends with the general one, which tests no permission
// itself but rests on the issue already found. lstat looks at the link itself and stat follows it,
// so a link to a missing folder passes the first check and is reported as dangling by the second.
QString whyNotWritable(const QString &folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    struct stat linkInfo{};
    if (::lstat(encoded.constData(), &linkInfo) != 0)
        return QStringLiteral("the destination folder %1 does not exist").arg(folder);
    struct stat info{};
    if (S_ISLNK(linkInfo.st_mode) && ::stat(encoded.constData(), &info) != 0)
        return QStringLiteral("the destination %1 is a dangling link").arg(folder);
    if (::stat(encoded.constData(), &info) == 0 && !S_ISDIR(info.st_mode))
        return QStringLiteral("the destination %1 is a file, not a folder").arg(folder);
    return QStringLiteral("the destination folder %1 is not writable").arg(folder);
}

} // namespace

QString blockedIssueInWords(const PlanBuilder::DraftItem &item, const Issue &issue)
{
    switch (issue.kind) {
    case Issue::Kind::ConflictingReferenceDestinations:
        // Has to come first: isInside counts equal paths as inside, so an item with the same
        // source and target would otherwise be said to move onto a folder that holds it.
        if (QDir::cleanPath(item.toPath) == QDir::cleanPath(item.fromPath))
            return QStringLiteral("cards of this file are sent to different destinations");
        // Moving /a/b to /a/b/c/b ends here: the destination folder /a/b/c lies inside /a/b.
        if (isInside(destinationFolder(item), item.fromPath))
            return QStringLiteral("the destination is the folder itself, or a folder inside it");
        // Moving /x/a/a to /x/a ends here: the target is the folder that holds the source.
        if (isInside(item.fromPath, item.toPath))
            return QStringLiteral("the destination is a folder that holds it");
        return QStringLiteral("another item of the plan moves to or from the same place");
    case Issue::Kind::TargetNotWritable:
        return whyNotWritable(destinationFolder(item));
    case Issue::Kind::TargetDirectoryMissing:
        // QFileInfo::path() keeps a relative path relative: "docs/b.txt" gives "docs" and "b.txt"
        // gives ".", so neither starts with a slash.
        if (!destinationFolder(item).startsWith(u'/'))
            return QStringLiteral("the destination %1 is not an absolute path").arg(destinationFolder(item));
        return QStringLiteral("the destination folder %1 cannot be created: no writable folder above it")
            .arg(destinationFolder(item));
    // These kinds have no sentence of their own and fall through to the bare kind name.
    case Issue::Kind::RenamedToAvoidCollision:
    case Issue::Kind::OverwriteExisting:
    case Issue::Kind::CrossVolume:
    case Issue::Kind::WillCreateDirectory:
        break;
    }
    return QString::fromLatin1(issueKindName(issue.kind));
}

nlohmann::json blockedItemsJson(const PlanBuilder::Draft &draft)
{
    nlohmann::json items = nlohmann::json::array();
    for (const PlanBuilder::DraftItem &item : draft.items) {
        if (!item.blocked())
            continue;
        nlohmann::json issues = nlohmann::json::array();
        for (const Issue &issue : item.issues) {
            if (issue.blocks())
                issues.push_back({{"kind", issueKindName(issue.kind)},
                                  {"message", blockedIssueInWords(item, issue).toStdString()}});
        }
        items.push_back({{"fileRefId", item.fileRefId.toStdString()},
                         {"fromPath", item.fromPath.toStdString()},
                         {"toPath", item.toPath.toStdString()},
                         {"issues", issues}});
    }
    return items;
}

QString blockedItemsMessage(const PlanBuilder::Draft &draft)
{
    QStringList lines{QStringLiteral("draft has %1 blocked item(s):").arg(draft.blockedCount())};
    for (const PlanBuilder::DraftItem &item : draft.items) {
        if (!item.blocked())
            continue;
        QStringList issues;
        for (const Issue &issue : item.issues) {
            if (issue.blocks())
                issues.append(blockedIssueInWords(item, issue));
        }
        // The three texts go into one arg() call, which fills the places in a single pass, so a
        // path that contains "%2" is not itself filled in.
        lines.append(QStringLiteral("  %1 → %2: %3").arg(item.fromPath, item.toPath, issues.join(QStringLiteral("; "))));
    }
    return lines.join(u'\n');
}

} // namespace zelvo::kitctl
