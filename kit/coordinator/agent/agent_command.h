#pragma once

// The agent command of an open space: a typed instruction read by the agent loop over a frozen view of the space,
// ending in a decision for the command bar to produce and apply, an answer, or a refusal. It changes nothing in the
// space but the block target it leaves for producing the decision.

#include "kit/agent/agent_result.h"
#include "kit/agent/agent_step.h"
#include "kit/agent/read_context.h"
#include "kit/agent_loop/agent_loop.h"
#include "kit/agent_loop/agent_prompt.h"
#include "kit/base/canonical_language.h"
#include "kit/coordinator/core/nl_block_target_flight.h"
#include "kit/coordinator/core/space_host.h"
#include "kit/database/group_record.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo {

class ModelProvider;
class SpaceContext;

/// What one agent run is given of the space.
struct AgentInputs
{
    ReadContext context;
    /// One per group of the space, by name and then id.
    QList<RouterGroupContext> groups;
    /// The distinct files of the selected cards (of the override's cards when one is given).
    int selectionCount = 0;
    std::optional<QString> selectedBlockId;
};

/// Runs agent commands for one open space. Lives on the GUI thread, owned by the space's coordinator; every entry
/// point asserts that. A run still going when the space closes is stopped, and its task ends cancelled.
class AgentCommand final : public QObject
{
    Q_OBJECT
public:
    using StepCallback = std::function<void(const AgentStep &step)>;
    using SendCallback = std::function<void(const QList<AgentStep> &trace)>;

    /// What the agent command reaches of its space.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;
        /// The files of the selected cards, or of the override's cards.
        virtual QSet<QString> selectedFileRefIds(const std::optional<QSet<QString>> &selectionOverride) const = 0;
        /// The block holding the whole selection (the override's cards in its place); none while a link is selected.
        virtual std::optional<QString> currentSelectedBlockId(
            const std::optional<QSet<QString>> &selectionOverride) const = 0;
        /// The block target of the natural-language request in flight, if any.
        virtual const OptNLBlockTargetFlight &nlBlockTargetFlight() const = 0;
        virtual void recordNLBlockTargetFlight(const OptNLBlockTargetFlight &flight) = 0;
        /// The language of the space's content that queries are read in.
        virtual CanonicalLanguage queryAnchor() const = 0;
    };
    /// Logs one run: its instruction, the outcome text and the steps taken. Called also after the space went.
    using TraceLog = std::function<void(const QString &utterance, const QString &outcome,
                                        const QList<AgentStep> &trace)>;

    AgentCommand(const SpaceContext &space, std::unique_ptr<Host> host, TraceLog traceLog, QObject *parent = nullptr);
    ~AgentCommand() override;

    /// Runs the instruction with the text model the settings choose now (chosen on a worker). Without one the run
    /// fails with `RouterError::providerUnavailable` and changes nothing.
    QCoro::Task<AgentResult> agentCommand(QString utterance, std::optional<QSet<QString>> selectionOverride,
                                          StepCallback onStep, SendCallback onSend);
    /// Runs the instruction with the given model: the loop's `AgentResult`, or its error (logged with the steps
    /// taken so far). `onStep` gets each read step in order; `onSend` goes to the loop unchanged. Both run on the GUI
    /// thread.
    QCoro::Task<AgentResult> agentCommand(QString utterance, std::optional<QSet<QString>> selectionOverride,
                                          std::shared_ptr<ModelProvider> provider, StepCallback onStep,
                                          SendCallback onSend);

    /// The loop's options beyond the space's clock (the request deadline, the language recognizer, the zone); for
    /// tests.
    void setLoopOptions(AgentLoop::Options options) { m_loopOptions = std::move(options); }

    /// The groups by name, then id.
    static QList<GroupRecord> sortedGroups(QList<GroupRecord> groups);
    /// The prompt's view of the sorted groups: a block carries its id, its stages and whether it is the selected one;
    /// a plain group none of them.
    static QList<RouterGroupContext> groupContexts(const QList<GroupRecord> &sortedGroups,
                                                   const std::optional<QString> &selectedBlockId);
    /// The text an outcome is logged as: "decision(…)", "answered" or "exhausted".
    static QString outcomeText(const AgentOutcome &outcome);

private:
    /// The inputs of one run over the published snapshot: `selectedBlockOverride` absent means none given, present
    /// its value (which may be none). Reads the understanding on a worker.
    QCoro::Task<AgentInputs> makeAgentInputs(std::optional<QSet<QString>> selectionOverride,
                                             std::optional<std::optional<QString>> selectedBlockOverride);

    const SpaceContext &m_space;
    std::unique_ptr<Host> m_host;
    TraceLog m_traceLog;
    AgentLoop::Options m_loopOptions;
    /// Stops every run still going when the space closes.
    std::stop_source m_stop;
};

} // namespace zelvo
