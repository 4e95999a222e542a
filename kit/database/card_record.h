#pragma once

#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace zelvo {

class Database;

namespace record_persistence {
class RowBinder;
}

/// One placement of a file reference on a space's canvas: a row of "cards". Cards have no decoding defaults.
struct CardRecord
{
    enum class DisplayMode { Normal, Preview };

    QString id;
    QString sessionId;
    QString fileRefId;
    /// The containing group or block; nothing for a loose card.
    std::optional<QString> groupId;
    double x = 0;
    double y = 0;
    qint64 zOrder = 0;
    DisplayMode displayMode = DisplayMode::Normal;
    /// The lane inside the containing block; nothing for the unsorted lane.
    std::optional<QString> slot;
    qint64 slotOrder = 0;
    std::optional<QDateTime> slotEnteredAt;

    /// The columns that restoring a captured canvas state writes: everything but the card's identity.
    static const QStringList &canvasReplayColumns();

    static QString databaseTableName() { return QStringLiteral("cards"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError` for a missing or NULL required column or an unknown "display_mode".
    static CardRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Inserts the records in order, many rows to one statement; the same rows as `insert` of each. A failing row
    /// fails the call, which the caller's transaction then rolls back whole.
    static void insertAll(Database &db, std::span<const CardRecord> records);
    /// Writes every column, or only `columns`. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    void update(Database &db, const QStringList &columns) const;
    static bool deleteOne(Database &db, const QString &id);
    static std::optional<CardRecord> fetchOne(Database &db, const QString &id);

    friend bool operator==(const CardRecord &, const CardRecord &) = default;

private:
    /// Binds the columns in the order of `columnNames`, as `toArguments` gives them.
    void bindColumns(record_persistence::RowBinder &row) const;
};

QString cardDisplayModeRawValue(CardRecord::DisplayMode mode);
std::optional<CardRecord::DisplayMode> cardDisplayModeFromRawValue(QStringView text);
/// Normal, preview.
const QList<CardRecord::DisplayMode> &allCardDisplayModes();

/// Whether toggling the preview of these cards enlarges them: true when any card is in normal mode.
bool previewToggleWillExpand(std::span<const CardRecord> cards);
bool previewToggleWillExpand(std::span<const CardRecord *const> cards);

} // namespace zelvo
