/*
 * Repairs rows whose foreign keys point at nothing, and manages the recovery copies that go with
 * such a repair. `prepareOrphanRepairBackup` makes a checked copy beside the database;
 * `repairForeignKeyOrphans` then works inside a transaction the caller owns, first saving file
 * references that are still in use and only then deleting or detaching what is left. Marker files
 * next to the copies carry state between starts: one function looks for the newest usable marked
 * copy, another removes the markers.
 */
#include "kit/database/orphan_repair.h"

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/startup_error.h"
#include "kit/database/startup_reason_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>

namespace zelvo::DatabaseManager {

namespace {

// Bounds the check-and-repair loop, as deleting a row can orphan the rows that point at it. A
// chain of three such tables can take three repairing passes and a fourth that finds nothing.
constexpr int kMaximumRepairPasses = 8;

QString orphanPrefix()
{
    return QString::fromLatin1(kOrphanRepairBackupPrefix);
}

// `suffix()` is the part after the last dot, so a name ending in ".sqlite" matches while its
// marker, ending in ".sqlite.pending", does not.
bool isOrphanRepairCopyName(const QString &name)
{
    return name.startsWith(orphanPrefix()) && QFileInfo(name).suffix() == QLatin1String("sqlite");
}

} // namespace

// The base class is initialized first and gets a copy; only then is the text moved into the
// member.
OrphanRepairError::OrphanRepairError(QString text)
    : Error(text)
    , m_text(std::move(text))
{
}

OrphanRepairError OrphanRepairError::unsafeToRepair(const QString &text)
{
    return OrphanRepairError(text);
}

// One reported row is enough for the answer, so the full list of violations is not collected.
bool hasForeignKeyOrphans(Database &db)
{
    return db.fetchOne(QStringLiteral("PRAGMA foreign_key_check")).has_value();
}

QString prepareOrphanRepairBackup(DatabaseQueue &source, const QString &databasePath,
                                  const QSet<QString> &appliedIdentifiers, const BackupValidator &validator)
{
    // The copy goes into the database's own folder, which is therefore the folder to pass to the
    // functions that look for copies and markers.
    const QDir folder(QFileInfo(databasePath).absolutePath());
    const QString name = newRecoveryCopyName(orphanPrefix());
    const QString path = folder.filePath(name);
    try {
        writeRecoveryCopy(source, path);
    } catch (const std::exception &error) {
        throw StartupError::backupFailed(databasePath,
                                         startupReasonText(QT_TRANSLATE_NOOP("Kit", "孤儿修复前恢复点写入失败（%@）：%@"),
                                                           {name, localizedDescription(error)}));
    }

    bool valid = false;
    // A given validator replaces the whole default check, including the SQLite integrity test.
    if (validator) {
        valid = validator(path);
    } else {
        DatabaseQueue::Options options;
        // Read-only and without creation, so that checking cannot alter the copy or put an empty
        // database in place of a missing one.
        options.readOnly = true;
        options.createIfMissing = false;
        auto copy = DatabaseQueue::open(path, options);
        const DatabaseMigrator migrator = DatabaseManager::migrator();
        valid = copy->read([&](Database &db) {
            // The sets must be equal: a missing migration fails the check just as an additional
            // one does. The integrity test runs only after they match.
            return migrator.appliedIdentifiers(db) == appliedIdentifiers && quickCheckPasses(db);
        });
    }
    if (!valid) {
        throw StartupError::backupFailed(
            databasePath,
            startupReasonText(QT_TRANSLATE_NOOP("Kit", "孤儿修复前恢复点未通过迁移记录或 SQLite 完整性校验（%@）"), {name}));
    }
    // Locking comes after validation, and the success line is printed last, so it appears only for
    // a copy that got through both.
    makeBackupReadOnlyAndVerify(path, databasePath);
    printBackupStatus(QStringLiteral("[QXT-492][backup] created=") + name + QStringLiteral(" integrity=ok"));
    return path;
}

void rehomeOrphanFileRefs(Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "rehomeOrphanFileRefs", "must run inside the caller's transaction");
    if (!db.tableExists(QStringLiteral("file_refs")) || !db.tableExists(QStringLiteral("sessions")))
        return;

