#pragma once

#include "kit/agent/agent_result.h"
#include "kit/agent/agent_step.h"
#include "kit/agent/command_scope.h"
#include "kit/agent/router_decision.h"
#include "kit/agent/tool_params.h"
#include "kit/ai_providers/builtin_quota_recovery_reason.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/command_bar/produced.h"
#include "kit/skills/block_slot_proposal.h"
#include "kit/tools/skill_result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zelvo {

class Clock;

/// The model behind the command bar of one space window: the instruction being typed, what the bar shows (a running
/// command, a confirmation, an offer to understand files first, a batch of understanding, a message, an error), and
/// the bookkeeping that keeps the answers of superseded work off the screen. It reaches the space only through the
/// operations it is built with. Lives on the GUI thread; everything it awaits comes back there.
class CommandBarModel final : public QObject
{
    Q_OBJECT

public:
    /// The largest number of files one understanding batch takes.
    static constexpr int understandCap = 200;
    /// An instruction's open of more files than this asks first.
    static constexpr int bulkOpenThreshold = 5;
    /// The agent loop's budget of read steps, shown in the progress line.
    static constexpr int readStepBudget = 4;

    struct UnderstandPlan
    {
        /// The files to understand, in card order, at most `understandCap`.
        QStringList batch;
        /// How many undetermined files the plan was made from, before filtering and capping.
        qint64 undeterminedCount = 0;
        friend bool operator==(const UnderstandPlan &, const UnderstandPlan &) = default;
    };

    struct UnderstandingBatchCapability
    {
        int imageCount = 0;
        bool isVisionAvailable = false;
        friend bool operator==(const UnderstandingBatchCapability &, const UnderstandingBatchCapability &) = default;
    };

    /// What follows an understanding batch: the produced command made again, or the same question asked again.
    struct UnderstandResume
    {
        struct Write
        {
            Produced produced;
            friend bool operator==(const Write &, const Write &) = default;
        };
        struct Read
        {
            QString utterance;
            QSet<QString> selection;
            friend bool operator==(const Read &, const Read &) = default;
        };
        std::variant<Write, Read> value;
        static UnderstandResume write(Produced produced) { return {Write{std::move(produced)}}; }
        static UnderstandResume read(QString utterance, QSet<QString> selection)
        {
            return {Read{std::move(utterance), std::move(selection)}};
        }
        friend bool operator==(const UnderstandResume &, const UnderstandResume &) = default;
    };

    struct UnderstandOffer
    {
        QString text;
        UnderstandPlan plan;
        UnderstandResume resume;
        friend bool operator==(const UnderstandOffer &, const UnderstandOffer &) = default;
    };

    struct Confirmation
    {
        /// What confirming does, as shown, with its notices appended.
        QString previewText;
        Produced produced;
        std::optional<UnderstandPlan> understandPlan;
        /// The preview already says that the canvas selection changed after submission.
        bool selectionDriftDisclosed = false;
        friend bool operator==(const Confirmation &, const Confirmation &) = default;
    };

    struct State
    {
        struct Thinking
        {
            std::optional<QString> progress;
            friend bool operator==(const Thinking &, const Thinking &) = default;
        };
        struct Understanding
        {
            int done = 0;
            int total = 0;
            friend bool operator==(const Understanding &, const Understanding &) = default;
        };
        struct Message
        {
            QString text;
            friend bool operator==(const Message &, const Message &) = default;
        };
        struct Error
        {
            QString text;
            friend bool operator==(const Error &, const Error &) = default;
        };
        struct Idle
        {
            friend bool operator==(const Idle &, const Idle &) = default;
        };

        /// In declaration order, as the alternatives of `value`.
        enum class Case { Thinking, Confirm, UnderstandOffer, Understanding, Message, Error, Idle };
        std::variant<Thinking, Confirmation, UnderstandOffer, Understanding, Message, Error, Idle> value = Idle{};

        static State thinking(std::optional<QString> progress = std::nullopt) { return {Thinking{std::move(progress)}}; }
        static State confirm(Confirmation confirmation) { return {std::move(confirmation)}; }
        static State understandOffer(UnderstandOffer offer) { return {std::move(offer)}; }
        static State understanding(int done, int total) { return {Understanding{done, total}}; }
        static State message(QString text) { return {Message{std::move(text)}}; }
        static State error(QString text) { return {Error{std::move(text)}}; }
        static State idle() { return {Idle{}}; }

        Case stateCase() const { return Case(value.index()); }
        const Confirmation *confirmation() const { return std::get_if<Confirmation>(&value); }
        const UnderstandOffer *offer() const { return std::get_if<UnderstandOffer>(&value); }
        /// The text of a message or an error, the preview of a confirmation, the offer's text; else none.
        std::optional<QString> text() const;
        friend bool operator==(const State &, const State &) = default;
    };

