/*
 * Gives the shelf tests a common base: a canvas fixture extended with a shelf store that works on
 * the same database queue. Tests prepare rows directly through the queue, call the store, and then
 * read the table back, so results are judged by what was stored. Rows written here skip the
 * store's own checks and numbering, which lets a test start from gaps or unusual orders.
 */
#pragma once

#include "tests/kit/store/canvas_fixture.h"

#include "kit/database/database.h"
#include "kit/database/record_persistence.h"
#include "kit/database/shelf_item_record.h"
#include "kit/shelf/shelf_store.h"
#include "tests/support/expect_error.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo::test {

using ShelfError = ShelfStore::StoreError;

inline void expectShelfError(const std::function<void()> &body, const ShelfError &expected)
{
    expectThrowsExactly(body, expected);
}

/// A space with a canvas, a shelf store over the same database, and readers of the shelf's rows.
class ShelfFixture : public CanvasFixture
{
protected:
    // The base class is fully constructed before this member, so the queue it hands over has
    // already been initialised.
    ShelfStore shelf{queue};

    /// A shelf row written directly, outside the store.
    ShelfItemRecord putOnShelf(const QString &refId, qint64 sortOrder, const std::optional<QString> &source = {},
                               const std::optional<QString> &groupToken = {})
    {
        // The sort order is stored as given, without moving other rows. A group token also yields
        // a name, "g" becoming "Group g"; without a token both stay empty.
        ShelfItemRecord item;
        item.id = newIdentifier();
        item.fileRefId = refId;
        item.sortOrder = sortOrder;
        item.addedAt = at(1);
        item.sourceSessionId = source;
        item.groupToken = groupToken;
        if (groupToken)
            item.groupName = QStringLiteral("Group ") + *groupToken;
        queue->write([&](Database &db) { item.insert(db); });
        return item;
    }

    /// A shelf-only file reference.
    QString shelfRef(const QString &name) { return addRef(std::nullopt, QStringLiteral("/shelf/") + name); }

    // The id settles ties, so rows with equal sort orders still come back in a fixed order.
    std::vector<ShelfItemRecord> rows()
    {
        return queue->read([](Database &db) {
            return fetchRecords<ShelfItemRecord>(db, "SELECT * FROM shelf_items ORDER BY sort_order, id");
        });
    }

    /// The held file references in shelf order.
    QStringList shelfRefs()
    {
        QStringList refs;
        for (const ShelfItemRecord &item : rows())
            refs.append(item.fileRefId);
        return refs;
    }

    /// True when the stored sort orders are 0 … n-1 in shelf order.
    ::testing::AssertionResult isDense()
    {
        // Compares each row's number with its position: stored orders 0 and 7 fail at item 1. An
        // empty shelf passes.
        const std::vector<ShelfItemRecord> items = rows();
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (items[index].sortOrder != qint64(index))
                return ::testing::AssertionFailure() << "item " << index << " has sort order " << items[index].sortOrder;
        }
        return ::testing::AssertionSuccess();
    }

    // Gives the first match in shelf order, or nothing when the file is not on the shelf.
    std::optional<ShelfItemRecord> itemOf(const QString &refId)
    {
        for (const ShelfItemRecord &item : rows()) {
            if (item.fileRefId == refId)
                return item;
        }
        return std::nullopt;
    }

    bool summaryStale(const QString &groupId)
    {
        return scalar("SELECT summary_stale FROM groups WHERE id = ?", {groupId}) == QStringLiteral("1");
    }
};

} // namespace zelvo::test
