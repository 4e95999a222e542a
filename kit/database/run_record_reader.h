#pragma once

#include "kit/database/file_ref_record.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/sql_value.h"

#include <QString>

#include <functional>
#include <stdexcept>

namespace zelvo {

class Database;

/// Reads the rows a plan run goes through (its items, batch by batch, and their file references) column by column
/// in a fixed order, without building a named row for each: a run reads every item and every reference once.
///
/// It decodes the usual stored forms only. A value in any other form (a type the column does not normally hold, an
/// enumeration text it does not know, text where it expects none) ends the read with `Unusual`, and the caller reads
/// the same rows again through the records' own `fromRow`, which decides (and fails) as it always has.
class RunRecordReader
{
public:
    /// The rows hold a value this reader leaves to the records' own decoding.
    class Unusual : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    /// Runs `SELECT <every column of file_refs> FROM file_refs AS f <tail>` with `arguments` (text, integers and
    /// NULL only) and hands each row over as a record.
    static void fileRefs(Database &db, const QString &tail, const SqlArguments &arguments,
                         const std::function<void(FileRefRecord &&)> &onRecord);

    /// Runs `SELECT rowid, <every column of plan_items> FROM plan_items AS pi <tail>` and hands each row over as a
    /// record with its rowid.
    static void planItems(Database &db, const QString &tail, const SqlArguments &arguments,
                          const std::function<void(PlanItemRecord &&, qint64 rowId)> &onRecord);

    /// As `planItems`, each item with its file reference (nothing when the item's reference has no row), read in the
    /// same statement: `SELECT ... FROM plan_items AS pi LEFT JOIN file_refs AS f ON f.id = pi.file_ref_id <tail>`.
    static void planItemsWithRefs(
        Database &db, const QString &tail, const SqlArguments &arguments,
        const std::function<void(PlanItemRecord &&, qint64 rowId, std::optional<FileRefRecord> &&)> &onRecord);
};

} // namespace zelvo