    enum class PresentationOrigin { NaturalLanguage, Menu };

    /// What a command run by the space (chosen from a menu) asks the bar to show: its start, its progress, its
    /// result that needs the user, or its failure. Told apart only by `id`; `startedAt` orders requests.
    struct PresentationRequest
    {
        struct Started
        {
            QString blockName;
        };
        struct Progress
        {
            SlotProposalProgress progress;
            QString blockName;
        };
        struct ProducedContent
        {
            Produced produced;
            /// Empty when the command did not run on a selection.
            QSet<QString> selection;
        };
        struct Failed
        {
            std::exception_ptr error;
        };
        using Content = std::variant<Started, Progress, ProducedContent, Failed>;

        QUuid id;
        Content content;
        PresentationOrigin origin = PresentationOrigin::Menu;
        /// `commandClock` when the command started.
        quint64 startedAt = 0;

        /// A new identifier for every request.
        static PresentationRequest make(Content content, quint64 startedAt,
                                        PresentationOrigin origin = PresentationOrigin::Menu);
        /// The payload of a produced content; none for every other content.
        std::optional<Produced> produced() const;
        std::optional<QSet<QString>> selection() const;
    };

    using StepCallback = std::function<void(const AgentStep &)>;
    using SendCallback = std::function<void(const QList<AgentStep> &)>;
    using UnderstandProgress = std::function<void(int done, int total)>;
    using SlotProgressCallback = std::function<void(const SlotProposalProgress &)>;

    /// What the model needs of the space, the agent and the command pipeline, in the order the bar's view wires them.
    struct Operations
    {
        std::function<QCoro::Task<AgentResult>(QString utterance, QSet<QString> selection, StepCallback onStep,
                                                SendCallback onSend)>
            agent;
        std::function<QCoro::Task<Produced>(RouterDecision decision, QSet<QString> selection)> produce;
        std::function<std::optional<QString>(const Produced &)> apply;
        std::function<std::optional<QString>()> applyDetail;
        std::function<std::optional<QString>(const QString &groupId)> groupName;
        std::function<std::optional<QString>(const QString &blockId, const QString &stageId)> stageName;
        /// Those of the files that can be understood now, each once, in card order.
        std::function<QStringList(const QSet<QString> &fileRefIds)> understandables;
        /// How many of the files are images and whether a vision model is configured; choosing the model may read
        /// the keychain, so the answer may come later. The model checks that its flight is still current then.
        std::function<QCoro::Task<UnderstandingBatchCapability>(const QStringList &fileRefIds)>
            understandingBatchCapability;
        std::function<QCoro::Task<void>(QStringList fileRefIds, UnderstandProgress progress)> understand;
        std::function<void(const QString &utterance, const QString &reason)> recordUnsupported;
        std::function<void(quint64 startedAt)> cancelMenuCommand;
        /// May be empty. Its progress callback may be called from any thread.
        std::function<QCoro::Task<Produced>(RouterDecision decision, QSet<QString> selection,
                                            SlotProgressCallback progress)>
            produceReportingSlotProgress;
        std::function<QSet<QString>()> snapshotSelection;
        std::function<void()> stampIntent;
        /// Whether opening this file runs code (an executable, a script, a desktop entry…); such an open always
        /// asks first. Empty: no file does.
        std::function<bool(const QString &fileRefId)> opensRunnableFile;
    };

    /// Every operation but `produceReportingSlotProgress` and `opensRunnableFile` is required.
    CommandBarModel(Operations operations, std::shared_ptr<Clock> clock, QObject *parent = nullptr);
    ~CommandBarModel() override;

