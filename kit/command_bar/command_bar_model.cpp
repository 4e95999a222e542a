// The command bar's state: what it shows, the one way to change it, the ledger of disclosed files, and the small
// operations every flight shares. The typed flight is in command_bar_model_flight.cpp, the user's actions on what
// the bar shows in command_bar_model_actions.cpp, the sentences in command_bar_model_texts.cpp.

#include "kit/command_bar/command_bar_model.h"

#include "kit/base/caught_exception.h"
#include "kit/base/clock.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/command_bar/command_bar_log.h"
#include "kit/command_bar/command_clock.h"
#include "kit/tools/canvas_mutation.h"

#include <vector>

namespace zelvo {
namespace {

/// Every model alive, for the content-language check; GUI thread only. Released models drop out by themselves.
std::vector<QPointer<CommandBarModel>> &barLiveModels()
{
    // Built on the first call, so nothing depends on the initialization order of statics. A
    // destroyed model leaves a null QPointer behind, which readers must skip.
    static std::vector<QPointer<CommandBarModel>> models;
    return models;
}

} // namespace

std::optional<QString> CommandBarModel::State::text() const
{
    if (const auto *message = std::get_if<Message>(&value))
        return message->text;
    if (const auto *error = std::get_if<Error>(&value))
        return error->text;
    if (const auto *confirmation = std::get_if<Confirmation>(&value))
        return confirmation->previewText;
    if (const auto *offer = std::get_if<UnderstandOffer>(&value))
        return offer->text;
    // Thinking ends here even when it carries a progress line, as do Understanding and Idle.
    return std::nullopt;
}

CommandBarModel::CommandBarModel(Operations operations, std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_ops(std::move(operations)), m_clock(std::move(clock))
{
    // The members are checked because the parameters have been moved from. Q_ASSERT vanishes from
    // builds with QT_NO_DEBUG, where an empty required operation shows only once it is called.
    Q_ASSERT(m_clock);
    Q_ASSERT(m_ops.agent && m_ops.produce && m_ops.apply && m_ops.applyDetail && m_ops.groupName && m_ops.stageName);
    Q_ASSERT(m_ops.understandables && m_ops.understandingBatchCapability && m_ops.understand);
    Q_ASSERT(m_ops.recordUnsupported && m_ops.cancelMenuCommand && m_ops.snapshotSelection && m_ops.stampIntent);
    auto &models = barLiveModels();
    // Null entries are dropped only here, when another model registers.
    std::erase_if(models, [](const QPointer<CommandBarModel> &model) { return model.isNull(); });
    models.emplace_back(this);
}

CommandBarModel::~CommandBarModel() = default;

bool CommandBarModel::hasLanguageChangeBlocker()
{
    for (const QPointer<CommandBarModel> &model : barLiveModels()) {
        if (!model)
            continue;
        switch (model->state().stateCase()) {
        case State::Case::Thinking:
        case State::Case::Confirm:
        case State::Case::UnderstandOffer:
        case State::Case::Understanding:
            return true;
        case State::Case::Message:
        case State::Case::Error:
        case State::Case::Idle:
            break;
        }
    }
    return false;
}

quint64 CommandBarModel::commandClock() const { return quint64(zelvo::commandClock(*m_clock)); }

void CommandBarModel::notify() { Q_EMIT changed(); }

void CommandBarModel::setInput(const QString &text)
{
    // An equal text emits neither signal, so `inputChanged` stands for a real change.
    if (m_input == text)
        return;
    m_input = text;
    notify();
    Q_EMIT inputChanged();
}

bool CommandBarModel::isSubmitTaskCancelled() const { return m_submitTask && *m_submitTask->cancelled; }

// Clears what belonged to the earlier state before the new one goes in, so details of the new
// state must be set after this call. Two fields can survive: the excluded suggestions while the
// new state is Confirm, and the recovery reason while it is Error.
void CommandBarModel::setState(State state)
{
    if (state.stateCase() != State::Case::Confirm)
        assign(m_excludedSlotSuggestionIDs, QSet<QString>());
    if (state.stateCase() != State::Case::Error)
        assign(m_errorBuiltinRecoveryReason, std::optional<BuiltinQuotaRecoveryReason>());
    assign(m_errorShowsHelpLink, false);
    assign(m_errorUnsupportedUtterance, std::optional<QString>());
    setErrorFailureReason(std::nullopt);
    assign(m_messageDetail, std::optional<QString>());
    // The next line moves `state` away, and a slot run by its `changed` could already have
    // replaced `m_state`; the policy works from this copy.
    const State shown = state;
    assign(m_state, std::move(state));
    applyExpansionPolicy(shown);
}

// Skips the clearing and the expansion policy of `setState`, so exclusions, error details,
// expansion and the unread mark stay as they are.
void CommandBarModel::assignStateDirectly(State state) { assign(m_state, std::move(state)); }

// Confirm opens the bar because it waits for the user. An offer, message or error leaves it as it
// is and counts as unread only when collapsed. Thinking touches neither flag, so an earlier unread
// mark stays.
void CommandBarModel::applyExpansionPolicy(const State &state)
{
    switch (state.stateCase()) {
    case State::Case::Thinking:
        break;
    case State::Case::Confirm:
        assign(m_isExpanded, true);
        assign(m_unread, false);
        break;
    case State::Case::UnderstandOffer:
    case State::Case::Message:
    case State::Case::Error:
        assign(m_unread, !m_isExpanded);
        break;
    case State::Case::Understanding:
    case State::Case::Idle:
        assign(m_unread, false);
        break;
    }
}

void CommandBarModel::setErrorFailureReason(std::optional<ModelProviderError> reason)
{
    // Always told: two failures of the same kind are two cards.
    m_errorFailureReason = std::move(reason);
    notify();
}

// Adds to the generation's set, so a file sent in several steps counts once. Steps that disclose
// nothing create no ledger entry.
void CommandBarModel::recordDisclosure(qint64 generation, const QList<AgentStep> &sent)
{
    QSet<QString> disclosed;
    for (const AgentStep &step : sent)
        disclosed.unite(step.disclosedRefIds);
    if (disclosed.isEmpty())
        return;
    m_disclosureLedger[generation].unite(disclosed);
    notify();
}

// Unites the generations: {a, b} under one and {b, c} under another give three files, not four.
QSet<QString> CommandBarModel::pendingDisclosedIds() const
{
    QSet<QString> all;
    for (const QSet<QString> &ids : m_disclosureLedger)
        all.unite(ids);
    return all;
}

// Empties the ledger of every generation, so a file is reported once and a second call returns its
// text unchanged. The caller must show the returned text, or the disclosure is lost.
QString CommandBarModel::consumingDisclosure(const QString &text)
{
    const qint64 count = pendingDisclosedIds().size();
    if (count == 0)
        return text;
    m_disclosureLedger.clear();
    notify();
    return text + QLatin1Char('\n') + disclosureLine(count);
}

void CommandBarModel::clearProgrammatically()
{
    // With an empty field `setInput` would emit nothing, and the flag would be left without a
    // matching change.
    if (m_input.isEmpty())
        return;
    // Set first, because `setInput` emits `inputChanged` and a directly connected slot must
    // already find the flag.
    assign(m_pendingProgrammaticClear, true);
    setInput(QString());
}

std::optional<CommandBarModel::UnderstandPlan> CommandBarModel::understandPlan(const QSet<QString> &ids) const
{
    if (ids.isEmpty())
        return std::nullopt;
    QStringList batch = m_ops.understandables(ids);
    if (batch.size() > understandCap)
        batch = batch.mid(0, understandCap);
    if (batch.isEmpty())
        return std::nullopt;
    // The count is that of the ids passed in, not of the batch: 250 ids of which 230 can be
    // understood give a batch of 200 and a count of 250.
    return UnderstandPlan{batch, qint64(ids.size())};
}

std::optional<CommandBarModel::UnderstandPlan> CommandBarModel::understandPlan(const Produced &produced) const
{
    const auto *canvas = std::get_if<CanvasMutation>(&produced.result.value);
    if (canvas && std::holds_alternative<CanvasMutation::Subdivide>(canvas->value))
        return std::nullopt; // a split's undetermined files lie outside its group
    if (!produced.decision || produced.undetermined.isEmpty())
        return std::nullopt;
    return understandPlan(produced.undetermined);
}

// Besides returning the sentence, stores the recovery reason, replacing an earlier failure's
// reason even when this one has none. `error` must not be null, as std::rethrow_exception
// requires.
QString CommandBarModel::humanize(std::exception_ptr error)
{
    std::optional<BuiltinQuotaRecoveryReason> reason;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        reason = CommandAgentLocalization::builtinRecoveryReason(failure);
    } catch (...) {
        qCWarning(lcCommandBar) << "a command failed with an error of no known type";
    }
    assign(m_errorBuiltinRecoveryReason, reason);
    return CommandAgentLocalization::humanize(error);
}

std::optional<ModelProviderError> CommandBarModel::commandCardReason(std::exception_ptr error)
{
    // A null pointer must not be rethrown; it simply has no reason to show.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return CommandAgentLocalization::commandCardReason(failure);
    } catch (...) {
        logCaughtException(lcCommandBar(), "command-bar", QStringLiteral("no card reason"));
    }
    return std::nullopt;
}

