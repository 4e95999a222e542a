#pragma once

#include "store_fixture.h"

#include "kit/database/block_config.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QStringList>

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

/// Card, group and block rows written directly, so that tests can set up the stacks and lanes that the operations
/// under test must meet.
class CardLaneFixture : public StoreFixture
{
protected:
    QString card(const QString &sessionId, const LaneCardSpec &spec = {})
    {
        CardRecord record;
        record.id = spec.id.value_or(newIdentifier());
        record.sessionId = sessionId;
        record.fileRefId = spec.refId ? *spec.refId : addRef(sessionId, QStringLiteral("/f/") + newIdentifier());
        record.groupId = spec.groupId;
        record.zOrder = spec.z;
        record.displayMode = spec.mode;
        record.slot = spec.slot;
        record.slotOrder = spec.slotOrder;
        record.slotEnteredAt = spec.enteredAt;
        queue->write([&](Database &db) { record.insert(db); });
        return record.id;
    }

    QString group(const QString &sessionId, const LaneGroupSpec &spec = {})
    {
        GroupRecord record;
        record.id = spec.id.value_or(newIdentifier());
        record.sessionId = sessionId;
        record.name = QStringLiteral("G");
        record.w = 100;
        record.h = 100;
        record.parentId = spec.parentId;
        record.zOrder = spec.z;
        record.kind = spec.kind;
        record.blockConfig = spec.config;
        record.slot = spec.slot;
        record.slotOrder = spec.slotOrder;
        queue->write([&](Database &db) { record.insert(db); });
        return record.id;
    }

    /// A flow block with the stages "S1", "S2", "S3".
    QString flowBlock(const QString &sessionId, qint64 z = 0)
    {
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

    CardRecord cardRow(const QString &id)
    {
        return queue->read([&](Database &db) { return *CardRecord::fetchOne(db, id); });
    }

    GroupRecord groupRow(const QString &id)
    {
        return queue->read([&](Database &db) { return *GroupRecord::fetchOne(db, id); });
    }

    qint64 zOf(const QString &cardId) { return cardRow(cardId).zOrder; }

    /// Every row of the canvas tables and file references, for "nothing changed" checks.
    QStringList canvasDump()
    {
        return queue->read([](Database &db) {
            QStringList lines;
            for (const char *table : {"cards", "groups", "file_refs"}) {
                for (const Row &row : db.fetchAll(QStringLiteral("SELECT * FROM ") + QString::fromLatin1(table)
                                                  + QStringLiteral(" ORDER BY id"))) {
                    QStringList values;
                    for (int i = 0; i < row.columnCount(); ++i)
                        values.append(row[i].debugText());
                    lines.append(QString::fromLatin1(table) + QStringLiteral(": ") + values.join(u'|'));
                }
            }
            return lines;
        });
    }
};

} // namespace zelvo::test
