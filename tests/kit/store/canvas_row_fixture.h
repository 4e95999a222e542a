#pragma once

#include "tests/kit/store/store_fixture.h"

#include "kit/database/block_config.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/calendar_day.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/database/row.h"

#include <QStringList>

#include <initializer_list>
#include <optional>

namespace zelvo::test {

/// A store fixture with the writers and readers of card and group rows that the canvas, lane, group and rule tests
/// share; each of those fixtures adds its own way of describing the rows it sets up.
class CanvasRowFixture : public StoreFixture
{
protected:
    /// A flow configuration with one stage per id, labelled "Stage <id>".
    static BlockConfig flowConfig(const QStringList &stageIds)
    {
        BlockConfig config;
        for (const QString &id : stageIds)
            config.stages.append(BlockConfig::Stage{id, QStringLiteral("Stage ") + id, std::nullopt, std::nullopt});
        return config;
    }

    /// A month calendar on May 2024.
    static BlockConfig calendarConfig()
    {
        BlockConfig config;
        config.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Month,
                                                     *CalendarDay::fromRawValue(QStringLiteral("2024-05-01")));
        return config;
    }

    /// A plain top-level group row of `sessionId` with a fresh id, named "G", 100 by 100 at the origin; adjust the
    /// fields before `insert`.
    static GroupRecord newGroupRecord(const QString &sessionId)
    {
        GroupRecord group;
        group.id = newIdentifier();
        group.sessionId = sessionId;
        group.name = QStringLiteral("G");
        group.w = 100;
        group.h = 100;
        return group;
    }

    QString insert(const GroupRecord &group)
    {
        queue->write([&](Database &db) { group.insert(db); });
        return group.id;
    }

    QString insert(const CardRecord &card)
    {
        queue->write([&](Database &db) { card.insert(db); });
        return card.id;
    }

    CardRecord cardRow(const QString &id)
    {
        return queue->read([&](Database &db) { return *CardRecord::fetchOne(db, id); });
    }
    GroupRecord groupRow(const QString &id)
    {
        return queue->read([&](Database &db) { return *GroupRecord::fetchOne(db, id); });
    }
    bool cardExists(const QString &id)
    {
        return queue->read([&](Database &db) { return CardRecord::fetchOne(db, id).has_value(); });
    }
    bool groupExists(const QString &id)
    {
        return queue->read([&](Database &db) { return GroupRecord::fetchOne(db, id).has_value(); });
    }

    /// Every row of `tables` as a line "table: value|value|…", ordered by each table's key (its first column), to
    /// tell that a call changed nothing.
    QStringList tableLines(std::initializer_list<const char *> tables)
    {
        return queue->read([&](Database &db) {
            QStringList lines;
            for (const char *table : tables) {
                const QString name = QString::fromLatin1(table);
                const QString sql = QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" ORDER BY 1");
                for (const Row &row : db.fetchAll(sql)) {
                    QStringList values;
                    for (int i = 0; i < row.columnCount(); ++i)
                        values.append(row[i].debugText());
                    lines.append(name + QStringLiteral(": ") + values.join(u'|'));
                }
            }
            return lines;
        });
    }
};

} // namespace zelvo::test
