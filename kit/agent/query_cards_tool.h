#pragma once

#include "kit/agent/file_predicate.h"
#include "kit/agent/read_tool.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

/// A column that "query_cards" can write in its rows, named in JSON by its case name ("dirName").
enum class CardField { Name, DirName, Ext, Type, Mtime, Purpose, Topic, Entities, Tags, Note, Summary };

/// Every field, in this order.
const QList<CardField> &allCardFields();
QString cardFieldRawValue(CardField field);
std::optional<CardField> cardFieldFromRawValue(QStringView text);

/// Which files "query_cards" counts: those a predicate hits, or the members of one group. Written as a one-key
/// object, {"predicate":…} or {"groupId":"…"}.
struct CardQueryScope
{
    struct Group
    {
        QString id;

        friend bool operator==(const Group &, const Group &) = default;
    };

    std::variant<FilePredicate, Group> value;

    friend bool operator==(const CardQueryScope &, const CardQueryScope &) = default;
};

/// "query_cards": how many files match a predicate or belong to a group, with up to fifty rows of chosen fields
/// ("limit" 0 asks for the count alone).
class QueryCardsTool final : public ReadTool
{
public:
    struct Params
    {
        CardQueryScope scope;
        std::optional<QList<CardField>> fields;
        std::optional<qint64> limit;

        /// Strict: no key beyond "scope", "fields" and "limit", an admissible predicate, no field twice, no negative
        /// limit. Failures are `StrictJsonError`s.
        static Params read(const ToolParams &params);

        friend bool operator==(const Params &, const Params &) = default;
    };

    const ReadToolMetadata &metadata() const override;
    QString run(const ToolParams &params, const ReadContext &context) const override;
    ReadToolResult result(const ToolParams &params, const ReadContext &context) const override;
    /// True when the rows carry the summary.
    bool sendsContent(const ToolParams &params) const override;
    /// The files of the rows that carry a summary.
    QSet<QString> disclosedRefIds(const ToolParams &params, const QString &text) const override;
};

} // namespace zelvo