    // Each candidate is a subquery that finds a space using the file reference. The join with
    // `sessions` drops spaces that no longer exist, and `MIN` makes the choice repeatable: cards
    // in "s3" and "s2" give "s2", no cards give NULL. Tables absent from this schema version are
    // left out.
    QStringList candidates;
    if (db.tableExists(QStringLiteral("cards"))) {
        candidates.append(QStringLiteral(
            "(SELECT MIN(c.session_id) FROM cards c JOIN sessions s ON s.id = c.session_id\n"
            " WHERE c.file_ref_id = file_refs.id)"));
    }
    if (db.tableExists(QStringLiteral("plan_items")) && db.tableExists(QStringLiteral("plans"))) {
        candidates.append(QStringLiteral(
            "(SELECT MIN(p.session_id) FROM plan_items pi JOIN plans p ON p.id = pi.plan_id\n"
            " JOIN sessions s ON s.id = p.session_id WHERE pi.file_ref_id = file_refs.id)"));
    }
    if (db.tableExists(QStringLiteral("associations"))) {
        candidates.append(QStringLiteral(
            "(SELECT MIN(a.session_id) FROM associations a JOIN sessions s ON s.id = a.session_id\n"
            " WHERE a.from_ref_id = file_refs.id OR a.to_ref_id = file_refs.id)"));
    }
    if (!candidates.isEmpty()) {
        // `COALESCE` takes the first candidate that is not NULL, so the order above is a priority:
        // cards, then plans, then associations.
        const QString survivor = QStringLiteral("COALESCE(") + candidates.join(QStringLiteral(", "))
            + QLatin1Char(')');
        // The survivor is tested again in the condition so that references without one keep their
        // old value for the shelf step and the general repair, instead of being set to NULL here.
        db.execute(QStringLiteral("UPDATE file_refs SET session_id = ") + survivor
                   + QStringLiteral("\nWHERE session_id IS NOT NULL AND session_id NOT IN (SELECT id FROM sessions)\n"
                                    "  AND ")
                   + survivor + QStringLiteral(" IS NOT NULL"));
    }

    // What is still orphaned now has no surviving space. References held by the shelf must not
    // fall to the general repair, which could delete them.
    if (!db.tableExists(QStringLiteral("shelf_items")))
        return;
    const auto columns = db.columns(QStringLiteral("file_refs"));
    const auto sessionColumn = std::find_if(columns.begin(), columns.end(), [](const ColumnInfo &column) {
        return column.name == QLatin1String("session_id");
    });
    // Where the schema allows a reference without a space, detaching it keeps the shelf item's
    // file.
    if (sessionColumn != columns.end() && !sessionColumn->notNull) {
        db.execute(QStringLiteral("UPDATE file_refs SET session_id = NULL\n"
                                  "WHERE session_id IS NOT NULL AND session_id NOT IN (SELECT id FROM sessions)\n"
                                  "  AND EXISTS (SELECT 1 FROM shelf_items WHERE file_ref_id = file_refs.id)"));
        return;
    }
    const auto count = db.fetchScalar(QStringLiteral(
        "SELECT count(*) FROM file_refs\n"
        "WHERE session_id NOT IN (SELECT id FROM sessions)\n"
        "  AND EXISTS (SELECT 1 FROM shelf_items WHERE file_ref_id = file_refs.id)"));
    const qint64 stranded = count ? count->toInt64() : 0;
    // With a NOT NULL column there is no valid value left to store, so the repair refuses.
    // Throwing leaves it to the caller to roll back its transaction, including the moves made
    // above.
    if (stranded > 0) {
        throw OrphanRepairError::unsafeToRepair(startupReasonText(
            QT_TRANSLATE_NOOP("Kit", "%@ 个暂存架持有的文件引用其来源空间已不存在，而当前库版本不允许无来源引用"),
            {QString::number(stranded)}));
    }
}

