/*
 * Checks by the address of the text data which rows of an edited list share storage with an
 * earlier list. Each case builds two equal 40-row lists separately, edits one, keeps a copy as the
 * expected values, and then calls shareUnchangedRows. The loop afterwards works out for each row
 * whether sharing is due, from an id lookup and a value comparison, and demands exactly that. It
 * also gathers whether the whole list is untouched, because only then may the list itself be the
 * previous one.
 */
#include "kit/coordinator/core/undo_row_sharing.h"
#include "kit/database/card_record.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>

namespace zelvo::test {
namespace {

/// Rows read afresh: equal values, texts of their own.
QList<CardRecord> freshRows(int count)
{
    QList<CardRecord> rows;
    // The index feeds the id, the reference and x, so a longer call continues the same series:
    // freshRows(41).last() is card-40, an id that a list of 40 rows (card-0 to card-39) lacks.
    for (int i = 0; i < count; ++i) {
        CardRecord card;
        card.id = QStringLiteral("card-%1").arg(i);
        card.sessionId = QStringLiteral("space");
        card.fileRefId = QStringLiteral("ref-%1").arg(i);
        card.x = i;
        rows.append(card);
    }
    return rows;
}

// Whatever the rows' order and changes, every row equal to the previous row of its id comes to share that row's
// texts, every other row keeps its values, and a list unchanged throughout becomes the previous list.
TEST(UndoRowSharingTest, SharesEveryUnchangedRowWhereverItStands)
{
    struct Case
    {
        const char *name;
        std::function<void(QList<CardRecord> &)> change;
    };
    const QList<Case> cases{
        {"nothing changed", [](QList<CardRecord> &) {}},
        {"one row changed in place", [](QList<CardRecord> &rows) { rows[7].x = -1; }},
        {"a row added last", [](QList<CardRecord> &rows) { rows.append(freshRows(41).last()); }},
        {"two rows added last, one changed before them",
         [](QList<CardRecord> &rows) {
             rows[3].y = 9;
             // mid(40) of 42 rows leaves card-40 and card-41, both new to the previous list.
             rows.append(freshRows(42).mid(40));
         }},
        {"a row taken out of the middle", [](QList<CardRecord> &rows) { rows.removeAt(12); }},
        {"rows taken out in two places, one added last",
         [](QList<CardRecord> &rows) {
             rows.removeAt(30);
             rows.removeAt(5);
             rows.append(freshRows(41).last());
         }},
        {"a row moved to the end", [](QList<CardRecord> &rows) { rows.move(2, rows.size() - 1); }},
        {"a row inserted in the middle", [](QList<CardRecord> &rows) { rows.insert(20, freshRows(41).last()); }},
        {"the order reversed", [](QList<CardRecord> &rows) { std::reverse(rows.begin(), rows.end()); }},
        {"every row gone", [](QList<CardRecord> &rows) { rows.clear(); }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const QList<CardRecord> previous = freshRows(40);
        // Built by a second call and not copied from previous: a copy would share its texts from
        // the start and the checks below would prove nothing.
        QList<CardRecord> list = freshRows(40);
        testCase.change(list);
        const QList<CardRecord> expected = list;

        undo_row_sharing::shareUnchangedRows(list, previous);

        ASSERT_EQ(list, expected);
        QHash<QString, const CardRecord *> previousById;
        for (const CardRecord &row : previous)
            previousById.insert(row.id, &row);
        bool unchanged = list.size() == previous.size();
        for (qsizetype i = 0; i < list.size(); ++i) {
            const CardRecord *old = previousById.value(list.at(i).id);
            const bool same = old && *old == list.at(i);
            // An equal row at another position does not count, so the reversed list is not
            // unchanged. The short circuit also guards the index: with 41 rows against 40 the
            // sizes differ, unchanged is already false, and previous.at(40) is not reached.
            unchanged = unchanged && same && old == &previous.at(i);
            // Works in both directions: an equal row must point at the old text, while a changed
            // row (card-7 with x = -1) or a new id must not. The reference is compared because
            // arg() allocates it per row; sessionId comes from one literal, so its address would
            // match in any case.
            EXPECT_EQ(list.at(i).fileRefId.constData() == (old ? old->fileRefId.constData() : nullptr), same)
                << list.at(i).id.toStdString();
        }
        EXPECT_EQ(list.isSharedWith(previous), unchanged);
    }
}

} // namespace
} // namespace zelvo::test
