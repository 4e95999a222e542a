#pragma once

#include "tests/kit/store/canvas_row_fixture.h"

#include <functional>
#include <optional>

namespace zelvo::test {

/// A store fixture with two spaces and writers of cards and groups with chosen identifiers (so that tests can rely on
/// their text order), plus a record of which rows later statements change.
class RulesFixture : public CanvasRowFixture
{
protected:
    void SetUp() override
    {
        CanvasRowFixture::SetUp();
        space = insertSpace(QStringLiteral("S1"), QStringLiteral("Space"));
        otherSpace = insertSpace(QStringLiteral("S2"), QStringLiteral("Other"), 1);
    }

    /// Inserts a plain top-level group of `space` after `edit` has adjusted it.
    GroupRecord insertGroup(const QString &id, const std::function<void(GroupRecord &)> &edit = {})
    {
        GroupRecord group = newGroupRecord(space);
        group.id = id;
        if (edit)
            edit(group);
        if (isBlock(group.kind) && !group.blockConfig)
            group.blockConfig = group.kind == GroupRecord::Kind::Flow ? flowConfig({"s1", "s2"}) : calendarConfig();
        insert(group);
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
        insert(card);
        return card;
    }

    CardRecord card(const QString &id) { return cardRow(id); }
    GroupRecord group(const QString &id) { return groupRow(id); }
    qint64 cardZ(const QString &id) { return card(id).zOrder; }
    qint64 groupZ(const QString &id) { return group(id).zOrder; }

    /// Every row of "cards" and "groups" as text, to tell that a failed call changed nothing.
    QString contents() { return tableLines({"cards", "groups"}).join(u'\n'); }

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
