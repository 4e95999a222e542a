// The open space as a whole: whether it takes changes, the other spaces, archiving, new empty files.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/coordinator/core/transfer_destinations.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QFileInfo>
#include <QPointer>

namespace zelvo {

using namespace command_json;

// Reports on the open space, creates empty files and switches the space between archived and
// active. The plain handlers answer directly, while archiving and reactivating are coroutines that
// wait for the coordinator's watching part before they build a reply. The coordinator may be
// destroyed during such a wait, so they hold it through a QPointer and test that before using it
// again.
void registerSpaceAreaCommands(CommandRegistry &registry)
{
    using T = ArgumentType;

    registry.add({
        .id = "orderChangeAvailability",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // Asked of the gate at the time of the call, so the answer holds for that moment only.
            // The reason is null when the gate gives none.
            const ActionAvailability availability = space.editGate().orderChangeAvailability();
            return json{{"available", availability.isAvailable()}, {"reason", optionalText(availability.reason())}};
        },
    });
    registry.add({
        .id = "languageChangeBlocked",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // A plain pointer is enough, because it is used only during this call and ownership
            // stays with the context. The check is a static function that is handed the database
            // and not this coordinator.
            const DatabaseQueue *db = space.context().db().get();
            return json{{"blocked", SessionCoordinator::hasLanguageChangeBlocker(db)}};
        },
    });
    registry.add({
        .id = "transferDestinations",
        .area = CommandArea::Space,
        .run = [](CommandSpace &space, const CommandArguments &) {
            SessionCoordinator &coordinator = space.coordinator();
            // Stored in a local because the list below is built from its begin and end, which must
            // belong to the same vector. Two calls to listSessions() could return two separate
            // ones.
            const std::vector<SessionRecord> sessions = coordinator.context().sessionStore().listSessions();
            json list = json::array();
            for (const CanvasTransferDestination &destination : TransferDestinations::from(
                     QList<SessionRecord>(sessions.begin(), sessions.end()), coordinator.context().sessionId())) {
                list.push_back(json{{"id", text(destination.id)},
                                    {"name", text(destination.name)},
                                    {"detail", optionalText(destination.detail)}});
            }
            return json{{"destinations", list}};
        },
    });
    registry.add({
        .id = "newEmptyFile",
        .area = CommandArea::Space,
        .arguments = ArgumentSchema({requiredArgument("path", T::Text)}, R"({"path": "/tmp/new.txt"})"),
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            const QString path = arguments.text("path");
            // A relative path would depend on the working directory of the process. The check
            // comes before the creation, so a refused request leaves no file behind.
            if (!QFileInfo(path).isAbsolute())
                arguments.refuse("path", QStringLiteral("must be absolute"));
            // Through the coordinator's replaceable hook, as the canvas creates new files.
            const CreatedEmptyFileIdentity identity = space.coordinator().createEmptyFileExclusively()(path);
            // Inode and device together identify the file on a POSIX system independently of its
            // name, so the caller can recognise it after a rename.
            return json{{"path", text(path)}, {"inode", identity.inode}, {"device", identity.device}};
        },
    });
    registry.add({
        .id = "archive",
        .area = CommandArea::Space,
        // The status is written on a worker; the answer waits for it.
        .runTask = [](CommandSpace &space, const CommandArguments &) -> QCoro::Task<json> {
            const QPointer<SessionCoordinator> coordinator = &space.coordinator();
            QCoro::Task<bool> archiving = coordinator->watching().archiveCurrentSession();
            co_await archiving;
            if (!coordinator)
                co_return json{{"archived", false}, {"notice", nullptr}};
            // "archived" is the state of the gate after the wait and not the result of the task.
            // It therefore says whether the space is archived now, not whether this call made it
            // so.
            co_return json{{"archived", coordinator->editGate().isArchived()},
                           {"notice", optionalText(coordinator->lastCommandMessage())}};
        },
    });
    registry.add({
        .id = "reactivate",
        .area = CommandArea::Space,
        // The status is written on a worker; the answer waits for it, and a script also for the folder watch that
        // follows (its set-up is read on a worker too).
        .runTask = [](CommandSpace &space, const CommandArguments &) -> QCoro::Task<json> {
            const QPointer<SessionCoordinator> coordinator = &space.coordinator();
            QCoro::Task<bool> reactivating = coordinator->watching().reactivateCurrentSessionOffGuiThread();
            // The result is copied into a local, so it can still be reported when the coordinator
            // is gone by the time the coroutine resumes.
            const bool done = co_await reactivating;
            if (!coordinator)
                co_return json{{"reactivated", done}, {"watching", false}};
            // The wait is limited to 20 rounds, so a watch that never finishes starting cannot
            // hold up the reply for good. The pointer is tested again in each round, before
            // isStartingWatch() is called, because settle() may let the coordinator go. If the
            // watch is ready after three rounds, the loop ends there.
            for (int round = 0; round < 20 && coordinator && coordinator->watching().isStartingWatch(); ++round)
                space.settle();
            // The pointer needs one more test, as the loop may have ended because it became null.
            // After 20 rounds without a watcher the reply says "watching": false, even if
            // "reactivated" is true.
            co_return json{{"reactivated", done}, {"watching", coordinator && coordinator->watching().watcher()}};
        },
    });
}

} // namespace zelvo
