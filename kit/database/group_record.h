#pragma once

#include "kit/database/block_config.h"
#include "kit/database/row.h"
#include "kit/database/source.h"
#include "kit/database/sql_arguments.h"

#include <nlohmann/json_fwd.hpp>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

class Database;

/// A group or block on a space's canvas: a row of "groups".
struct GroupRecord
{
    enum class Action { Move, CleanupSuggest, Keep };
    enum class Kind { Plain, Flow, Calendar };
    enum class ArrangementRule { Compact, Name, Type, Modified };
    enum class DisplayStyle { Cards, Thumbnails };

    /// Where a stowed group returns to: its position and collapsed flag before it was stowed.
    struct StowAnchor
    {
        double x = 0;
        double y = 0;
        bool collapsed = false;

        /// {"collapsed", "x", "y"}.
        nlohmann::json toJson() const;
        /// Throws `JsonDecodingError` when a key is missing or of the wrong type; other keys are ignored.
        static StowAnchor fromJson(const nlohmann::json &json);

        friend bool operator==(const StowAnchor &, const StowAnchor &) = default;
    };

    /// In memory only, never stored: set on the values the calendar projection makes for the child groups of a
    /// calendar block. False for every record read from a row.
    bool isCalendarRow = false;
    QString id;
    QString sessionId;
    QString name;
    Source nameSource = Source::User;
    std::optional<QString> suggestedDest;
    std::optional<Source> destSource;
    Action action = Action::Move;
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;
    bool collapsed = false;
    std::optional<QString> parentId;
    qint64 zOrder = 0;
    std::optional<StowAnchor> stowAnchor;
    std::optional<QString> note;
    std::optional<QString> summary;
    std::optional<Source> summarySource;
    std::optional<QString> color; ///< "#RRGGBB"
    bool summaryStale = false;
    Kind kind = Kind::Plain;
    std::optional<BlockConfig> blockConfig;
    /// The lane inside the enclosing block: a stage id or a "yyyy-MM-dd" day; nothing for the unsorted lane.
    std::optional<QString> slot;
    qint64 slotOrder = 0;
    std::optional<QDateTime> slotEnteredAt;
    std::optional<double> manualWidth;
    std::optional<double> manualHeight;
    bool autoArrange = false;
    ArrangementRule arrangementRule = ArrangementRule::Compact;
    DisplayStyle displayStyle = DisplayStyle::Cards;

    static QString databaseTableName() { return QStringLiteral("groups"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError`. NULL or unselected "z_order", "slot_order", "auto_arrange", "arrangement_rule",
    /// "display_style" and "kind" read as 0, 0, false, compact, cards and plain; an unknown text never does.
    static GroupRecord fromRow(const Row &row);
    /// Every column as ":column" arguments (`isCalendarRow` is not a column). Throws `std::invalid_argument` for a
    /// stow anchor with a non-finite coordinate.
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Writes every column, or only `columns`. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    void update(Database &db, const QStringList &columns) const;
    static bool deleteOne(Database &db, const QString &id);
    static std::optional<GroupRecord> fetchOne(Database &db, const QString &id);

    friend bool operator==(const GroupRecord &, const GroupRecord &) = default;
};

QString groupActionRawValue(GroupRecord::Action action);
std::optional<GroupRecord::Action> groupActionFromRawValue(QStringView text);

QString groupKindRawValue(GroupRecord::Kind kind);
std::optional<GroupRecord::Kind> groupKindFromRawValue(QStringView text);
/// Plain, flow, calendar.
const QList<GroupRecord::Kind> &allGroupKinds();
/// True for flow and calendar blocks.
inline bool isBlock(GroupRecord::Kind kind)
{
    return kind != GroupRecord::Kind::Plain;
}

QString arrangementRuleRawValue(GroupRecord::ArrangementRule rule);
std::optional<GroupRecord::ArrangementRule> arrangementRuleFromRawValue(QStringView text);
const QList<GroupRecord::ArrangementRule> &allArrangementRules();

QString displayStyleRawValue(GroupRecord::DisplayStyle style);
std::optional<GroupRecord::DisplayStyle> displayStyleFromRawValue(QStringView text);
const QList<GroupRecord::DisplayStyle> &allDisplayStyles();

} // namespace zelvo