    // --- Observable state ------------------------------------------------------------------------------------------
    const QString &input() const { return m_input; }
    /// The view's edit of the field; the view then reports it through `userDidEditInput`.
    void setInput(const QString &text);
    const State &state() const { return m_state; }
    const std::optional<BuiltinQuotaRecoveryReason> &errorBuiltinRecoveryReason() const
    {
        return m_errorBuiltinRecoveryReason;
    }
    bool errorIsBuiltinQuotaExhausted() const { return m_errorBuiltinRecoveryReason.has_value(); }
    bool errorShowsHelpLink() const { return m_errorShowsHelpLink; }
    const std::optional<QString> &errorUnsupportedUtterance() const { return m_errorUnsupportedUtterance; }
    const std::optional<ModelProviderError> &errorFailureReason() const { return m_errorFailureReason; }
    const std::optional<QString> &messageDetail() const { return m_messageDetail; }
    bool isExpanded() const { return m_isExpanded; }
    bool unread() const { return m_unread; }
    qint64 submitGeneration() const { return m_submitGeneration; }
    qint64 understandGeneration() const { return m_understandGeneration; }
    quint64 latestCommandStart() const { return m_latestCommandStart; }
    const QSet<QString> &excludedSlotSuggestionIDs() const { return m_excludedSlotSuggestionIDs; }
    bool pendingProgrammaticClear() const { return m_pendingProgrammaticClear; }
    const QString &inFlightSubmittedInput() const { return m_inFlightSubmittedInput; }
    const QSet<QString> &inFlightSelectionSnapshot() const { return m_inFlightSelectionSnapshot; }
    /// The files whose understanding went to the AI service and that the user has not been told about yet.
    QSet<QString> pendingDisclosedIds() const;
    /// Whether a running understanding batch is held, and whether the typed flight's task was cancelled.
    bool hasUnderstandTask() const { return m_understandTask.has_value(); }
    bool isSubmitTaskCancelled() const;

    /// True while any live model runs, confirms, offers or understands; the content language then stays.
    static bool hasLanguageChangeBlocker();
    /// The injectable clock's monotonic time in nanoseconds: the unit of every command stamp.
    quint64 commandClock() const;

    // --- Typed instructions ----------------------------------------------------------------------------------------
    /// Return: lifts the instruction off and runs it in a task of its own.
    void submitNow();
    /// Lifts off and runs the flight to its end in the caller's coroutine.
    QCoro::Task<void> submit();

    // --- Commands run by the space --------------------------------------------------------------------------------
    /// Hands over a request the view took from the space's slot.
    void receive(const PresentationRequest &request);
    void beginMenuCommand(const QString &blockName, quint64 startedAt);
    void updateMenuProgress(const SlotProposalProgress &progress, const QString &blockName, quint64 startedAt);
    void present(const Produced &produced, PresentationOrigin origin, const QSet<QString> &selection,
                 quint64 startedAt);
    void failMenuCommand(std::exception_ptr error, quint64 startedAt);
    const std::optional<quint64> &menuFlightStartedAt() const { return m_menuFlightStartedAt; }

    // --- Acting on what the bar shows ------------------------------------------------------------------------------
    void confirm();
    void cancel();
    void cancelThinking();
    void dismiss();
    void collapse();
    void expand();
    void setSlotSuggestionIncluded(const QString &fileRefId, bool included);
    bool canConfirmSlotSuggestions() const;
    /// After every change of `input`, whoever made it.
    void userDidEditInput();

    // --- Understanding first ---------------------------------------------------------------------------------------
    /// Accepts an offer, or understands a confirmation's files before applying it.
    void startUnderstanding();
    void cancelUnderstanding();

    // --- Texts (pure) ----------------------------------------------------------------------------------------------
    using GroupNameResolver = std::function<std::optional<QString>(const QString &groupId)>;
    using StageNameResolver = std::function<std::optional<QString>(const QString &blockId, const QString &stageId)>;
    using RunnableFileTest = std::function<bool(const QString &fileRefId)>;

