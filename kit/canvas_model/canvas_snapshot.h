#pragma once

#include "kit/base/canonical_language.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/database/relation_group_with_members.h"
#include "kit/database/association_record.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

struct CanvasRecordChanges;

/// Everything a space's canvas shows, copied out of the stores so that it never changes under its reader. An empty
/// snapshot is what a space with nothing on it, or a failed read, yields.
struct CanvasSnapshot
{
    /// Every card of the space.
    QList<CardRecord> cards;
    /// Every group and block of the space, nested ones included.
    QList<GroupRecord> groups;
    /// The file references the cards point to, by reference id.
    QHash<QString, FileRefRecord> refsById;
    /// For a reference id, the number of distinct spaces that hold at least one card of it.
    QHash<QString, int> spaceCountByRefId;
    /// The user-made links between two files of the space.
    QList<AssociationRecord> associations;
    /// The relation groups, with their members, that concern the space's files.
    QList<RelationGroupWithMembers> relationGroups;
    /// The folder generated destination folders hang off (the space's base folder, else its first source); none
    /// without one or when the space's record could not be read.
    std::optional<QString> destinationBaseDir;
    /// The language generated folder names are fixed in, as stored; none when none is stored yet, Chinese when the
    /// stored one could not be read.
    std::optional<CanonicalLanguage> languageAnchor;
    /// Groups whose model-written destination folder cannot be used (relative, climbing, in the data folder or in a
    /// Trash folder): they fall back to their generated folder. Judged when the snapshot is read, off the GUI
    /// thread, since telling a Trash folder apart reads the disk.
    QSet<QString> unusableModelDestinationGroupIds;
    /// Names the snapshot once it is published: never the same for two published snapshots of a run, 0 for one
    /// never published. A snapshot that carries a serial is never changed afterwards.
    quint64 serial = 0;
    /// What changed against the published snapshot this one was read to follow, when that was worked out where it
    /// was read; none otherwise (a view then compares every record).
    std::shared_ptr<const CanvasRecordChanges> recordChanges;
};

} // namespace zelvo
