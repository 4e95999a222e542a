/*
 * Moves canvas cards between memory and their table, one at a time or in bulk, and decides which
 * way a preview toggle goes. Single writes bind values by name through toArguments, while
 * insertAll binds them by position: columnNames gives the column order and bindColumns streams the
 * values in that same order. Reads go through fromRow, which turns the stored display mode text
 * back into its enumerator. Those four members therefore have to change together when a column is
 * added or moved.
 */
#include "kit/database/card_record.h"

#include "kit/database/enum_names.h"
#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"

#include <algorithm>

namespace zelvo {

using namespace record_columns;

namespace {

using DisplayMode = CardRecord::DisplayMode;

// Both write paths and the read path take the mode's text from this table. Changing a text would
// leave rows stored with the old one unreadable.
constexpr auto kModeNames = makeEnumNames<DisplayMode>(std::pair{DisplayMode::Normal, "normal"},
                                                       std::pair{DisplayMode::Preview, "preview"});

} // namespace

QString cardDisplayModeRawValue(CardRecord::DisplayMode mode)
{
    return kModeNames.toText(mode);
}

std::optional<CardRecord::DisplayMode> cardDisplayModeFromRawValue(QStringView text)
{
    return kModeNames.fromText(text);
}

const QList<CardRecord::DisplayMode> &allCardDisplayModes()
{
    static const QList<DisplayMode> modes{DisplayMode::Normal, DisplayMode::Preview};
    return modes;
}

// One card in normal mode is enough for the toggle to expand: normal plus preview gives true, two
// previews give false. An empty selection also gives false, since any_of finds nothing.
bool previewToggleWillExpand(std::span<const CardRecord> cards)
{
    return std::any_of(cards.begin(), cards.end(),
                       [](const CardRecord &card) { return card.displayMode == DisplayMode::Normal; });
}

// The same rule for callers that hold pointers to cards; each pointer is dereferenced, so none may
// be null.
bool previewToggleWillExpand(std::span<const CardRecord *const> cards)
{
    return std::any_of(cards.begin(), cards.end(),
                       [](const CardRecord *card) { return card->displayMode == DisplayMode::Normal; });
}

// The card's columns without id, session_id and file_ref_id, so writing just these leaves a card's
// identity, space and file untouched. The names have to match those in columnNames.
const QStringList &CardRecord::canvasReplayColumns()
{
    static const QStringList names{
        QStringLiteral("group_id"),     QStringLiteral("x"),    QStringLiteral("y"),
        QStringLiteral("z_order"),      QStringLiteral("display_mode"), QStringLiteral("slot"),
        QStringLiteral("slot_order"),   QStringLiteral("slot_entered_at"),
    };
    return names;
}

// The order matters here: insertAll hands this list to insertRows, and bindColumns supplies values
// by position. Swapping x and y in one place alone would store the coordinates the wrong way round
// without an error.
const QStringList &CardRecord::columnNames()
{
    static const QStringList names{
        QStringLiteral("id"),         QStringLiteral("session_id"), QStringLiteral("file_ref_id"),
        QStringLiteral("group_id"),   QStringLiteral("x"),          QStringLiteral("y"),
        QStringLiteral("z_order"),    QStringLiteral("display_mode"), QStringLiteral("slot"),
        QStringLiteral("slot_order"), QStringLiteral("slot_entered_at"),
    };
    return names;
}

CardRecord CardRecord::fromRow(const Row &row)
{
    CardRecord record;
    record.id = row.text(u"id");
    record.sessionId = row.text(u"session_id");
    record.fileRefId = row.text(u"file_ref_id");
    record.groupId = row.optionalText(u"group_id");
    record.x = row.real(u"x");
    record.y = row.real(u"y");
    record.zOrder = row.int64(u"z_order");
    // Decoded through the name table, so a text other than "normal" or "preview" is not silently
    // mapped to a default mode.
    record.displayMode = requiredEnum(row, u"display_mode", &cardDisplayModeFromRawValue);
    record.slot = row.optionalText(u"slot");
    record.slotOrder = row.int64(u"slot_order");
    record.slotEnteredAt = row.optionalDate(u"slot_entered_at");
    return record;
}

SqlNamedArguments CardRecord::toArguments() const
{
    return {
        {QStringLiteral(":id"), id},
        {QStringLiteral(":session_id"), sessionId},
        {QStringLiteral(":file_ref_id"), fileRefId},
        {QStringLiteral(":group_id"), groupId},
        {QStringLiteral(":x"), x},
        {QStringLiteral(":y"), y},
        {QStringLiteral(":z_order"), zOrder},
        {QStringLiteral(":display_mode"), cardDisplayModeRawValue(displayMode)},
        {QStringLiteral(":slot"), slot},
        {QStringLiteral(":slot_order"), slotOrder},
        {QStringLiteral(":slot_entered_at"), slotEnteredAt},
    };
}

// Streams one value per column, eleven in all, in the order of columnNames. Unset optionals must
// still be streamed, because leaving one out would shift the values after it into the wrong
// columns.
void CardRecord::bindColumns(record_persistence::RowBinder &row) const
{
    row << id << sessionId << fileRefId << groupId << x << y << zOrder << kModeNames.toLatin1(displayMode) << slot
        << slotOrder << slotEnteredAt;
}

void CardRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

// The records are not turned into named argument lists here; the callback binds the record at the
// given index straight into the row. It captures the span by reference, so the records must stay
// alive until insertRows returns.
void CardRecord::insertAll(Database &db, std::span<const CardRecord> records)
{
    record_persistence::insertRows(db, databaseTableName(), columnNames(), records.size(),
                                   [&](std::size_t index, record_persistence::RowBinder &row) {
                                       records[index].bindColumns(row);
                                   });
}

void CardRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments());
}

// The id finds the row, and the column list limits what is written, so a moved card can store x
// and y without overwriting its slot fields.
void CardRecord::update(Database &db, const QStringList &columns) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments(), columns);
}

bool CardRecord::deleteOne(Database &db, const QString &id)
{
    return record_persistence::deleteRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
}

std::optional<CardRecord> CardRecord::fetchOne(Database &db, const QString &id)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
    // No row with this id is an ordinary result and gives nothing, whereas a row that exists still
    // has to decode in fromRow.
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