// The order matters: `humanize` stores the recovery reason, which `setState` keeps for an Error,
// while the failure reason is cleared by `setState` and so has to be set last.
void CommandBarModel::showFailure(std::exception_ptr error)
{
    const QString text = humanize(error);
    setState(State::error(consumingDisclosure(text)));
    setErrorFailureReason(commandCardReason(error));
}

// Canvas changes and file system plans ask whatever their size. Any other effect asks only for an
// open: with no runnable file, five files go through and six ask.
bool CommandBarModel::needsConfirmation(const Produced &produced) const
{
    return produced.effect == Effect::Canvas || produced.effect == Effect::FsPlan
        || needsOpenConfirmation(produced.result, m_ops.opensRunnableFile);
}

QString CommandBarModel::confirmationPreview(const Produced &produced, const RouterDecision::Invoke &decision) const
{
    // The open's own sentence takes precedence; it is empty for results that need no open
    // confirmation, and these get the general preview built from the hit and undetermined counts.
    if (std::optional<QString> open = bulkOpenConfirmation(produced, decision.scope, m_ops.opensRunnableFile))
        return *open;
    return previewText(RouterDecision{decision}, decision.scope, decision.params, produced.scope.size(),
                       produced.undetermined.size(), produced.result, m_ops.groupName, m_ops.stageName);
}

} // namespace zelvo
