/*
 * Builds the starting rows for lane and stack tests by direct inserts that leave order, slot and
 * entry time exactly as the spec gives them. The card and group writers return the new id rather
 * than the record, so a test chains them by passing a group's id into the next spec and reads the
 * results back by id. The space is passed on each call, which lets one test fill both.
 */
#pragma once

#include "tests/kit/store/canvas_row_fixture.h"

namespace zelvo::test {

struct LaneCardSpec
{
    std::optional<QString> groupId;
    qint64 z = 0;
    std::optional<QString> slot;
    qint64 slotOrder = 0;
    std::optional<QDateTime> enteredAt;
    CardRecord::DisplayMode mode = CardRecord::DisplayMode::Normal;
    std::optional<QString> id;
    std::optional<QString> refId;
};

// The configuration is not derived from the kind: a flow or calendar group made without one is
// stored without one. Callers use designated initializers, so the fields must keep this order.
struct LaneGroupSpec
{
    std::optional<QString> parentId;
    qint64 z = 0;
    GroupRecord::Kind kind = GroupRecord::Kind::Plain;
    std::optional<BlockConfig> config;
    std::optional<QString> slot;
    qint64 slotOrder = 0;
    std::optional<QString> id;
};

/// Two spaces (`space`, `other`) and card, group and block rows written directly, so that tests can set up the
/// stacks and lanes that the operations under test must meet.
class CardLaneFixture : public CanvasRowFixture
{
protected:
    void SetUp() override
    {
        CanvasRowFixture::SetUp();
        space = createSpace(QStringLiteral("Space"));
        other = createSpace(QStringLiteral("Other"), 1);
    }

    QString card(const QString &sessionId, const LaneCardSpec &spec = {})
    {
        CardRecord record;
        record.id = spec.id.value_or(newIdentifier());
        record.sessionId = sessionId;
        // The conditional keeps addRef from running when a reference is given; value_or would
        // evaluate it anyway and leave an extra file reference behind. Passing the same refId
        // twice puts two cards on one file.
        record.fileRefId = spec.refId ? *spec.refId : addRef(sessionId, QStringLiteral("/f/") + newIdentifier());
        record.groupId = spec.groupId;
        record.zOrder = spec.z;
        record.displayMode = spec.mode;
        record.slot = spec.slot;
        record.slotOrder = spec.slotOrder;
        record.slotEnteredAt = spec.enteredAt;
        return insert(record);
    }

    QString group(const QString &sessionId, const LaneGroupSpec &spec = {})
    {
        GroupRecord record = newGroupRecord(sessionId);
        if (spec.id)
            record.id = *spec.id;
        record.parentId = spec.parentId;
        record.zOrder = spec.z;
        record.kind = spec.kind;
        record.blockConfig = spec.config;
        record.slot = spec.slot;
        record.slotOrder = spec.slotOrder;
        return insert(record);
    }

    /// A flow block with the stages "S1", "S2", "S3".
    QString flowBlock(const QString &sessionId, qint64 z = 0)
    {
        // The last two fields of each stage are left unset.
        BlockConfig config({{QStringLiteral("S1"), QStringLiteral("One"), {}, {}},
                            {QStringLiteral("S2"), QStringLiteral("Two"), {}, {}},
                            {QStringLiteral("S3"), QStringLiteral("Three"), {}, {}}});
        return group(sessionId, {.z = z, .kind = GroupRecord::Kind::Flow, .config = config});
    }

    QString calendarBlock(const QString &sessionId, qint64 z = 0)
    {
        return group(sessionId,
                     {.z = z, .kind = GroupRecord::Kind::Calendar, .config = BlockConfig::defaultCalendar()});
    }

    qint64 zOf(const QString &cardId) { return cardRow(cardId).zOrder; }

    /// Every row of the canvas tables and file references, for "nothing changed" checks.
    QStringList canvasDump() { return tableLines({"cards", "groups", "file_refs"}); }

    QString space;
    QString other;
};

} // namespace zelvo::test
