// `kitctl agent capture|prepare|link|tasks`: the hand-off of canvas files to an agent application, step by step.
// The verbs are added to the "agent" group from this file of their own.

#include "tools/kitctl/kitctl.h"

#include "kit/base/json_nesting.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/database_queue.h"
#include "kit/database/json_decoding_error.h"
#include "kit/database/session_record.h"
#include "kit/dock/agent_context_draft.h"
#include "kit/dock/agent_context_draft_json.h"
#include "kit/dock/agent_context_failure.h"
#include "kit/dock/agent_context_materials.h"
#include "kit/dock/codex_context_task_list.h"

#include <nlohmann/json.hpp>

#include <QUrl>

#include <iostream>
#include <iterator>

namespace zelvo::kitctl {

namespace {

/// The hand-off's own failures print their case, and the path where there is one.
int handoffFailure(const AgentContextFailure &failure)
{
    nlohmann::json body{{"case", agentContextFailureCaseName(failure.failureCase()).toStdString()}};
    // The "path" key is left out, not set to null, when the failure has none, so whoever reads the
    // output must treat it as optional.
    if (failure.path())
        body["path"] = failure.path()->toStdString();
    printError({{"error", body}});
    return kExitFailure;
}

// The option may be repeated, and each value may hold several items: "--cards A,B --cards C" gives
// A, B, C. Empty parts are dropped, so "A,,B" gives two items and "," gives none. A comma can't be
// part of an item.
QStringList handoffCommaList(const ParsedArguments &arguments, const QString &option)
{
    QStringList items;
    for (const QString &value : arguments.values(option))
        items += value.split(u',', Qt::SkipEmptyParts);
    return items;
}

// A missing option and an unknown name end in the same usage error, because both leave `client`
// empty.
AgentContextClient handoffClient(const ParsedArguments &arguments, const QString &usage)
{
    const std::optional<QString> text = arguments.option(QStringLiteral("client"));
    const std::optional<AgentContextClient> client = text ? agentContextClientFromRawValue(*text) : std::nullopt;
    if (!client)
        throw UsageError(QStringLiteral("--client must be cowork or codex\n") + usage);
    return *client;
}

/// "new", or the id of an existing task.
AgentContextTarget handoffTarget(const ParsedArguments &arguments, const QString &usage)
{
    const std::optional<QString> text = arguments.option(QStringLiteral("target"));
    // An empty value counts as missing, so it gets this message and not the one about task ids.
    if (!text || text->isEmpty())
        throw UsageError(QStringLiteral("missing --target\n") + usage);
    if (*text == QLatin1String("new"))
        return AgentContextTarget::newTask();
    // QUuid::fromString reports text it can't parse by returning a null id, not by throwing, so
    // the null test is the whole validation. Whether such a task exists is not checked here.
    const QUuid id = QUuid::fromString(*text);
    if (id.isNull())
        throw UsageError(QStringLiteral("--target must be new or a task id\n") + usage);
    // The command line supplies just the id; the other two members of the task are left empty.
    return AgentContextTarget::existingTask({id, std::nullopt, QString()});
}

// `option` is the bare name, such as "root"; the message adds the dashes. An empty value is
// refused like a missing one, so callers get a non-empty string.
QString handoffRequired(const ParsedArguments &arguments, const char *option, const QString &usage)
{
    const std::optional<QString> value = arguments.option(QString::fromLatin1(option));
    if (!value || value->isEmpty())
        throw UsageError(QStringLiteral("missing --%1\n").arg(QLatin1String(option)) + usage);
    return *value;
}

// Prints a draft as one line of JSON, the input that `agent prepare` takes on standard input.
// Options are checked first, then the space is looked up, and last the draft is captured from its
// snapshot.
int handoffCapture(const QStringList &args)
{
    CommandSpec spec{QStringLiteral("usage: kitctl agent capture --db FILE --space ID (--group ID | --cards A,B | "
                                    "--urls P,Q) --client cowork|codex [--app PATH]"),
                     {QStringLiteral("space"), QStringLiteral("group"), QStringLiteral("cards"),
                      QStringLiteral("urls"), QStringLiteral("client"), QStringLiteral("app")}};
    // This spec does not ask for DatabaseUse::None as the other three verbs do, since the space
    // and its snapshot are read through `invocation.db`.
    const Invocation invocation = parseAndOpen(args, spec);
    const ParsedArguments &arguments = invocation.arguments;
    const QString spaceId = handoffRequired(arguments, "space", spec.usage);
    const AgentContextClient client = handoffClient(arguments, spec.usage);
    const std::optional<QString> group = arguments.option(QStringLiteral("group"));
    const bool hasCards = !arguments.values(QStringLiteral("cards")).isEmpty();
    const bool hasUrls = !arguments.values(QStringLiteral("urls")).isEmpty();
    // Adds the three flags up as 0 or 1: none given makes 0, --group with --cards makes 2, and
    // both are refused. Presence of the option is what counts, not its content, so "--cards ,"
    // passes with an empty list.
    if (int(group.has_value()) + int(hasCards) + int(hasUrls) != 1)
        throw UsageError(QStringLiteral("give one of --group, --cards, --urls\n") + spec.usage);

    // Looked up before the snapshot is loaded, so an unknown id ends in the missingSpace error.
    // The record is also needed later for the name of the space.
    const std::optional<SessionRecord> space =
        invocation.db->read([&](Database &db) { return SessionRecord::fetchOne(db, spaceId); });
    if (!space)
        throw CommandError(QStringLiteral("missingSpace"), QStringLiteral("no space with id %1").arg(spaceId));
    const CanvasSnapshot snapshot = SnapshotPublisher::loadSnapshot(invocation.db, spaceId);
    QList<QUrl> urls;
    // An item that starts with a slash is taken as a local path, so "/a/b c.txt" becomes a file
    // URL with the blank handled. Other items are parsed as URLs as they stand.
    for (const QString &item : handoffCommaList(arguments, QStringLiteral("urls")))
        urls.append(item.startsWith(u'/') ? QUrl::fromLocalFile(item) : QUrl(item));
    // Nullopt means that --cards was not given, which capture can tell apart from a list that
    // turned out empty.
    const std::optional<QStringList> cards =
        hasCards ? std::optional<QStringList>(handoffCommaList(arguments, QStringLiteral("cards"))) : std::nullopt;
    // Only the hand-off's own failures become an exit code here. Usage and command errors are
    // thrown to the caller of the verb.
    try {
        const AgentContextDraft draft =
            AgentContextDraft::capture(client, arguments.option(QStringLiteral("app")).value_or(QString()),
                                       space->name, snapshot, urls, group, cards, {});
        printLine(QString::fromStdString(agentContextDraftJson(draft).dump()));
    } catch (const AgentContextFailure &failure) {
        return handoffFailure(failure);
    }
    return kExitSuccess;
}

AgentContextDraft handoffDraftFromStandardInput()
{
    const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    // Nesting is measured on the raw text before a tree is built, so input that is too deep
    // reaches neither the parser nor the decoder.
    if (!jsonNestingWithin(text))
        throw CommandError(QStringLiteral("invalidJson"), jsonNestingRefusal());
    // The last argument turns parser exceptions off; bad text, and empty input too, comes back as
    // a discarded value. That is why the next check is needed before `input` is used.
    const nlohmann::json input = nlohmann::json::parse(text, nullptr, false);
    if (input.is_discarded())
        throw CommandError(QStringLiteral("invalidJson"), QStringLiteral("the draft on standard input is not JSON"));
    try {
        return agentContextDraftFromJson(input);
    } catch (const JsonDecodingError &error) {
        // Changes the decoder's exception into a command error with its own code, so
        // "invalidDraft" (JSON of the wrong shape) can be told from "invalidJson" (not JSON, or
        // nested too deeply).
        throw CommandError(QStringLiteral("invalidDraft"), error.description());
    }
}

/// The prompt of `--prompt`, with "%@" standing for the manifest's path; the path itself without one.
QString handoffPrompt(const ParsedArguments &arguments, const QString &manifest)
{
    const std::optional<QString> prompt = arguments.option(QStringLiteral("prompt"));
    // Tests for presence, not for content: an empty --prompt gives an empty prompt and not the
    // manifest's path.
    if (!prompt)
        return manifest;
    // Works on a copy because replace() changes the string in place. Each "%@" is replaced, so
    // "Read %@" with the manifest /t/m.json becomes "Read /t/m.json".
    QString text = *prompt;
    return text.replace(QStringLiteral("%@"), manifest);
}

// Builds the materials for a draft under --root and prints where they are, together with the link
// that hands them over. The options are checked before standard input is read, so a usage error
// does not wait for a draft.
int handoffPrepare(const QStringList &args)
{
    CommandSpec spec{QStringLiteral("usage: kitctl agent prepare --target new|TASK --root DIR [--prompt TEXT] "
                                    "< draft.json"),
                     {QStringLiteral("target"), QStringLiteral("root"), QStringLiteral("prompt")},
                     {},
                     0,
                     0,
                     DatabaseUse::None};
    const ParsedArguments arguments = parseAndOpen(args, spec).arguments;
    const AgentContextTarget target = handoffTarget(arguments, spec.usage);
    const QString root = handoffRequired(arguments, "root", spec.usage);
    const AgentContextDraft draft = handoffDraftFromStandardInput();
    try {
        // Passed as a function because the manifest's path is known only once the materials are
        // being prepared. The same function makes the prompt for the link below, so the two can't
        // differ in how they fill in the path. It holds `arguments` by reference and must not
        // outlive this call.
        const auto promptFor = [&arguments](const QString &manifest) { return handoffPrompt(arguments, manifest); };
        const AgentContextMaterials materials = AgentContextMaterials::prepare(draft, target, root, promptFor);
        nlohmann::json files = nlohmann::json::array();
        for (const QString &file : materials.fileURLs)
            files.push_back(file.toStdString());
        const QString link = materials.link(draft.client, target, promptFor(materials.manifestURL));
        printLine(QString::fromStdString(nlohmann::json{{"directory", materials.directory.toStdString()},
                                                        {"manifest", materials.manifestURL.toStdString()},
                                                        {"files", files},
                                                        {"link", link.toStdString()}}
                                             .dump()));
    } catch (const AgentContextFailure &failure) {
        return handoffFailure(failure);
    }
    return kExitSuccess;
}

// Builds a link from paths given on the command line, without reading a draft or preparing
// anything, so a link can be made for materials described by hand.
int handoffLink(const QStringList &args)
{
    CommandSpec spec{QStringLiteral("usage: kitctl agent link --client cowork|codex --target new|TASK --prompt TEXT "
                                    "--manifest PATH --directory DIR [--file PATH]..."),
                     {QStringLiteral("client"), QStringLiteral("target"), QStringLiteral("prompt"),
                      QStringLiteral("manifest"), QStringLiteral("directory"), QStringLiteral("file")},
                     {},
                     0,
                     0,
                     DatabaseUse::None};
    const ParsedArguments arguments = parseAndOpen(args, spec).arguments;
    const AgentContextClient client = handoffClient(arguments, spec.usage);
    const AgentContextTarget target = handoffTarget(arguments, spec.usage);
    // Braced members are evaluated from left to right, so when both are missing, --directory is
    // reported before --manifest. --file may be repeated or left out, and its values are not split
    // at commas.
    const AgentContextMaterials materials{handoffRequired(arguments, "directory", spec.usage),
                                          handoffRequired(arguments, "manifest", spec.usage),
                                          arguments.values(QStringLiteral("file"))};
    try {
        const QString link =
            materials.link(client, target, arguments.option(QStringLiteral("prompt")).value_or(QString()));
        // "bytes" is the length of the link in UTF-8, not its number of characters; a character
        // such as é would count as two.
        printLine(QString::fromStdString(
            nlohmann::json{{"link", link.toStdString()}, {"bytes", link.toUtf8().size()}}.dump()));
    } catch (const AgentContextFailure &failure) {
        return handoffFailure(failure);
    }
    return kExitSuccess;
}

// Fetches one page of tasks per call. To go on, the caller passes the printed "nextCursor" as
// --cursor of the next call.
int handoffTasks(const QStringList &args)
{
    CommandSpec spec{QStringLiteral("usage: kitctl agent tasks --app PATH [--cursor C] [--timeout SECONDS]"),
                     {QStringLiteral("app"), QStringLiteral("cursor"), QStringLiteral("timeout")},
                     {},
                     0,
                     0,
                     DatabaseUse::None};
    const ParsedArguments arguments = parseAndOpen(args, spec).arguments;
    const QString application = handoffRequired(arguments, "app", spec.usage);
    double timeout = CodexContextTaskList::kTimeoutSeconds;
    if (const std::optional<QString> text = arguments.option(QStringLiteral("timeout"))) {
        bool ok = false;
        timeout = text->toDouble(&ok);
        if (!ok || timeout <= 0)
            throw UsageError(QStringLiteral("--timeout must be a positive number of seconds\n") + spec.usage);
    }
    try {
        const CodexContextTaskList::Page page = CodexContextTaskList::fetch(
            CodexContextTaskList::toolPath(application), arguments.option(QStringLiteral("cursor")), timeout);
        nlohmann::json tasks = nlohmann::json::array();
        for (const AgentContextTask &task : page.tasks)
            tasks.push_back(agentContextTaskJson(task));
        // "nextCursor" is printed even when there is no cursor, as null. Both branches are wrapped
        // in nlohmann::json because the conditional operator needs one common type.
        printLine(QString::fromStdString(
            nlohmann::json{{"tasks", tasks},
                           {"nextCursor", page.nextCursor ? nlohmann::json(page.nextCursor->toStdString())
                                                          : nlohmann::json(nullptr)}}
                .dump()));
    } catch (const AgentContextFailure &failure) {
        return handoffFailure(failure);
    }
    return kExitSuccess;
}

// Nothing else here calls the handlers: they are handed over by constructing these objects at
// namespace scope. A new verb needs an object of its own, besides its function.
const SubcommandRegistrar handoffCaptureVerb("agent", "capture", handoffCapture);
const SubcommandRegistrar handoffPrepareVerb("agent", "prepare", handoffPrepare);
const SubcommandRegistrar handoffLinkVerb("agent", "link", handoffLink);
const SubcommandRegistrar handoffTasksVerb("agent", "tasks", handoffTasks);

} // namespace

} // namespace zelvo::kitctl
