/*
 * Builds scan items from short literals, turns a found relation into plain lists and JSON, and
 * answers content hash questions from a table. A test fills the table, hands the items and the
 * lookup to a detector, then compares the relation's flattened members and evidence with literals.
 * The table also records who was asked, which shows what a detector decided without a hash.
 */
#pragma once

#include "kit/relations/detected_relation.h"
#include "kit/relations/relation_detectors.h"
#include "kit/relations/relation_scan_item.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <vector>

namespace zelvo::test {

/// A scan item in `directory`, with its name as reference id unless one is given.
inline RelationScanItem item(const QString &directory, const QString &fileName, qint64 size = 100, qint64 mtime = 0,
                             const QString &refId = {})
{
    return RelationScanItem{refId.isEmpty() ? fileName : refId, directory, fileName, size, mtime};
}

inline RelationScanItem item(const char *fileName, qint64 size = 100, qint64 mtime = 0)
{
    return item(QStringLiteral("/work"), QString::fromUtf8(fileName), size, mtime);
}

/// The members' reference ids in order.
inline QStringList memberIds(const DetectedRelation &relation)
{
    QStringList ids;
    for (const DetectedRelation::Member &member : relation.members)
        ids.append(member.refId);
    return ids;
}

// Entries line up with those of memberIds; nullopt marks a member without a role.
inline std::vector<std::optional<RelationMemberRecord::Role>> memberRoles(const DetectedRelation &relation)
{
    std::vector<std::optional<RelationMemberRecord::Role>> roles;
    for (const DetectedRelation::Member &member : relation.members)
        roles.push_back(member.role);
    return roles;
}

// Text that is not JSON makes parse throw, which fails the calling test.
inline nlohmann::json evidence(const DetectedRelation &relation)
{
    return nlohmann::json::parse(relation.evidence.toStdString());
}

/// Content hashes by reference id, counting the questions.
struct FakeContentHashes
{
    QHash<QString, QString> hashes;
    QStringList asked;

    // The lookup holds a pointer to this object, so the object must outlive it and stay in place.
    // A question is recorded before the search, so misses and repeats count too.
    ContentHashLookup lookup()
    {
        return [this](const RelationScanItem &item) -> std::optional<QString> {
            asked.append(item.refId);
            const auto found = hashes.constFind(item.refId);
            return found == hashes.constEnd() ? std::nullopt : std::optional<QString>(*found);
        };
    }
};

} // namespace zelvo::test
