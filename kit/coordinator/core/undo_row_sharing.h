#pragma once

// Sharing the texts of unchanged rows between the states that consecutive history steps record.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace zelvo::undo_row_sharing {

/// Makes the rows of `list` that equal a row of `previous` (the row of the same id) copies of that row, so their
/// texts share storage, and the whole list a copy of `previous` when nothing changed: fifty snapshots of a large space
/// then cost little more than one. Rows that are copies already (as the rows kept between edits are) leave the list
/// unchanged and uncopied. Ids are unique within each list.
template<typename Record>
void shareUnchangedRows(QList<Record> &list, const QList<Record> &previous)
{
    if (list.isSharedWith(previous))
        return;
    // A row is looked for where the rows before it put it (lists of one space mostly keep their order, and a row
    // written or taken out shifts those after it by one), then by id. Once every row of `previous` was found, the
    // rows left are new ones and need no look-up.
    QHash<QString, qsizetype> index;
    qsizetype shift = 0;
    qsizetype found = 0;
    const auto at = [&](const Record &row, qsizetype position) -> const Record * {
        if (position >= 0 && position < previous.size() && previous.at(position).id == row.id)
            return &previous.at(position);
        return nullptr;
    };
    const auto previousRow = [&](const Record &row, qsizetype position) -> const Record * {
        if (found == previous.size())
            return nullptr;
        for (const qsizetype candidate : {position + shift, position + shift + 1}) {
            if (const Record *old = at(row, candidate)) {
                shift = candidate - position;
                return old;
            }
        }
        if (index.isEmpty()) {
            index.reserve(previous.size());
            for (qsizetype i = 0; i < previous.size(); ++i)
                index.insert(previous.at(i).id, i);
        }
        const auto indexed = index.constFind(row.id);
        if (indexed == index.cend())
            return nullptr;
        shift = *indexed - position;
        return &previous.at(*indexed);
    };
    bool unchanged = list.size() == previous.size();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Record &row = std::as_const(list).at(i);
        const Record *old = previousRow(row, i);
        if (old)
            ++found;
        if (!old || !(*old == row)) {
            unchanged = false;
            continue;
        }
        unchanged = unchanged && old == &previous.at(i);
        if (row.id.constData() != old->id.constData())
            list[i] = *old;
    }
    if (unchanged)
        list = previous;
}

/// What `shareUnchangedRows` does, when `list` is known to have come from `previous` by changing only the rows whose
/// ids are in `changed` and adding rows after the last one of `previous`: every other row stands where it stood and
/// shares its storage, so that only the named rows need a look. `positions` tells where a row stands by id, in
/// `list` or in a later list of the same rows: each named row is checked, id and all, at the place it gives. False, with the rows of `list` still as they are or shared where equal, when `list` does not bear that out
/// (a named row is not where `positions` has it, or `list` is shorter): `shareUnchangedRows` then does the rest.
template<typename Record>
bool shareNamedRows(QList<Record> &list, const QList<Record> &previous, const QSet<QString> &changed,
                    const QHash<QString, qsizetype> &positions)
{
    if (list.isSharedWith(previous))
        return true;
    if (list.size() < previous.size())
        return false;
    bool unchanged = list.size() == previous.size();
    for (const QString &id : changed) {
        const qsizetype position = positions.value(id, -1);
        if (position < 0 || position >= list.size() || std::as_const(list).at(position).id != id)
            return false;
        if (position >= previous.size()) {
            unchanged = false; // a row that came
            continue;
        }
        const Record &old = previous.at(position);
        const Record &row = std::as_const(list).at(position);
        if (old.id != id)
            return false;
        if (!(old == row)) {
            unchanged = false;
            continue;
        }
        if (row.id.constData() != old.id.constData())
            list[position] = old;
    }
    if (unchanged)
        list = previous;
    return true;
}

} // namespace zelvo::undo_row_sharing
