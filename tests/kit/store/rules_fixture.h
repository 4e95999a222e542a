#pragma once

#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"
#include "kit/database/row.h"

#include "store_fixture.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace zelvo::test {

/// A store fixture with two spaces and writers of cards and groups with chosen identifiers (so that tests can rely on
/// their text order), plus a record of which rows later statements change.
class RulesFixture : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        space = insertSpace(QStringLiteral("S1"), QStringLiteral("Space"));
        otherSpace = insertSpace(QStringLiteral("S2"), QStringLiteral("Other"), 1);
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

    /// Inserts a plain top-level group of `space` after `edit` has adjusted it.
    GroupRecord insertGroup(const QString &id, const std::function<void(GroupRecord &)> &edit = {})
    {
        GroupRecord group;
        group.id = id;
        group.sessionId = space;
        group.name = QStringLiteral("G");
        group.w = 100;
        group.h = 100;
        if (edit)
            edit(group);
        if (isBlock(group.kind) && !group.blockConfig)
            group.blockConfig = group.kind == GroupRecord::Kind::Flow ? flowConfig({"s1", "s2"}) : calendarConfig();
        queue->write([&](Database &db) { group.insert(db); });
        return group;
    }

    /// Inserts a loose card of `space` on a file of its own after `edit` has adjusted it.
    CardRecord insertCard(const QString &id, const std::function<void(CardRecord &)> &edit = {})
    {
        CardRecord card;
        card.id = id;
        card.sessionId = space;
        if (edit)
            edit(card);
        card.fileRefId = addRef(card.sessionId, QStringLiteral("/files/") + id);
        queue->write([&](Database &db) { card.insert(db); });
        return card;
    }

    CardRecord card(const QString &id)
    {
        return *queue->read([&](Database &db) { return CardRecord::fetchOne(db, id); });
    }
    GroupRecord group(const QString &id)
    {
        return *queue->read([&](Database &db) { return GroupRecord::fetchOne(db, id); });
    }
    qint64 cardZ(const QString &id) { return card(id).zOrder; }
    qint64 groupZ(const QString &id) { return group(id).zOrder; }

    /// Every row of "cards" and "groups" as text, to tell that a failed call changed nothing.
    QString contents()
    {
        return queue->read([](Database &db) {
            QString text;
            for (const QString &table : {QStringLiteral("cards"), QStringLiteral("groups")}) {
                for (const Row &row : db.fetchAll(QStringLiteral("SELECT * FROM ") + table + " ORDER BY id")) {
                    for (int i = 0; i < row.columnCount(); ++i)
                        text += row[i].debugText() + QLatin1Char('|');
                    text += QLatin1Char('\n');
                }
            }
            return text;
        });
    }

    /// From now on, records the id of every updated row of "cards" and "groups".
    void recordWrites()
    {
        queue->inDatabase([](Database &db) {
            db.execute("CREATE TEMP TABLE IF NOT EXISTS row_writes (tbl TEXT, id TEXT)");
            db.execute("CREATE TEMP TRIGGER IF NOT EXISTS record_card_writes AFTER UPDATE ON cards "
                       "BEGIN INSERT INTO row_writes VALUES ('cards', NEW.id); END");
            db.execute("CREATE TEMP TRIGGER IF NOT EXISTS record_group_writes AFTER UPDATE ON groups "
                       "BEGIN INSERT INTO row_writes VALUES ('groups', NEW.id); END");
        });
    }
    /// The ids written since `recordWrites`, sorted, one entry per write.
    QStringList writtenIds()
    {
        return queue->read([](Database &db) { return db.fetchTexts("SELECT id FROM row_writes ORDER BY id"); });
    }

    template<typename Body>
    auto write(Body body)
    {
        return queue->write([&](Database &db) { return body(db); });
    }

    /// Runs `body` in a write transaction that is then rolled back, so that table cases can share one set of rows.
    template<typename Body>
    void withRollback(Body body)
    {
        struct RolledBack
        {
        };
        try {
            queue->write([&](Database &db) {
                body(db);
                throw RolledBack{};
            });
        } catch (const RolledBack &) {
        }
    }

    QString space;
    QString otherSpace;
};

} // namespace zelvo::test