int repairForeignKeyOrphans(Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "repairForeignKeyOrphans", "must run inside the caller's transaction");
    // Has to come first: the loop below treats every violation alike and would delete file
    // references that a surviving space or the shelf still uses.
    rehomeOrphanFileRefs(db);

    int repaired = 0;
    for (int pass = 0; pass < kMaximumRepairPasses; ++pass) {
        // Checked afresh in each pass, and read completely before any row is changed. After the
        // eighth pass there is no further check, so the returned count does not tell whether
        // orphans remain.
        const auto violations = db.fetchAll(QStringLiteral("PRAGMA foreign_key_check"));
        if (violations.empty())
            break;
        for (const Row &violation : violations) {
            const SqlValue &rowid = violation.value(u"rowid");
            if (rowid.isNull())
                continue;
            // The table name comes from the database itself; it is quoted, never spliced raw.
            const QString table = quoteIdentifier(violation.value(u"table").toText());
            const qint64 fkid = violation.value(u"fkid").toInt64();
            const auto keys = db.fetchAll(QStringLiteral("PRAGMA foreign_key_list(") + table + QLatin1Char(')'));
            // `fkid` in the check's result is the `id` in the table's key list. A key over several
            // columns has several rows with that id and the first is taken; one NULL column is
            // enough for SQLite to stop enforcing such a key.
            const auto key = std::find_if(keys.begin(), keys.end(),
                                          [&](const Row &row) { return row.value(u"id").toInt64() == fkid; });
            if (key == keys.end())
                continue;
            if (key->value(u"on_delete").toText().toUpper() == QLatin1String("SET NULL")) {
                db.execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                               + quoteIdentifier(key->value(u"from").toText())
                               + QStringLiteral(" = NULL WHERE rowid = ?"),
                           {rowid.toInt64()});
            } else {
                db.execute(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE rowid = ?"),
                           {rowid.toInt64()});
            }
            // Counts statements, not rows: a row with two broken keys that both call for deletion
            // is listed twice and adds 2, though the second delete finds nothing.
            ++repaired;
        }
    }
    return repaired;
}

std::optional<QString> latestPendingOrphanRepairBackup(const QString &folder)
{
    const QDir dir(folder);
    QStringList pending;
    for (const QString &name : visibleEntryNames(folder)) {
        if (isOrphanRepairCopyName(name)
            && QFileInfo::exists(dir.filePath(name + QString::fromLatin1(kPendingMarkerSuffix))))
            pending.append(name);
    }
    // Descending name order stands for newest first, which depends on the generated part of the
    // name sorting by time.
    std::sort(pending.begin(), pending.end(), std::greater<QString>());
    DatabaseQueue::Options options;
    options.readOnly = true;
    options.createIfMissing = false;
    for (const QString &name : pending) {
        const QString path = dir.filePath(name);
        try {
            auto copy = DatabaseQueue::open(path, options);
            if (copy->read([](Database &db) { return quickCheckPasses(db); }))
                return path;
        } catch (const std::exception &) {
            // An unreadable copy cannot serve as a recovery point; try the next older one.
        }
    }
    return std::nullopt;
}

// Matches the full ".sqlite.pending" ending, so the copies themselves are never selected. The
// result of each removal is ignored; a marker that cannot be deleted stays and its copy is still
// found as pending.
void clearPendingOrphanRepairMarkers(const QString &folder)
{
    const QDir dir(folder);
    const QString suffix = QStringLiteral(".sqlite") + QString::fromLatin1(kPendingMarkerSuffix);
    for (const QString &name : visibleEntryNames(folder)) {
        if (name.startsWith(orphanPrefix()) && name.endsWith(suffix))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace zelvo::DatabaseManager
