#pragma once

#include "kit/commands/command_space.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <optional>

namespace zelvo {
class DatabaseQueue;
class ManualClock;
class SessionCoordinator;
} // namespace zelvo

namespace zelvo::kitctl {

/// An open space driven by kitctl: the coordinator the window uses, on a manual clock, with the waits a script
/// needs (queued work runs to its end before the next operation).
class ScriptSpace final : public CommandSpace
{
public:
    /// Refuses (kind "sessionNotFound") a space the database does not have.
    static void requireSpace(const std::shared_ptr<DatabaseQueue> &db, const QString &spaceId);
    /// Where a script's drops are copied: below `directory`; files below `temporaryRoots` (when given, in place of
    /// the system's temporary places) are the ones copied.
    struct ImportFolder
    {
        QString directory;
        std::optional<QStringList> temporaryRoots;
    };

    /// Opens the space and lets its start-up work finish. Without an import folder a drop that needs copies is
    /// refused, so a script never writes into the user's own import folder.
    static std::unique_ptr<ScriptSpace> open(const std::shared_ptr<DatabaseQueue> &db, const QString &spaceId,
                                             const std::optional<ImportFolder> &importFolder = std::nullopt);
    /// A space some other owner opened on `clock` (the application model's open space), for running script steps.
    static std::unique_ptr<ScriptSpace> attach(std::shared_ptr<SessionCoordinator> coordinator,
                                               std::shared_ptr<ManualClock> clock);
    /// Runs posted events and the named pools' work until both are idle (as `settle` does for a space).
    static void settleEvents();

    ManualClock &clock() const { return *m_clock; }
    /// The coordinator, for views that hold it.
    const std::shared_ptr<SessionCoordinator> &sharedCoordinator() const { return m_coordinator; }

    /// The model services of "understand" (--base-url, --model, --key-env and their vision- forms); none without.
    QCoro::Task<UnderstandingModels> understandingModels() const override;
    void settle() override;
    void fireDueTimers() override;
    void awaitSnapshotReload() override;

private:
    ScriptSpace(std::shared_ptr<SessionCoordinator> coordinator, std::shared_ptr<ManualClock> clock);

    std::shared_ptr<SessionCoordinator> m_coordinator;
    std::shared_ptr<ManualClock> m_clock;
};

/// Runs one operation of a script as `kitctl session play` does and returns the JSON line it prints for it.
nlohmann::json playScriptStep(ScriptSpace &space, const nlohmann::json &step);

} // namespace zelvo::kitctl
