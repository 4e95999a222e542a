#pragma once

#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/database/row.h"

#include "store_fixture.h"

#include <QStringList>

#include <optional>

namespace zelvo::test {

/// A store fixture with two spaces, one file each, and writers of cards and groups with any lane and stack fields.
class GroupFixture : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        space = createSpace(QStringLiteral("Space"));
        otherSpace = createSpace(QStringLiteral("Other"), 1);
        ref = addRef(space, QStringLiteral("/files/a.txt"));
        otherRef = addRef(otherSpace, QStringLiteral("/files/b.txt"));
    }

    static BlockConfig flowConfig(const QStringList &stageIds)
    {
        BlockConfig config;
        for (const QString &id : stageIds)
            config.stages.append(BlockConfig::Stage{id, QStringLiteral("Stage ") + id, std::nullopt, std::nullopt});
        return config;
    }

    static BlockConfig calendarConfig()
    {
        BlockConfig config;
        config.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Month,
                                                     *CalendarDay::fromRawValue(QStringLiteral("2024-05-01")));
        return config;
    }

    /// A plain top-level group row; adjust the fields before `insert`.
    GroupRecord groupRecord(qint64 zOrder = 0, const std::optional<QString> &sessionId = {})
    {
        GroupRecord group;
        group.id = newIdentifier();
        group.sessionId = sessionId.value_or(space);
        group.name = QStringLiteral("G");
        group.w = 100;
        group.h = 100;
        group.zOrder = zOrder;
        return group;
    }

    QString insert(const GroupRecord &group)
    {
        queue->write([&](Database &db) { group.insert(db); });
        return group.id;
    }

    QString plainGroup(qint64 zOrder = 0, const std::optional<QString> &parentId = {})
    {
        GroupRecord group = groupRecord(zOrder);
        group.parentId = parentId;
        return insert(group);
    }

    QString flowBlock(const QStringList &stageIds, qint64 zOrder = 0)
    {
        GroupRecord group = groupRecord(zOrder);
        group.kind = GroupRecord::Kind::Flow;
        group.blockConfig = flowConfig(stageIds);
        return insert(group);
    }

    QString calendarBlock(qint64 zOrder = 0)
    {
        GroupRecord group = groupRecord(zOrder);
        group.kind = GroupRecord::Kind::Calendar;
        group.blockConfig = calendarConfig();
        return insert(group);
    }

    /// A child group inside `parentId`, in a lane of it when the parent is a block.
    QString childGroup(const QString &parentId, const std::optional<QString> &slot = {}, qint64 slotOrder = 0,
                       const std::optional<QString> &id = {})
    {
        const GroupRecord parent = groupRow(parentId);
        GroupRecord group = groupRecord(parent.zOrder);
        if (id)
            group.id = *id;
        group.parentId = parentId;
        group.slot = slot;
        group.slotOrder = slotOrder;
        if (slot)
            group.slotEnteredAt = at(5);
        return insert(group);
    }

    struct CardSpec
    {
        std::optional<QString> groupId;
        double x = 0;
        double y = 0;
        qint64 zOrder = 0;
        std::optional<QString> slot;
        qint64 slotOrder = 0;
        std::optional<QString> id;
    };

    QString card(const CardSpec &spec, const std::optional<QString> &sessionId = {})
    {
        CardRecord card;
        card.id = spec.id.value_or(newIdentifier());
        card.sessionId = sessionId.value_or(space);
        card.fileRefId = sessionId && *sessionId == otherSpace ? otherRef : ref;
        card.groupId = spec.groupId;
        card.x = spec.x;
        card.y = spec.y;
        card.zOrder = spec.zOrder;
        card.slot = spec.slot;
        card.slotOrder = spec.slotOrder;
        if (spec.slot)
            card.slotEnteredAt = at(5);
        queue->write([&](Database &db) { card.insert(db); });
        return card.id;
    }

    GroupRecord groupRow(const QString &id)
    {
        return queue->read([&](Database &db) { return *GroupRecord::fetchOne(db, id); });
    }
    bool groupExists(const QString &id)
    {
        return queue->read([&](Database &db) { return GroupRecord::fetchOne(db, id).has_value(); });
    }
    CardRecord cardRow(const QString &id)
    {
        return queue->read([&](Database &db) { return *CardRecord::fetchOne(db, id); });
    }
    bool cardExists(const QString &id)
    {
        return queue->read([&](Database &db) { return CardRecord::fetchOne(db, id).has_value(); });
    }

    /// Every row of the canvas tables, the file references and the language anchor as text, to tell "nothing
    /// changed".
    QStringList snapshot()
    {
        return queue->read([](Database &db) {
            QStringList lines;
            for (const char *sql : {"SELECT * FROM groups ORDER BY id", "SELECT * FROM cards ORDER BY id",
                                    "SELECT * FROM file_refs ORDER BY id", "SELECT * FROM app_meta ORDER BY key"}) {
                for (const Row &row : db.fetchAll(QString::fromLatin1(sql))) {
                    QStringList values;
                    for (int i = 0; i < row.columnCount(); ++i)
                        values.append(row.columnName(i) + QLatin1Char('=') + row[i].debugText());
                    lines.append(values.join(QLatin1Char('|')));
                }
            }
            return lines;
        });
    }

    QString space;
    QString otherSpace;
    QString ref;
    QString otherRef;
};

} // namespace zelvo::test
