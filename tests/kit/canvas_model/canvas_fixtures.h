/*
 * Builds card, group and file reference records for tests, with plain defaults so that a test
 * states just the fields it cares about. All three share the session id "S", so records from
 * different helpers belong together.
 */
#pragma once

#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QString>

#include <optional>

namespace zelvo::test {

inline CardRecord makeCard(const QString &id, std::optional<QString> groupId = std::nullopt, double x = 0, double y = 0,
                           qint64 zOrder = 0)
{
    CardRecord card;
    card.id = id;
    card.sessionId = QStringLiteral("S");
    // The reference id is derived from the card id: card "a" points to "ref-a", so a matching
    // makeRef call must be given that id.
    card.fileRefId = QStringLiteral("ref-") + id;
    card.groupId = std::move(groupId);
    card.x = x;
    card.y = y;
    card.zOrder = zOrder;
    return card;
}

inline GroupRecord makeGroup(const QString &id, std::optional<QString> parentId = std::nullopt,
                             GroupRecord::Kind kind = GroupRecord::Kind::Plain)
{
    GroupRecord group;
    group.id = id;
    group.sessionId = QStringLiteral("S");
    group.name = id;
    group.parentId = std::move(parentId);
    group.kind = kind;
    group.w = 400;
    group.h = 300;
    return group;
}

// Both paths start out equal, as for a file that has not moved.
inline FileRefRecord makeRef(const QString &id, const QString &path, FileType type = FileType::Image,
                             std::optional<qint64> mtime = std::nullopt, std::optional<double> aspectRatio = std::nullopt)
{
    FileRefRecord ref;
    ref.id = id;
    ref.sessionId = QStringLiteral("S");
    ref.originalPath = path;
    ref.currentPath = path;
    ref.fileType = type;
    ref.mtime = mtime;
    ref.aspectRatio = aspectRatio;
    return ref;
}

} // namespace zelvo::test
