/*
 * Passes a command's requests for parts of the open space on to its coordinator. The forwarders go
 * through `coordinator()`, which asserts that there is a space, so a caller that may lack one has
 * to ask `hasSpace` first. The one method with work of its own picks the text and vision models on
 * a pool thread and hands them to the awaiting command.
 */
#include "kit/commands/command_space.h"

#include "kit/history/operation_history_projection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/understanding/understanding_models.h"
#include "kit/base/named_pools.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/base/pooled_run.h"

#include <QtConcurrent>

#include <QCoro/QCoroFuture>

namespace zelvo {

const SpaceContext &CommandSpace::context() const { return coordinator().context(); }
// The context is const here but the part is not: a const `CommandSpace` still lets a command
// change the space.
EditGate &CommandSpace::editGate() const { return coordinator().editGate(); }
SnapshotPublisher &CommandSpace::publisher() const { return coordinator().publisher(); }
CanvasHistory &CommandSpace::history() const { return coordinator().history(); }
ViewLink &CommandSpace::viewLink() const { return coordinator().viewLink(); }
Selection &CommandSpace::selection() const { return coordinator().selection(); }
WatchAndIngest &CommandSpace::watching() const { return coordinator().watching(); }
GroupNotes &CommandSpace::groupNotes() const { return coordinator().groupNotes(); }
CardEditing &CommandSpace::cardEditing() const { return coordinator().cardEditing(); }
GroupEditing &CommandSpace::groupEditing() const { return coordinator().groupEditing(); }
AssociationEditing &CommandSpace::associationEditing() const { return coordinator().associationEditing(); }
BlockEditing &CommandSpace::blockEditing() const { return coordinator().blockEditing(); }
TransferEditing &CommandSpace::transferEditing() const { return coordinator().transferEditing(); }
FileTransfers &CommandSpace::transfers() const { return coordinator().transfers(); }
Audit &CommandSpace::audit() const { return coordinator().audit(); }
Docks &CommandSpace::docks() const { return coordinator().docks(); }
Renaming &CommandSpace::renaming() const { return coordinator().renaming(); }
ViewRequests &CommandSpace::viewRequests() const { return coordinator().viewRequests(); }
Navigation &CommandSpace::navigation() const { return coordinator().navigation(); }

std::optional<QString> CommandSpace::canvasUndoHint() const { return coordinator().canvasUndoHint(); }
void CommandSpace::showCanvasUndoHint(const QString &hint) const { coordinator().showCanvasUndoHint(hint); }
OperationHistoryProjection CommandSpace::operationHistory() const { return coordinator().operationHistory(); }

QCoro::Task<UnderstandingModels> CommandSpace::understandingModels() const
{
    // The space's own choice, as its flows make it: the application fills it from the configured provider.
    const std::function<SpaceModels()> choose = coordinator().context().services().chooseModels;
    // Without a chooser the answer is an empty pair of models, not an exception.
    if (!choose)
        co_return UnderstandingModels{};
    // Choosing may read the keychain: off the GUI thread.
    QFuture<SpaceModels> choosing = runPooled(NamedPools::userInitiated(), [choose] {
        // A failed choice ends as empty models, so the awaiting command sees the same as when
        // nothing is configured. The closure owns a copy of the chooser and uses neither this
        // context nor the coordinator from the pool thread.
        try {
            return choose();
        } catch (...) {
            logCaught(); // nothing chosen: the command says the AI is not configured
            return SpaceModels{};
        }
    });
    // Nothing after this suspension reads the context or its coordinator; the answer is built from
    // `chosen` alone.
    const SpaceModels chosen = co_await choosing;
    co_return UnderstandingModels{chosen.text, chosen.vision};
}

// Hands the gate out as const, so an availability check can query it but not call its changing
// methods.
const EditGate &spaceEditGate(const SessionCoordinator &space) { return space.editGate(); }

} // namespace zelvo
