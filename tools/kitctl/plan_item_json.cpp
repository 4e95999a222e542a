#include "tools/kitctl/plan_item_json.h"

#include "tools/kitctl/error_report.h"

#include "kit/database/stored_date.h"
#include "kit/fileops/trash_locations.h"
#include "kit/plan/apply_error_presentation.h"

#include <QByteArray>

#include <optional>

namespace zelvo::kitctl {

namespace {

/// Words for what made an item fail, where kitctl can tell more than the stored text: a Trash that is not usable.
std::optional<QString> planItemFailureCause(const PlanItemRecord &item)
{
    if (item.status != PlanItemRecord::Status::Failed || !item.error)
        return std::nullopt;
    const QString trashFailed = ApplyErrorPresentation::storedText(ApplyErrorPresentation::Key::TrashFailed);
    if (!item.error->startsWith(trashFailed))
        return std::nullopt;
    return trashFolderProblem(TrashLocations::homeTrash())
        .value_or(QStringLiteral("the Trash folder of the file's volume is not usable"));
}

nlohmann::json planItemOptionalText(const std::optional<QString> &value)
{
    return value ? nlohmann::json(value->toStdString()) : nlohmann::json(nullptr);
}

/// A character below 0x20, the quote or the backslash, escaped as `nlohmann::json::dump` escapes it: the short
/// forms where JSON has them.
void planItemAppendEscaped(std::string &out, unsigned character)
{
    static constexpr char hex[] = "0123456789abcdef";
    switch (character) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
        out += "\\u00";
        out += hex[(character >> 4) & 0xf];
        out += hex[character & 0xf];
    }
}

/// `text` as a JSON string, escaped as `nlohmann::json::dump` escapes it: UTF-8 stays as it is; the quote, the
/// backslash and control characters are escaped.
void planItemAppendString(std::string &out, const QString &text)
{
    out += '"';
    // The ASCII characters up to the first other one are their own UTF-8: each run of them that needs no escape is
    // copied in one step. The rest, from the first other character on, goes through UTF-8.
    const QStringView view(text);
    const char16_t *const units = view.utf16();
    const qsizetype size = view.size();
    qsizetype ascii = 0;
    while (ascii < size) {
        qsizetype runEnd = ascii;
        while (runEnd < size && units[runEnd] >= 0x20 && units[runEnd] < 0x80 && units[runEnd] != u'"'
               && units[runEnd] != u'\\')
            ++runEnd;
        if (runEnd > ascii) {
            const std::size_t at = out.size();
            out.resize(at + std::size_t(runEnd - ascii));
            char *to = out.data() + at;
            for (qsizetype i = ascii; i < runEnd; ++i)
                *to++ = char(units[i]);
            ascii = runEnd;
        }
        if (ascii == size || units[ascii] >= 0x80)
            break;
        planItemAppendEscaped(out, units[ascii]);
        ++ascii;
    }
    if (ascii < view.size()) {
        const QByteArray utf8 = view.mid(ascii).toUtf8();
        const char *const end = utf8.constData() + utf8.size();
        const char *run = utf8.constData();
        for (const char *at = run; at != end; ++at) {
            const auto byte = static_cast<unsigned char>(*at);
            if (byte >= 0x20 && byte != '"' && byte != '\\')
                continue;
            out.append(run, at);
            run = at + 1;
            planItemAppendEscaped(out, byte);
        }
        out.append(run, end);
    }
    out += '"';
}

void planItemAppendOptional(std::string &out, const std::optional<QString> &text)
{
    if (text)
        planItemAppendString(out, *text);
    else
        out += "null";
}

} // namespace

nlohmann::json planItemJson(const PlanItemRecord &item)
{
    using nlohmann::json;
    json createdDirs = nullptr;
    if (item.createdDirs) {
        createdDirs = json::array();
        for (const QString &dir : *item.createdDirs)
            createdDirs.push_back(dir.toStdString());
    }
    return json{{"id", item.id.toStdString()},
                {"planId", item.planId.toStdString()},
                {"fileRefId", item.fileRefId.toStdString()},
                {"op", planItemOpRawValue(item.op).toStdString()},
                {"fromPath", item.fromPath.toStdString()},
                {"toPath", item.toPath.toStdString()},
                {"status", planItemStatusRawValue(item.status).toStdString()},
                {"error", planItemOptionalText(item.error)},
                {"executedAt", item.executedAt ? json(formatStoredDate(*item.executedAt).toStdString()) : json(nullptr)},
                {"overwrite", item.overwrite},
                {"trashedPath", planItemOptionalText(item.trashedPath)},
                {"createdDirs", createdDirs},
                {"cause", planItemOptionalText(planItemFailureCause(item))}};
}

void appendPlanItemJson(std::string &out, const PlanItemRecord &item)
{
    // The members in the order `dump()` writes them: sorted by name.
    out += "{\"cause\":";
    planItemAppendOptional(out, planItemFailureCause(item));
    out += ",\"createdDirs\":";
    if (item.createdDirs) {
        out += '[';
        bool first = true;
        for (const QString &dir : *item.createdDirs) {
            if (!first)
                out += ',';
            first = false;
            planItemAppendString(out, dir);
        }
        out += ']';
    } else {
        out += "null";
    }
    out += ",\"error\":";
    planItemAppendOptional(out, item.error);
    out += ",\"executedAt\":";
    planItemAppendOptional(out, item.executedAt ? std::optional<QString>(formatStoredDate(*item.executedAt))
                                                : std::nullopt);
    out += ",\"fileRefId\":";
    planItemAppendString(out, item.fileRefId);
    out += ",\"fromPath\":";
    planItemAppendString(out, item.fromPath);
    out += ",\"id\":";
    planItemAppendString(out, item.id);
    out += ",\"op\":";
    planItemAppendString(out, planItemOpRawValue(item.op));
    out += ",\"overwrite\":";
    out += item.overwrite ? "true" : "false";
    out += ",\"planId\":";
    planItemAppendString(out, item.planId);
    out += ",\"status\":";
    planItemAppendString(out, planItemStatusRawValue(item.status));
    out += ",\"toPath\":";
    planItemAppendString(out, item.toPath);
    out += ",\"trashedPath\":";
    planItemAppendOptional(out, item.trashedPath);
    out += '}';
}

} // namespace zelvo::kitctl
