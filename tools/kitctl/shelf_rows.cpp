// `kitctl shelf rows --db FILE`: the shelf panel's rows as the panel lists them, with each item's put-back entry.

#include "tools/kitctl/kitctl.h"

#include "app/shelf/shelf_put_back_states.h"
#include "app/shelf/shelf_row_policy.h"
#include "kit/shelf/shelf_store.h"

#include <nlohmann/json.hpp>

namespace zelvo::kitctl {

namespace {

// Prints the shelf's rows as an indented JSON array, in the order ShelfRowPolicy::rows puts them.
// The entries are read once and feed both the rows and the put-back states; shelfRowJson then
// joins the two for each row by item id.
constexpr const char *kShelfRowsUsage = "usage: kitctl shelf rows --db FILE\n";

// A header row lists its member ids and carries no put-back entry, while an item row is looked up
// in both grouped and states under entry.item.id, not under the row's own id.
nlohmann::json shelfRowJson(const ShelfRow &row, const QSet<QString> &grouped,
                            const QHash<QString, ShelfPutBackPolicy::MenuState> &states)
{
    if (const ShelfRow::GroupHeader *header = row.header()) {
        nlohmann::json members = nlohmann::json::array();
        for (const QString &id : header->memberIDs)
            members.push_back(id.toStdString());
        return {{"kind", "groupHeader"},
                {"id", row.id().toStdString()},
                {"token", header->token.toStdString()},
                {"name", header->name.toStdString()},
                {"memberIDs", members}};
    }
    // A row without a header is taken to be an item, so the header branch has to return before
    // this dereference.
    const ShelfStore::Entry &entry = *row.entry();
    // An item absent from states counts as hidden, which leaves it with a state but no title.
    const ShelfPutBackPolicy::MenuState state = states.value(entry.item.id, ShelfPutBackPolicy::MenuState::hidden());
    nlohmann::json putBack{{"state", ShelfPutBackPolicy::menuStateKindName(state.kind).toStdString()}};
    if (state.isShown())
        putBack["title"] = state.title().toStdString();
    return {{"kind", "item"},
            {"id", row.id().toStdString()},
            {"fileRefId", entry.fileRef.id.toStdString()},
            {"path", entry.fileRef.currentPath.toStdString()},
            {"grouped", grouped.contains(entry.item.id)},
            {"putBack", putBack}};
}

int shelfRows(const QStringList &args)
{
    const Invocation invocation =
        parseAndOpen(args, {QString::fromLatin1(kShelfRowsUsage), {}, {}, 0, 0, DatabaseUse::Existing});
    const std::vector<ShelfStore::Entry> entries = ShelfStore(invocation.db).entries();
    const QList<ShelfRow> rows = ShelfRowPolicy::rows(entries);
    // Membership is gathered from the whole list before the loop, because shelfRowJson sees one
    // row at a time.
    const QSet<QString> grouped = ShelfRowPolicy::groupedMemberIDs(rows);
    const QHash<QString, ShelfPutBackPolicy::MenuState> states = readShelfPutBackStates(invocation.db, entries);
    nlohmann::json result = nlohmann::json::array();
    for (const ShelfRow &row : rows)
        result.push_back(shelfRowJson(row, grouped, states));
    printLine(QString::fromStdString(result.dump(2)));
    return kExitSuccess;
}

const SubcommandRegistrar shelfRowsCommand("shelf", "rows", shelfRows);

} // namespace

} // namespace zelvo::kitctl
