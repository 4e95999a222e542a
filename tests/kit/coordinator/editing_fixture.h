#pragma once

#include "coordinator_fixture.h"

#include "kit/base/canonical_language.h"
#include "tests/kit/coordinator/coordinator_parts.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/database/database.h"
#include "kit/relations/association_store.h"
#include "kit/store/shelf_placement_writer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QPointF>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <chrono>

namespace zelvo::test {

/// Puts the cards of a placement state back as they were (the part of the shelf's rewind the canvas needs).
class CardsBackWriter final : public ShelfPlacementWriter
{
public:
    void applyCanvasPlacementState(const CanvasPlacementState &state, const QString &, Database &db) const override
    {
        for (const QString &id : state.affectedCardIds)
            db.execute("DELETE FROM cards WHERE id = ?", {id});
        for (const CardRecord &card : state.cards)
            card.insert(db);
    }
};

/// A space with rows of cards and groups, a coordinator on it, an undo of the last recorded step, and injected
/// write failures.
class EditingFixture : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    }

    void TearDown() override
    {
        coordinator.reset();
        CoordinatorFixture::TearDown();
    }

    SessionCoordinator &c()
    {
        if (!coordinator)
            coordinator = open();
        return *coordinator;
    }

    /// A card of a new file of aspect ratio 1 (162 × 192 on the canvas).
    QString card(const std::optional<QString> &groupId = {}, double x = 0, double y = 0)
    {
        return addCard(addRef(QString("/f/%1.png").arg(++m_files)), groupId, x, y);
    }

    QString namedGroup(const QString &name, const std::optional<QString> &parentId = {},
                       QRectF frame = QRectF(0, 0, 400, 400), const QString &kind = "plain",
                       const std::optional<QString> &blockConfig = {})
    {
        const QString id = addGroup(kind, parentId, frame, blockConfig);
        execute("UPDATE groups SET name = ? WHERE id = ?", {name, id});
        return id;
    }

    std::vector<CardRecord> cards() const
    {
        auto rows = SessionStore(queue).cards(sessionId);
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
        return rows;
    }
    std::vector<GroupRecord> groups() const
    {
        auto rows = SessionStore(queue).groups(sessionId);
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
        return rows;
    }
    std::optional<CardRecord> cardRow(const QString &id) const
    {
        for (const CardRecord &row : cards())
            if (row.id == id)
                return row;
        return std::nullopt;
    }
    std::optional<GroupRecord> groupRow(const QString &id) const
    {
        for (const GroupRecord &row : groups())
            if (row.id == id)
                return row;
        return std::nullopt;
    }

    /// The rows a canvas undo restores, in a comparable order.
    struct Rows
    {
        std::vector<GroupRecord> groups;
        std::vector<CardRecord> cards;
        friend bool operator==(const Rows &, const Rows &) = default;
        friend void PrintTo(const Rows &rows, std::ostream *out)
        {
            for (const GroupRecord &g : rows.groups)
                *out << "\n  group " << g.name.toStdString() << " " << g.id.left(4).toStdString() << " parent="
                     << g.parentId.value_or("-").left(4).toStdString() << " frame=" << g.x << "," << g.y << ","
                     << g.w << "," << g.h << " z=" << g.zOrder << " collapsed=" << g.collapsed
                     << " auto=" << g.autoArrange << " stale=" << g.summaryStale
                     << " slot=" << g.slot.value_or("-").toStdString() << "/" << g.slotOrder;
            for (const CardRecord &k : rows.cards)
                *out << "\n  card " << k.id.left(4).toStdString() << " group=" << k.groupId.value_or("-").left(4).toStdString()
                     << " at=" << k.x << "," << k.y << " z=" << k.zOrder << " slot=" << k.slot.value_or("-").toStdString()
                     << "/" << k.slotOrder << " mode=" << int(k.displayMode);
        }
    };
    /// Summary staleness is left out: a restore marks regrouped summaries stale on purpose.
    Rows rows() const
    {
        Rows result{groups(), cards()};
        for (GroupRecord &group : result.groups)
            group.summaryStale = false;
        return result;
    }
    /// The rows once the coordinator is open (opening heals stale group frames).
    Rows settledRows()
    {
        c();
        return rows();
    }

    /// Writes the newest entry's captured state back, as a canvas undo does.
    void undoLast()
    {
        ASSERT_FALSE(c().history().canvasUndoStack().isEmpty());
        undoBackTo(c().history().canvasUndoStack().size() - 1);
    }

    /// Writes back the state recorded before the entry's step (and so undoes every later step too).
    void undoBackTo(qsizetype entryIndex)
    {
        ASSERT_LT(entryIndex, c().history().canvasUndoStack().size());
        const CanvasUndoEntry entry = c().history().canvasUndoStack().at(entryIndex);
        const CardsBackWriter writer;
        std::vector<CanvasPlacementState> steps;
        if (entry.shelfTransition)
            steps.push_back(entry.shelfTransition->before);
        SessionStore(queue).restoreCanvasGroupingState(
            sessionId, {entry.snapshot.groups.begin(), entry.snapshot.groups.end()},
            {entry.snapshot.cards.begin(), entry.snapshot.cards.end()},
            std::vector<AssociationRecord>(entry.snapshot.associations.begin(), entry.snapshot.associations.end()),
            std::nullopt, steps, {}, &writer);
    }

    /// The cards as the canvas shows them and as the kept rows hold them, against the store,
    /// and the groups it shows against the stored ones.
    void expectCanvasFollowsTheStore()
    {
        QHash<QString, CardRecord> shown;
        for (const CardRecord &card : c().publisher().snapshot().cards)
            shown.insert(card.id, card);
        QHash<QString, CardRecord> kept;
        for (const CardRecord &card : c().publisher().canvasRows().rows().cards)
            kept.insert(card.id, card);
        for (const CardRecord &card : cards()) {
            SCOPED_TRACE(card.id.toStdString());
            ASSERT_TRUE(shown.contains(card.id));
            EXPECT_EQ(shown.value(card.id).groupId, card.groupId);
            EXPECT_EQ(QPointF(shown.value(card.id).x, shown.value(card.id).y), QPointF(card.x, card.y));
            EXPECT_EQ(kept.value(card.id), card);
        }
        QSet<QString> shownGroups;
        for (const GroupRecord &group : c().publisher().snapshot().groups)
            shownGroups.insert(group.id);
        QSet<QString> storedGroups;
        for (const GroupRecord &group : groups())
            storedGroups.insert(group.id);
        EXPECT_EQ(shownGroups, storedGroups);
    }

    /// Serves the event loop until no edit's writes are in flight on a worker (the step is recorded by then).
    void waitForBackgroundEdit()
    {
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        while (coordinator && coordinator->editGate().isBackgroundEditInFlight() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_FALSE(coordinator && coordinator->editGate().isBackgroundEditInFlight());
    }

    QStringList labels() const
    {
        QStringList result;
        for (const CanvasUndoEntry &entry : coordinator->history().canvasUndoStack())
            result.append(entry.label);
        return result;
    }

    /// From now on every write transaction of cards or groups that writes `n` rows or more fails (a row write is an
    /// insert, update or delete of one row); a transaction that fails is rolled back and uses up nothing.
    void failWritesFrom(int n)
    {
        execute("CREATE TEMP TABLE IF NOT EXISTS fault_budget (n INTEGER NOT NULL)");
        execute("DELETE FROM fault_budget");
        execute("INSERT INTO fault_budget (n) VALUES (?)", {n});
        for (const QString table : {"cards", "groups"}) {
            for (const QString op : {"INSERT", "UPDATE", "DELETE"}) {
                execute(QString("CREATE TEMP TRIGGER IF NOT EXISTS fault_%1_%2 BEFORE %2 ON main.%1 BEGIN "
                                "UPDATE fault_budget SET n = n - 1; "
                                "SELECT RAISE(ABORT, 'injected write failure') "
                                "WHERE (SELECT n FROM fault_budget) <= 0; END")
                            .arg(table, op));
            }
        }
    }
    /// From now on every `op` of a row of `table` for which `condition` (over OLD and NEW) holds fails.
    void failWritesWhere(const QString &table, const QString &op, const QString &condition)
    {
        execute(QString("CREATE TEMP TRIGGER fault_%1_%2 BEFORE %2 ON main.%1 WHEN %3 BEGIN "
                        "SELECT RAISE(ABORT, 'injected write failure'); END")
                    .arg(table, op, condition));
    }
    void stopFailingWrites()
    {
        for (const QString table : {"cards", "groups"})
            for (const QString op : {"INSERT", "UPDATE", "DELETE"})
                execute(QString("DROP TRIGGER IF EXISTS temp.fault_%1_%2").arg(table, op));
    }

    /// Pairs of top-level groups, and of a loose card and a top-level group, that cover each other on the canvas.
    QStringList overlappingContent()
    {
        QList<std::pair<QString, QRectF>> frames;
        for (const GroupRecord &group : groups()) {
            if (!group.parentId)
                frames.append({"group " + group.name, QRectF(group.x, group.y, group.w, group.h)});
        }
        const qsizetype groupCount = frames.size();
        for (const CardRecord &card : cards()) {
            if (!card.groupId)
                frames.append({"card " + card.id.left(4), QRectF(QPointF(card.x, card.y), c().editingCore().cardRenderSize(card))});
        }
        QStringList pairs;
        for (qsizetype i = 0; i < groupCount; ++i) {
            for (qsizetype j = i + 1; j < frames.size(); ++j) {
                if (frames[i].second.intersects(frames[j].second))
                    pairs.append(frames[i].first + " ~ " + frames[j].first);
            }
        }
        return pairs;
    }

    std::shared_ptr<SessionCoordinator> coordinator;

private:
    int m_files = 0;
};

} // namespace zelvo::test
