/*
 * Converts group records between their in-memory form and rows of the "groups" table, and forwards
 * single-row writes, deletes and lookups to the shared persistence helpers. On the way in, a
 * fetched row passes through `fromRow`, which turns stored texts into enumerators and JSON texts
 * into structs. On the way out, `toArguments` reverses each conversion, and both inserts and
 * updates bind what it returns. The enum name tables serve both directions, so a text written by
 * one is the text the other looks up. A new column has to be added to the column list, the row
 * reader and the arguments together.
 */
#include "kit/database/group_record.h"

#include "kit/database/enum_names.h"
#include "kit/database/json_members.h"
#include "kit/database/record_columns.h"
#include "kit/database/record_persistence.h"
#include "kit/database/stored_json.h"

namespace zelvo {

using namespace record_columns;

namespace {

using Action = GroupRecord::Action;
using Kind = GroupRecord::Kind;
using ArrangementRule = GroupRecord::ArrangementRule;
using DisplayStyle = GroupRecord::DisplayStyle;

// These texts are what the "action" column holds, so they are a storage format: changing one makes
// `fromRow` reject rows already written with the old text. They need not mirror the enumerator, as
// "cleanup_suggest" for `CleanupSuggest` shows.
constexpr auto kActionNames = makeEnumNames<Action>(std::pair{Action::Move, "move"},
                                                    std::pair{Action::CleanupSuggest, "cleanup_suggest"},
                                                    std::pair{Action::Keep, "keep"});
constexpr auto kKindNames = makeEnumNames<Kind>(std::pair{Kind::Plain, "plain"}, std::pair{Kind::Flow, "flow"},
                                                std::pair{Kind::Calendar, "calendar"});
constexpr auto kRuleNames = makeEnumNames<ArrangementRule>(
    std::pair{ArrangementRule::Compact, "compact"}, std::pair{ArrangementRule::Name, "name"},
    std::pair{ArrangementRule::Type, "type"}, std::pair{ArrangementRule::Modified, "modified"});
constexpr auto kStyleNames = makeEnumNames<DisplayStyle>(std::pair{DisplayStyle::Cards, "cards"},
                                                         std::pair{DisplayStyle::Thumbnails, "thumbnails"});

} // namespace

QString groupActionRawValue(GroupRecord::Action action)
{
    return kActionNames.toText(action);
}

std::optional<GroupRecord::Action> groupActionFromRawValue(QStringView text)
{
    return kActionNames.fromText(text);
}

QString groupKindRawValue(GroupRecord::Kind kind)
{
    return kKindNames.toText(kind);
}

std::optional<GroupRecord::Kind> groupKindFromRawValue(QStringView text)
{
    return kKindNames.fromText(text);
}

const QList<GroupRecord::Kind> &allGroupKinds()
{
    // Written out by hand apart from `kKindNames`, so a new kind has to be added to both. Built on
    // the first call and then shared, which keeps the returned reference valid for later callers.
    static const QList<Kind> kinds{Kind::Plain, Kind::Flow, Kind::Calendar};
    return kinds;
}

QString arrangementRuleRawValue(GroupRecord::ArrangementRule rule)
{
    return kRuleNames.toText(rule);
}

std::optional<GroupRecord::ArrangementRule> arrangementRuleFromRawValue(QStringView text)
{
    return kRuleNames.fromText(text);
}

const QList<GroupRecord::ArrangementRule> &allArrangementRules()
{
    static const QList<ArrangementRule> rules{ArrangementRule::Compact, ArrangementRule::Name, ArrangementRule::Type,
                                              ArrangementRule::Modified};
    return rules;
}

QString displayStyleRawValue(GroupRecord::DisplayStyle style)
{
    return kStyleNames.toText(style);
}

std::optional<GroupRecord::DisplayStyle> displayStyleFromRawValue(QStringView text)
{
    return kStyleNames.fromText(text);
}

const QList<GroupRecord::DisplayStyle> &allDisplayStyles()
{
    static const QList<DisplayStyle> styles{DisplayStyle::Cards, DisplayStyle::Thumbnails};
    return styles;
}

// Stores the coordinates unchecked. The refusal of a non-finite one comes later, when
// `toArguments` dumps this value to text.
nlohmann::json GroupRecord::StowAnchor::toJson() const
{
    return nlohmann::json{{"collapsed", collapsed}, {"x", x}, {"y", y}};
}

GroupRecord::StowAnchor GroupRecord::StowAnchor::fromJson(const nlohmann::json &json)
{
    using namespace json_members;
    // Comes first because the member lookups below presuppose an object; an array or a bare number
    // fails here.
    requireObject(json, "stow anchor");
    StowAnchor anchor;
    anchor.x = requiredNumber(json, "x");
    anchor.y = requiredNumber(json, "y");
    anchor.collapsed = requiredBool(json, "collapsed");
    return anchor;
}

const QStringList &GroupRecord::columnNames()
{
    // The names carry no colon; `toArguments` gives the same names in the same order with ":" in
    // front, so "z_order" here is ":z_order" there.
    static const QStringList names{
        QStringLiteral("id"),           QStringLiteral("session_id"),      QStringLiteral("name"),
        QStringLiteral("name_source"),  QStringLiteral("suggested_dest"),  QStringLiteral("dest_source"),
        QStringLiteral("action"),       QStringLiteral("x"),               QStringLiteral("y"),
        QStringLiteral("w"),            QStringLiteral("h"),               QStringLiteral("collapsed"),
        QStringLiteral("parent_id"),    QStringLiteral("z_order"),         QStringLiteral("stow_anchor"),
        QStringLiteral("note"),         QStringLiteral("summary"),         QStringLiteral("summary_source"),
        QStringLiteral("color"),        QStringLiteral("summary_stale"),   QStringLiteral("kind"),
        QStringLiteral("block_config"), QStringLiteral("slot"),            QStringLiteral("slot_order"),
        QStringLiteral("slot_entered_at"), QStringLiteral("manual_width"), QStringLiteral("manual_height"),
        QStringLiteral("auto_arrange"), QStringLiteral("arrangement_rule"), QStringLiteral("display_style"),
    };
    return names;
}

// Leaves `isCalendarRow` at its default of false, since no column backs it. As the defaulted `==`
// compares that flag too, a record that had it set is not equal to the same record read back.
GroupRecord GroupRecord::fromRow(const Row &row)
{
    GroupRecord record;
    record.id = row.text(u"id");
    record.sessionId = row.text(u"session_id");
    record.name = row.text(u"name");
    // Required and optional enumerations differ on NULL: `name_source` and `action` must hold a
    // text, while `dest_source` and `summary_source` may be absent.
    record.nameSource = requiredEnum(row, u"name_source", &sourceFromRawValue);
    record.suggestedDest = row.optionalText(u"suggested_dest");
    record.destSource = optionalEnum(row, u"dest_source", &sourceFromRawValue);
    record.action = requiredEnum(row, u"action", &groupActionFromRawValue);
    record.x = row.real(u"x");
    record.y = row.real(u"y");
    record.w = row.real(u"w");
    record.h = row.real(u"h");
    record.collapsed = row.boolean(u"collapsed");
    record.parentId = row.optionalText(u"parent_id");
    // NULL becomes 0 here and the difference is then lost: a row with a NULL "z_order" that is
    // read and written back in full holds 0 afterwards. The same goes for the other columns read
    // with a fallback.
    record.zOrder = row.optionalInt64(u"z_order").value_or(0);
    record.stowAnchor = optionalJson(row, u"stow_anchor", &StowAnchor::fromJson);
    record.note = row.optionalText(u"note");
    record.summary = row.optionalText(u"summary");
    record.summarySource = optionalEnum(row, u"summary_source", &sourceFromRawValue);
    record.color = row.optionalText(u"color");
    record.summaryStale = row.boolean(u"summary_stale");
    // The fallback covers only an absent value. NULL gives `Plain`, but an unrecognised text
    // throws rather than turning a block into a plain group.
    record.kind = enumOr(row, u"kind", &groupKindFromRawValue, Kind::Plain);
    record.blockConfig = optionalJson(row, u"block_config", &BlockConfig::fromJson);
    record.slot = row.optionalText(u"slot");
    record.slotOrder = row.optionalInt64(u"slot_order").value_or(0);
    record.slotEnteredAt = row.optionalDate(u"slot_entered_at");
    record.manualWidth = row.optionalReal(u"manual_width");
    record.manualHeight = row.optionalReal(u"manual_height");
    record.autoArrange = row.optionalBoolean(u"auto_arrange").value_or(false);
    record.arrangementRule = enumOr(row, u"arrangement_rule", &arrangementRuleFromRawValue, ArrangementRule::Compact);
    record.displayStyle = enumOr(row, u"display_style", &displayStyleFromRawValue, DisplayStyle::Cards);
    return record;
}

// Builds the complete set even when an update names a few columns, so both JSON fields are
// serialised each time. A stow anchor that cannot be stored therefore fails an update of "name"
// alone.
SqlNamedArguments GroupRecord::toArguments() const
{
    return {
        {QStringLiteral(":id"), id},
        {QStringLiteral(":session_id"), sessionId},
        {QStringLiteral(":name"), name},
        {QStringLiteral(":name_source"), sourceRawValue(nameSource)},
        {QStringLiteral(":suggested_dest"), suggestedDest},
        {QStringLiteral(":dest_source"), optionalRawValue(destSource, &sourceRawValue)},
        {QStringLiteral(":action"), groupActionRawValue(action)},
        {QStringLiteral(":x"), x},
        {QStringLiteral(":y"), y},
        {QStringLiteral(":w"), w},
        {QStringLiteral(":h"), h},
        {QStringLiteral(":collapsed"), collapsed},
        {QStringLiteral(":parent_id"), parentId},
        {QStringLiteral(":z_order"), zOrder},
        {QStringLiteral(":stow_anchor"),
         stowAnchor ? SqlValue(dumpStoredJson(stowAnchor->toJson())) : SqlValue()},
        {QStringLiteral(":note"), note},
        {QStringLiteral(":summary"), summary},
        {QStringLiteral(":summary_source"), optionalRawValue(summarySource, &sourceRawValue)},
        {QStringLiteral(":color"), color},
        {QStringLiteral(":summary_stale"), summaryStale},
        {QStringLiteral(":kind"), groupKindRawValue(kind)},
        {QStringLiteral(":block_config"), blockConfig ? SqlValue(blockConfig->toStoredJson()) : SqlValue()},
        {QStringLiteral(":slot"), slot},
        {QStringLiteral(":slot_order"), slotOrder},
        {QStringLiteral(":slot_entered_at"), slotEnteredAt},
        {QStringLiteral(":manual_width"), manualWidth},
        {QStringLiteral(":manual_height"), manualHeight},
        {QStringLiteral(":auto_arrange"), autoArrange},
        {QStringLiteral(":arrangement_rule"), arrangementRuleRawValue(arrangementRule)},
        {QStringLiteral(":display_style"), displayStyleRawValue(displayStyle)},
    };
}

void GroupRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

void GroupRecord::update(Database &db) const
{
    // The key is the record's current `id`, taken from the same arguments as the other values.
    // Changing `id` in memory therefore addresses a different row instead of renaming the old one.
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments());
}

// Suits a record read from a partial selection: naming the columns keeps the defaults `fromRow`
// filled in for unselected ones from overwriting stored values.
void GroupRecord::update(Database &db, const QStringList &columns) const
{
    record_persistence::updateRow(db, databaseTableName(), {QStringLiteral("id")}, toArguments(), columns);
}

bool GroupRecord::deleteOne(Database &db, const QString &id)
{
    // The key is passed here as a ":id" argument with its value, whereas the updates pass the bare
    // column name and find the value among the arguments.
    return record_persistence::deleteRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
}

std::optional<GroupRecord> GroupRecord::fetchOne(Database &db, const QString &id)
{
    const std::optional<Row> row = record_persistence::fetchRow(db, databaseTableName(), {{QStringLiteral(":id"), id}});
    // No match is an ordinary result and gives nothing; a row that exists but cannot be decoded
    // still throws from `fromRow`.
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
