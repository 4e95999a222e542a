// How the shelf's entries become rows: runs of one group under one header, the rows' identities, and the members
// the panel indents.

#include "app/shelf/shelf_row_policy.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelvo {
namespace {

struct RowsEntrySpec
{
    const char *id;
    std::optional<const char *> token;
    std::optional<const char *> name;
};

std::vector<ShelfStore::Entry> rowsEntries(std::initializer_list<RowsEntrySpec> specs)
{
    std::vector<ShelfStore::Entry> entries;
    qint64 order = 0;
    for (const RowsEntrySpec &spec : specs) {
        ShelfStore::Entry entry;
        entry.item.id = QString::fromLatin1(spec.id);
        entry.item.fileRefId = QStringLiteral("ref-") + entry.item.id;
        entry.item.sortOrder = order++;
        if (spec.token)
            entry.item.groupToken = QString::fromLatin1(*spec.token);
        if (spec.name)
            entry.item.groupName = QString::fromUtf8(*spec.name);
        entry.fileRef.id = entry.item.fileRefId;
        entry.fileRef.currentPath = QStringLiteral("/files/") + entry.item.id;
        entries.push_back(entry);
    }
    return entries;
}

/// "H(token,name:a+b)" for a header, the item id for an item.
QStringList rowsShape(const QList<ShelfRow> &rows)
{
    QStringList shape;
    for (const ShelfRow &row : rows) {
        if (const ShelfRow::GroupHeader *header = row.header())
            shape.append(QStringLiteral("H(%1,%2:%3)").arg(header->token, header->name,
                                                           header->memberIDs.join(u'+')));
        else
            shape.append(row.entry()->item.id);
    }
    return shape;
}

TEST(ShelfRows, RunsOfOneGroupGetOneHeader)
{
    const std::nullopt_t none = std::nullopt;
    const struct
    {
        const char *what;
        std::vector<ShelfStore::Entry> entries;
        QStringList shape;
        QStringList grouped;
    } cases[] = {
        {"empty", rowsEntries({}), {}, {}},
        {"one grouped entry", rowsEntries({{"A", "t", "x"}}), {"H(t,x:A)", "A"}, {"A"}},
        {"token without name", rowsEntries({{"A", "t", none}, {"B", "t", "x"}}), {"A", "H(t,x:B)", "B"}, {"B"}},
        {"name without token", rowsEntries({{"A", none, "x"}, {"B", none, "x"}}), {"A", "B"}, {}},
        {"A A B", rowsEntries({{"A", "a", "x"}, {"B", "a", "x"}, {"C", "b", "y"}}),
         {"H(a,x:A+B)", "A", "B", "H(b,y:C)", "C"}, {"A", "B", "C"}},
        // Only the presence of a name counts inside a run; the header shows the first name.
        {"names differ", rowsEntries({{"A", "t", "x"}, {"B", "t", "y"}, {"C", none, none}, {"D", "t", "x"}}),
         {"H(t,x:A+B)", "A", "B", "C", "H(t,x:D)", "D"}, {"A", "B", "D"}},
        // A member without a name ends the run and is a plain item.
        {"run ended by a nameless member", rowsEntries({{"A", "t", "x"}, {"B", "t", none}, {"C", "t", "x"}}),
         {"H(t,x:A)", "A", "B", "H(t,x:C)", "C"}, {"A", "C"}},
    };
    for (const auto &c : cases) {
        const QList<ShelfRow> rows = ShelfRowPolicy::rows(c.entries);
        EXPECT_EQ(rowsShape(rows), c.shape) << c.what;
        const QSet<QString> grouped = ShelfRowPolicy::groupedMemberIDs(rows);
        EXPECT_EQ(grouped, QSet<QString>(c.grouped.cbegin(), c.grouped.cend())) << c.what;
    }
}

TEST(ShelfRows, IdentitiesTellRunsOfOneGroupApart)
{
    const QList<ShelfRow> rows =
        ShelfRowPolicy::rows(rowsEntries({{"A", "t", "x"}, {"B", std::nullopt, std::nullopt}, {"C", "t", "x"}}));
    QStringList ids;
    for (const ShelfRow &row : rows)
        ids.append(row.id());
    EXPECT_EQ(ids, (QStringList{"group:t:A", "A", "B", "group:t:C", "C"}));
    EXPECT_EQ(ShelfRow::groupHeader(QStringLiteral("t"), QStringLiteral("x"), {}).id(), u"group:t:");
    // The item rows carry their entries whole.
    EXPECT_EQ(rows.at(1).entry()->fileRef.currentPath, u"/files/A");
}

} // namespace
} // namespace zelvo
