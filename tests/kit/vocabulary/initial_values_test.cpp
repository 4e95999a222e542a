// A value made without naming a field starts with the field's declared initial value.

#include "kit/database/association_record.h"
#include "kit/database/audit_log_record.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/relation_group_record.h"
#include "kit/database/relation_member_record.h"
#include "kit/database/session_record.h"
#include "kit/database/shelf_item_record.h"
#include "kit/database/understanding_record.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// The records use designated initializers: a field left out takes its default member initializer,
// or is initialized from an empty list if it has none. The named fields must appear in the order
// of their declaration.
TEST(InitialValues, SpaceFileAndShelfRecords)
{
    const SessionRecord session{.id = QStringLiteral("S"), .name = QStringLiteral("Space")};
    // The fields are joined with ||, so a failure says that at least one is set but not which. For
    // an optional the question is whether it holds a value; a stored 0 or empty text would fail as
    // well.
    EXPECT_FALSE(session.canvasViewport || session.spaceDescription || session.color || session.baseDir
                 || session.archivedAt);

    const FileRefRecord ref{.id = QStringLiteral("R"), .originalPath = QStringLiteral("/a"),
                            .currentPath = QStringLiteral("/a")};
    EXPECT_FALSE(ref.sessionId || ref.volumeUUID || ref.nativeMeta || ref.inode || ref.deviceID || ref.sizeBytes
                 || ref.mtime || ref.aspectRatio || ref.itemKind);

    const ShelfItemRecord shelf{.id = QStringLiteral("I"), .fileRefId = QStringLiteral("R")};
    EXPECT_FALSE(shelf.sourceSessionId || shelf.groupToken || shelf.groupName);
}

TEST(InitialValues, UnderstandingRecord)
{
    const UnderstandingRecord record{.fileRefId = QStringLiteral("R")};
    EXPECT_FALSE(record.extractedText || record.aiSummary || record.renameSuggestion || record.error || record.purpose
                 || record.topic || record.entities || record.note || record.tags || record.renameAccepted
                 || record.embedding || record.summarySource);
    // Checked apart from the chain above, so a failure here points at this one field.
    EXPECT_FALSE(record.contentStale);
}

TEST(InitialValues, GroupsBlocksAndCards)
{
    const GroupRecord group{.id = QStringLiteral("G"), .sessionId = QStringLiteral("S"),
                            .name = QStringLiteral("Group")};
    EXPECT_FALSE(group.isCalendarRow);
    EXPECT_FALSE(group.suggestedDest || group.parentId || group.note || group.summary || group.color || group.slot
                 || group.destSource || group.summarySource || group.stowAnchor || group.manualWidth
                 || group.manualHeight || group.blockConfig || group.slotEnteredAt);

    // A default-made configuration must not carry a calendar, since its presence is what is asked
    // for here.
    EXPECT_FALSE(BlockConfig().calendar.has_value());
    const BlockConfig::Stage stage{.id = QStringLiteral("s"), .name = QStringLiteral("Stage")};
    EXPECT_FALSE(stage.color || stage.destination);
    // Built through a constructor that takes the mode and a day, with no focused slot given. The
    // parsed day is dereferenced without a check, so the literal has to stay a valid date.
    const CalendarBlockConfiguration calendar(CalendarBlockConfiguration::Mode::Month,
                                              *CalendarDay::fromRawValue(QStringLiteral("2025-01-01")));
    EXPECT_FALSE(calendar.focusedSlot.has_value());

    const CardRecord card{.id = QStringLiteral("C"), .sessionId = QStringLiteral("S"),
                          .fileRefId = QStringLiteral("R")};
    // An unset group is what makes a new card a loose one, so a default here would change where
    // fresh cards are said to be.
    EXPECT_FALSE(card.groupId || card.slot || card.slotEnteredAt);
}

TEST(InitialValues, PlansAuditAndRelations)
{
    const PlanItemRecord item{.id = QStringLiteral("P"), .planId = QStringLiteral("PL"),
                              .fileRefId = QStringLiteral("R")};
    EXPECT_FALSE(item.error || item.trashedPath || item.createdDirs || item.executedAt);

    // The database assigns the id on insert.
    const AuditLogRecord audit{.sessionId = QStringLiteral("S"), .event = QStringLiteral("apply")};
    // The id is tested as unset here, while the other records in this test are given theirs by the
    // caller.
    EXPECT_FALSE(audit.id || audit.planId || audit.detail);

    const RelationGroupRecord relation{.id = QStringLiteral("RG")};
    EXPECT_FALSE(relation.evidence.has_value());
    const RelationMemberRecord member{.groupId = QStringLiteral("RG"), .refId = QStringLiteral("R")};
    EXPECT_FALSE(member.role.has_value());
    const AssociationRecord association{.id = QStringLiteral("A")};
    // Association, relation and member each have one optional field to look at, so has_value() is
    // asked directly and a failure names the field.
    EXPECT_FALSE(association.label.has_value());
}

} // namespace
} // namespace zelvo
