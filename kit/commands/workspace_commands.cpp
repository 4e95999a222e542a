// The spaces of the data folder, by id: creating, naming, archiving, reactivating, ordering, removing, and their
// source folders. The open space's own records are written the same way; it then reads them again.

#include "kit/commands/command_json.h"
#include "kit/commands/command_unavailable_error.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/session_record.h"
#include "kit/store/store_error.h"
#include "kit/workspace/workspace_service.h"

#include <QPointer>

namespace zelvo {

using namespace command_json;

namespace {

// Makes a new service for each call from the open space's database and clock, so commands reach
// any space by id through the same connection the open space uses.
WorkspaceService workspacesOf(const CommandSpace &space)
{
    const SessionCoordinator &coordinator = space.coordinator();
    return WorkspaceService(coordinator.context().db(), coordinator.context().services().clock);
}

/// While the open space still places new files, no space changes: they would race its last write.
ActionAvailability unlessPlacing(const SessionCoordinator &coordinator)
{
    // The gate is asked only while a placement is in flight. Otherwise the answer is available
    // whatever else the gate holds: an archived open space that places nothing can still be
    // renamed or reactivated.
    if (coordinator.editGate().isIngestPlacementInFlight())
        return coordinator.editGate().orderChangeAvailability();
    return ActionAvailability::available();
}

// The one shape in which a space is answered, shared by the list, the creation and each changed
// record. Sources keep the order of the record.
json spaceJson(const SessionRecord &record)
{
    json sources = json::array();
    for (const QString &path : record.sourcePaths)
        sources.push_back(text(path));
    return json{{"id", text(record.id)},
                {"name", text(record.name)},
                {"status", text(sessionStatusRawValue(record.status))},
                {"description", optionalText(record.spaceDescription)},
                {"color", optionalText(record.color)},
                {"baseDir", optionalText(record.baseDir)},
                {"sources", sources}};
}

/// The space's record after a change; the open space reads its own again first.
json changed(CommandSpace &space, const QString &sessionId)
{
    // The revision is bumped only when the id is that of the open space. Changing s2 while s1 is
    // open leaves the published state of s1 alone.
    SessionCoordinator &coordinator = space.coordinator();
    if (coordinator.context().sessionId() == sessionId)
        coordinator.publisher().bumpSpaceMetaRevision();
    // Read back from the store instead of being put together from the arguments, so the caller
    // gets what was really written. Must therefore run after the write.
    return json{{"space", spaceJson(workspacesOf(space).space(sessionId))}};
}

/// Throws why the open space `sessionId` was not archived: the store's refusal of a space a run holds applying, else
/// the feedback the space showed.
[[noreturn]] void refuseArchiveOf(CommandSpace &space, const QString &sessionId)
{
    // The status is read afresh from the store, because a run may have taken the space since the
    // command was allowed. The same error then reaches the caller as for a space that is not open.
    if (workspacesOf(space).space(sessionId).status == SessionRecord::Status::Applying)
        throw SessionStore::StoreError::sessionApplying(sessionId);
    // With no message shown by the space, the error carries an empty text instead of failing on
    // the missing value.
    throw CommandUnavailableError(QStringLiteral("workspace.archive"),
                                  space.coordinator().lastCommandMessage().value_or(QString()));
}

/// A command that takes a space and writes one of its records.
CommandSpec spaceWrite(QString id, QList<ArgumentSpec> extra, QString example,
                       std::function<void(const WorkspaceService &, const QString &, const CommandArguments &)> write)
{
    // Every such command takes "space" first and its own arguments after it: rename ends up with
    // "space" and "name". A write added through here needs to list only what is special to it.
    QList<ArgumentSpec> arguments{requiredArgument(QStringLiteral("space"), ArgumentType::Text)};
    arguments.append(extra);
    return {
        .id = std::move(id),
        .area = CommandArea::Workspaces,
        .arguments = ArgumentSchema(arguments, std::move(example)),
        .availability = unlessPlacing,
        .run = [write = std::move(write)](CommandSpace &space, const CommandArguments &arguments) {
            // The id is used twice, for the write and for the answer. A write that throws or
            // refuses skips the answer, so the open space is not told to read again after a failed
            // change.
            const QString sessionId = arguments.text("space");
            write(workspacesOf(space), sessionId, arguments);
            return changed(space, sessionId);
        },
    };
}

void registerWorkspaceRecords(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add(spaceWrite(QStringLiteral("workspace.rename"), {requiredArgument(QStringLiteral("name"), T::Text)},
                            QStringLiteral(R"({"space": "s1", "name": "Photos"})"),
                            [](const WorkspaceService &workspaces, const QString &id, const CommandArguments &args) {
                                // The service reports a blank name by returning false, not by
                                // throwing. It is turned into a refusal of the "name" argument
                                // here, so the caller learns which value was wrong.
                                if (!workspaces.rename(id, args.text("name")))
                                    args.refuse("name", QStringLiteral("must not be blank"));
                            }));
    // The key is required yet may be null: a caller has to say {"description": null} to store no
    // description, and merely forgetting the key does not do it.
    registry.add(spaceWrite(QStringLiteral("workspace.setDescription"),
                            {requiredArgument(QStringLiteral("description"), T::Text).orNull()},
                            QStringLiteral(R"({"space": "s1", "description": null})"),
                            [](const WorkspaceService &workspaces, const QString &id, const CommandArguments &args) {
                                workspaces.setDescription(id, args.optionalText("description"));
                            }));
    // Follows the same rule as the description: null is passed to the service as no colour, while
    // a missing key is not accepted.
    registry.add(spaceWrite(QStringLiteral("workspace.setColor"),
                            {requiredArgument(QStringLiteral("color"), T::Text).orNull()},
                            QStringLiteral(R"({"space": "s1", "color": "#FF8800"})"),
                            [](const WorkspaceService &workspaces, const QString &id, const CommandArguments &args) {
                                workspaces.setColor(id, args.optionalText("color"));
                            }));
    // Null again stands for no base directory, and has to be written out by the caller.
    registry.add(spaceWrite(QStringLiteral("workspace.setBaseDir"),
                            {requiredArgument(QStringLiteral("baseDir"), T::Text).orNull()},
                            QStringLiteral(R"({"space": "s1", "baseDir": "/tmp"})"),
                            [](const WorkspaceService &workspaces, const QString &id, const CommandArguments &args) {
                                workspaces.setBaseDir(id, args.optionalText("baseDir"));
                            }));
    // Unlike the settings above, the path may not be null: a source is added or removed by naming
    // it, and the others stay. The answer's "sources" shows the resulting list.
    registry.add(spaceWrite(QStringLiteral("workspace.addSource"), {requiredArgument(QStringLiteral("path"), T::Text)},
                            QStringLiteral(R"({"space": "s1", "path": "/tmp/photos"})"),
                            [](const WorkspaceService &workspaces, const QString &id, const CommandArguments &args) {
                                workspaces.addSourcePath(id, args.text("path"));
                            }));
    registry.add(spaceWrite(QStringLiteral("workspace.removeSource"),
                            {requiredArgument(QStringLiteral("path"), T::Text)},
                            QStringLiteral(R"({"space": "s1", "path": "/tmp/photos"})"),
                            [](const WorkspaceService &workspaces, const QString &id, const CommandArguments &args) {
                                workspaces.removeSourcePath(id, args.text("path"));
                            }));
    // Takes a path as "workspace.ignored" lists it under "directories". The answer is the space's
    // record, which does not carry the ignored paths, so the effect is seen by asking for that
    // list again.
    registry.add(spaceWrite(QStringLiteral("workspace.removeIgnoredDirectory"),
                            {requiredArgument(QStringLiteral("path"), T::Text)},
                            QStringLiteral(R"({"space": "s1", "path": "/tmp/photos/raw"})"),
                            [](const WorkspaceService &workspaces, const QString &id, const CommandArguments &args) {
                                workspaces.removeIgnoredDirectory(id, args.text("path"));
                            }));
    // The counterpart for single files, which "workspace.ignored" lists under "newFiles".
    registry.add(spaceWrite(QStringLiteral("workspace.removeIgnoredNewFile"),
                            {requiredArgument(QStringLiteral("path"), T::Text)},
                            QStringLiteral(R"({"space": "s1", "path": "/tmp/photos/a.jpg"})"),
                            [](const WorkspaceService &workspaces, const QString &id, const CommandArguments &args) {
                                workspaces.removeIgnoredNewFile(id, args.text("path"));
                            }));
}

// Registers what concerns whole spaces: listing, creating, archiving, ordering and removing. The
// two commands that only read set no availability, so they also answer while files are being
// placed.
void registerWorkspaceLifecycle(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add({
        .id = "workspace.list",
        .area = CommandArea::Workspaces,
        .run = [](CommandSpace &space, const CommandArguments &) {
            json list = json::array();
            // Keeps the order the service returns, the order a caller needs to choose a target for
            // "workspace.move".
            for (const SessionRecord &record : workspacesOf(space).spaces())
                list.push_back(spaceJson(record));
            return json{{"spaces", list}};
        },
    });
    registry.add({
        .id = "workspace.ignored",
        .area = CommandArea::Workspaces,
        .arguments = ArgumentSchema({requiredArgument("space", T::Text)}, R"({"space": "s1"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Directories and files are two separate reads, answered under separate keys because
            // each kind has its own command for taking an entry back.
            const WorkspaceService workspaces = workspacesOf(space);
            const QString id = arguments.text("space");
            json directories = json::array();
            for (const QString &path : workspaces.ignoredDirectories(id))
                directories.push_back(text(path));
            json files = json::array();
            for (const QString &path : workspaces.ignoredNewFiles(id))
                files.push_back(text(path));
            return json{{"directories", directories}, {"newFiles", files}};
        },
    });
    registry.add({
        .id = "workspace.create",
        .area = CommandArea::Workspaces,
        .arguments = ArgumentSchema({requiredArgument("folder", T::Text)}, R"({"folder": "/tmp/photos"})"),
        .availability = unlessPlacing,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Creation gives back only the new id; the record is then read by it, so the answer
            // shows the name and status the service chose.
            const QString id = workspacesOf(space).create(arguments.text("folder"));
            return json{{"space", spaceJson(workspacesOf(space).space(id))}};
        },
    });
    // The open space archives and reactivates itself: its edit gate and folder watch follow the stored status.
    registry.add({
        .id = "workspace.archive",
        .area = CommandArea::Workspaces,
        .arguments = ArgumentSchema({requiredArgument("space", T::Text)}, R"({"space": "s1"})"),
        .availability = unlessPlacing,
        // The open space writes its status on a worker: the answer waits for it.
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            const QString id = arguments.text("space");
            // Only the open space has a gate and a watch to bring along, so it goes through its
            // coordinator; any other id is just a record to write.
            if (id == space.context().sessionId()) {
                // A guarded pointer, because the wait below gives control back to the event loop,
                // where the window may close and the coordinator be deleted. It turns null then,
                // which a plain reference could not show.
                const QPointer<SessionCoordinator> coordinator = &space.coordinator();
                // Taken before the wait, while the coordinator is certain to exist. Once it is
                // gone, its context can no longer be asked for a database and clock.
                const WorkspaceService workspaces = workspacesOf(space);
                QCoro::Task<bool> archiving = coordinator->watching().archiveCurrentSession();
                // False alone is not yet a failure. If the gate says the space is archived all the
                // same, the command goes on and answers with the record; only false together with
                // a space still active is refused.
                const bool archived = co_await archiving;
                // Released meanwhile (its window closed): the record as stored.
                if (!coordinator)
                    co_return json{{"space", spaceJson(workspaces.space(id))}};
                // The open space shows a failed archive as its own feedback and stays as it was; the caller learns
                // of it as it would for any other space, not from a record that happens to be unchanged.
                if (!archived && !coordinator->editGate().isArchived())
                    refuseArchiveOf(space, id);
            } else {
                // Another space is written directly, with no wait, and a failure leaves as
                // whatever the service throws.
                workspacesOf(space).archive(id);
            }
            co_return changed(space, id);
        },
    });
    registry.add({
        .id = "workspace.reactivate",
        .area = CommandArea::Workspaces,
        .arguments = ArgumentSchema({requiredArgument("space", T::Text)}, R"({"space": "s1"})"),
        .availability = unlessPlacing,
        // The open space writes its status on a worker, then takes its flag and folder watch back: the answer waits
        // for the write.
        .runTask = [](CommandSpace &space, const CommandArguments &arguments) -> QCoro::Task<json> {
            const QString id = arguments.text("space");
            // Made before the branch because both sides need it: the other-space case for its
            // write, and the open space for its record should the coordinator vanish during the
            // wait.
            const WorkspaceService workspaces = workspacesOf(space);
            if (id == space.context().sessionId()) {
                const QPointer<SessionCoordinator> coordinator = &space.coordinator();
                QCoro::Task<bool> reactivating = coordinator->watching().reactivateCurrentSessionOffGuiThread();
                // Waits for the end of the write and does not look at the result. The record is
                // read back afterwards, so the caller learns from its "status" how the space now
                // stands.
                co_await reactivating;
                // Released meanwhile (its window closed): the record as stored.
                if (!coordinator)
                    co_return json{{"space", spaceJson(workspaces.space(id))}};
            } else {
                workspaces.reactivate(id);
            }
            // Reached for the open space only when its coordinator outlived the wait, since this
            // goes back to it for the revision and the database.
            co_return changed(space, id);
        },
    });
    // Moves one space next to another in the list: with the example's arguments, s1 is placed
    // before s2. No record is sent back, only whether anything moved.
    registry.add({
        .id = "workspace.move",
        .area = CommandArea::Workspaces,
        .arguments = ArgumentSchema({requiredArgument("space", T::Text), requiredArgument("target", T::Text),
                                     requiredArgument("placement", T::Text).oneOf({"before", "after"})},
                                    R"({"space": "s1", "target": "s2", "placement": "before"})"),
        .availability = unlessPlacing,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The schema admits just "before" and "after", so whatever is not "before" can be read
            // as "after" here. A third placement would need its own case, or it would silently
            // count as "after".
            const bool moved = workspacesOf(space).move(arguments.text("space"), arguments.text("target"),
                                                        arguments.text("placement") == u"before"
                                                            ? WorkspaceService::ListPlacement::Before
                                                            : WorkspaceService::ListPlacement::After);
            return json{{"moved", moved}};
        },
    });
    registry.add({
        .id = "workspace.remove",
        .area = CommandArea::Workspaces,
        .arguments = ArgumentSchema({requiredArgument("space", T::Text)}, R"({"space": "s1"})"),
        .availability = unlessPlacing,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            const QString id = arguments.text("space");
            // The open space's coordinator still works on its record, so it may not be removed
            // from under it. The lines below rely on refuse not returning.
            if (id == space.context().sessionId())
                arguments.refuse("space", QStringLiteral("is the space this script works on"));
            workspacesOf(space).remove(id);
            // Comes after the removal, so that the open space's rebuilt snapshot no longer counts
            // on the space that went.
            space.publisher().rebuild(RebuildReason::SearchSetMayChange);
            // Only the id is left to answer with; reading the record, as the other commands do,
            // would look for a space that is gone.
            return json{{"removed", text(id)}};
        },
    });
}

} // namespace

// The single entry point for both groups. Their ids do not overlap, so the order of the two calls
// carries no meaning.
void registerWorkspaceCommands(CommandRegistry &registry)
{
    registerWorkspaceRecords(registry);
    registerWorkspaceLifecycle(registry);
}

} // namespace zelvo
