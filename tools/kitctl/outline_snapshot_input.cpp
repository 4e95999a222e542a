/*
 * Turns a command line into the canvas snapshot to work on, taken either from a JSON file or from
 * a space in an open database. Two helpers look for the same flag in the raw arguments, one
 * choosing the option to accept and the other whether a database is opened. The reader then
 * follows the database handle alone, so the two helpers must agree. A separate helper gathers id
 * lists into a set.
 */
#include "tools/kitctl/outline_snapshot_input.h"

#include "kit/canvas_model/snapshot_layout_json.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/database_queue.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/session_record.h"
#include "kit/base/json_nesting.h"

#include <nlohmann/json.hpp>

#include <QFile>

namespace zelvo::kitctl {

// Matches a whole argument only: "--snapshot=x" as a single argument counts as "space".
QString outlineSourceOption(const QStringList &args)
{
    return args.contains(QStringLiteral("--snapshot")) ? QStringLiteral("snapshot") : QStringLiteral("space");
}

DatabaseUse outlineSourceDatabaseUse(const QStringList &args)
{
    return args.contains(QStringLiteral("--snapshot")) ? DatabaseUse::None : DatabaseUse::Existing;
}

CanvasSnapshot readOutlineSnapshot(const Invocation &invocation, const QString &usage)
{
    const ParsedArguments &parsed = invocation.arguments;
    // A null handle selects the file branch; the flag itself is not tested again here.
    if (!invocation.db) {
        const std::optional<QString> path = parsed.option(QStringLiteral("snapshot"));
        if (!path || path->isEmpty())
            throw UsageError(QStringLiteral("missing --snapshot\n") + usage);
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            throw CommandError(QStringLiteral("unreadableFile"),
                               QStringLiteral("cannot read %1: %2").arg(*path, file.errorString()));
        const std::string text = file.readAll().toStdString();
        // Checked on the raw text, so input nested too deeply is refused before the parser builds
        // anything from it.
        if (!jsonNestingWithin(text))
            throw CommandError(QStringLiteral("invalidJson"), QStringLiteral("%1: ").arg(*path) + jsonNestingRefusal());
        // With exceptions turned off, a syntax error comes back as a discarded value, tested next.
        const nlohmann::json input = nlohmann::json::parse(text, nullptr, false);
        if (input.is_discarded())
            throw CommandError(QStringLiteral("invalidJson"), QStringLiteral("%1 is not JSON").arg(*path));
        try {
            return canvasSnapshotFromJson(input);
        } catch (const JsonDecodingError &error) {
            throw CommandError(QStringLiteral("invalidSnapshot"), error.description());
        }
    }
    const std::optional<QString> space = parsed.option(QStringLiteral("space"));
    if (!space || space->isEmpty())
        throw UsageError(QStringLiteral("missing --space\n") + usage);
    // Looked up first, so that an unknown id is reported as missingSpace before any loading
    // starts.
    const bool exists =
        invocation.db->read([&](Database &db) { return SessionRecord::fetchOne(db, *space).has_value(); });
    if (!exists)
        throw CommandError(QStringLiteral("missingSpace"), QStringLiteral("no space with id %1").arg(*space));
    return SnapshotPublisher::loadSnapshot(invocation.db, *space);
}

QSet<QString> outlineIdList(const ParsedArguments &arguments, const QString &option)
{
    QSet<QString> ids;
    for (const QString &value : arguments.values(option)) {
        for (const QString &piece : value.split(QLatin1Char(','), Qt::SkipEmptyParts))
            ids.insert(piece.trimmed());
    }
    // Empty pieces are skipped before trimming, so a blank one still arrives here as an empty
    // string: "a, b,, ,a" gives a, b and "", and ends as a and b.
    ids.remove(QString());
    return ids;
}

} // namespace zelvo::kitctl