    static QString previewText(const RouterDecision &decision, const ScopeSpec &scope, const ToolParams &params,
                               qint64 hitCount, qint64 undeterminedCount, const std::optional<SkillResult> &result,
                               const GroupNameResolver &resolveGroupName, const StageNameResolver &resolveStageName);
    /// The stronger confirmation of an open that asks first (`needsOpenConfirmation`); none for any other result.
    static std::optional<QString> bulkOpenConfirmation(const Produced &produced, const ScopeSpec &scope,
                                                       const RunnableFileTest &opensRunnableFile = {});
    static QString appendingUndetermined(const QString &text, qint64 count);
    static std::optional<QString> traceSummaryLine(const QList<AgentStep> &trace);
    static QString disclosureLine(qint64 count);
    static QString slotReferenceDisclosure(const SkillResult &result);
    static QString stepProgressLine(const AgentStep &step, qint64 disclosedCount);
    static QString slotProgressLine(const SlotProposalProgress &progress, const QString &blockName);
    /// The failure an error card may show as its reason: a network failure, or a malformed reply that has a detail
    /// worth showing; none for every other error.
    static std::optional<ModelProviderError> commandCardReason(std::exception_ptr error);

Q_SIGNALS:
    /// Any observable property changed.
    void changed();
    /// `input` changed, by the view or by the model's own clearing.
    void inputChanged();

private:
    struct SubmitFlight
    {
        QString utterance;
        qint64 generation = 0;
        QSet<QString> selection;
    };
    /// A running task: its coroutine, which frees itself once let go, and its cancel flag.
    struct RunningTask
    {
        std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);
        QCoro::Task<void> task;
    };

    static QString actionPhrase(const RouterDecision &decision, const ToolParams &params,
                                const std::optional<SkillResult> &result, const StageNameResolver &resolveStageName);

    void notify();
    template<typename T>
    void assign(T &member, T value)
    {
        if (member == value)
            return;
        member = std::move(value);
        notify();
    }
    /// The one way to change the state with its side effects; the few direct assignments use `assignStateDirectly`.
    void setState(State state);
    void assignStateDirectly(State state);
    void applyExpansionPolicy(const State &state);
    void setErrorFailureReason(std::optional<ModelProviderError> reason);
    void recordDisclosure(qint64 generation, const QList<AgentStep> &sent);
    QString consumingDisclosure(const QString &text);
    void clearProgrammatically();
    std::optional<UnderstandPlan> understandPlan(const QSet<QString> &ids) const;
    std::optional<UnderstandPlan> understandPlan(const Produced &produced) const;
    QString humanize(std::exception_ptr error);
    void showFailure(std::exception_ptr error);
    bool needsConfirmation(const Produced &produced) const;
    QString confirmationPreview(const Produced &produced, const RouterDecision::Invoke &decision) const;

    // Typed flights
    std::optional<SubmitFlight> liftoff();
    QCoro::Task<void> fly(SubmitFlight flight);
    QCoro::Task<void> dispatch(RouterDecision decision, SubmitFlight flight, QList<AgentStep> trace);
    /// A produced command of a typed or menu flight: applied at once, offered to understand first, or confirmed.
    void presentProduced(const Produced &produced, const RouterDecision::Invoke &invoke,
                         const QSet<QString> &selection, const QList<AgentStep> &trace);
    /// An answer of the agent: a message, or an offer to understand the files it could not judge first.
    QCoro::Task<void> answer(AgentResult result, QString message, SubmitFlight flight);
    bool isCurrentFlight(qint64 generation) const;
    void cancelInFlightThinkingWork();
    void abandon();
    void abandonThinkingAfterEdit();

    // Menu flights
    void takeOver(quint64 startedAt);
    bool abandonMenuFlightIfEdited(quint64 startedAt);
    void showMenuProgress(const QString &text, quint64 startedAt);

    // Understanding batches
    State offerState(const Produced &produced, const QList<AgentStep> &trace);
    QCoro::Task<void> runUnderstandBatch(UnderstandPlan plan, UnderstandResume resume, qint64 generation,
                                         std::shared_ptr<bool> cancelled);
    QCoro::Task<void> recomputeAfterBatch(Produced produced, UnderstandPlan plan, qint64 generation,
                                          std::shared_ptr<bool> cancelled);
    bool isLiveUnderstandBatch(qint64 generation) const;
    void failUnderstandBatch(qint64 generation, std::exception_ptr error);
    void presentRecomputed(const Produced &produced, const RouterDecision &decision, const UnderstandPlan &plan);

    Operations m_ops;
    std::shared_ptr<Clock> m_clock;
    QString m_input;
    State m_state;
    std::optional<BuiltinQuotaRecoveryReason> m_errorBuiltinRecoveryReason;
    bool m_errorShowsHelpLink = false;
    std::optional<QString> m_errorUnsupportedUtterance;
    std::optional<ModelProviderError> m_errorFailureReason;
    std::optional<QString> m_messageDetail;
    bool m_isExpanded = false;
    bool m_unread = false;
    std::optional<RunningTask> m_understandTask;
    qint64 m_submitGeneration = 0;
    std::optional<RunningTask> m_submitTask;
    std::optional<quint64> m_menuFlightStartedAt;
    quint64 m_latestCommandStart = 0;
    QSet<QString> m_excludedSlotSuggestionIDs;
    qint64 m_understandGeneration = 0;
    std::optional<qint64> m_activeSlotRecompute;
    bool m_pendingProgrammaticClear = false;
    QString m_inFlightSubmittedInput;
    QSet<QString> m_inFlightSelectionSnapshot;
    QMap<qint64, QSet<QString>> m_disclosureLedger;
};

/// Whether a result opens files with their default applications.
bool isFileOpen(const SkillResult &result);
/// Whether an open must ask first: more than `CommandBarModel::bulkOpenThreshold` files, or any file whose opening
/// runs code, whatever the count. The typed flight, its preview and the menu route ask this one question.
bool needsOpenConfirmation(const SkillResult &result, const CommandBarModel::RunnableFileTest &opensRunnableFile);

} // namespace zelvo
