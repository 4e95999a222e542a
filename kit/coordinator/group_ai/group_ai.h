#pragma once

// The AI's words on groups: a suggested name for a group, pre-filled into the name editor for the user to confirm,
// and the one-sentence summary the inspector asks for when a group has none or a stale one.

#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/skills/group_summary_skill.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace zelvo {

class EditGate;
class ModelProvider;
class SpaceContext;
struct UnderstandingFacts;

/// The member input of a summary, per group.
using GroupSummaryInputMap = QHash<QString, QList<GroupSummarySkill::Member>>;

/// The group name suggestion and the group summaries of an open space. The model is asked, and its reply read, on a
/// worker, as are the reads of the members and the summary's write; results publish only while their generation is
/// current and the space accepts edits. Lives on the GUI thread, owned by the space's coordinator; every entry point
/// asserts that.
class GroupAI final : public QObject
{
    Q_OBJECT
public:
    /// Every stored field, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/group_ai/group_ai_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the group AI reaches of its space beyond the context and the edit gate.
    class Host : public SpaceHost
    {
    public:
        virtual ~Host() = default;
        /// A rename or organize runs, a rename failed, or an apply result is shown.
        virtual bool otherFlowBusy() const = 0;
        virtual std::optional<QString> sharedActionBusyReason() const = 0;
        /// The audit dock holds the space.
        virtual bool isAuditDocked() const = 0;
        /// The group name editor is open (or about to open).
        virtual bool hasPendingGroupEdit() const = 0;
        /// Opens the name editor of the group (when the space accepts edits).
        virtual void openGroupRename(const QString &groupId) = 0;
        /// Leaves the name for the editor and opens it (when the space accepts edits).
        virtual void offerGroupRenameSuggestion(const QString &groupId, const QString &name) = 0;
        /// Groups the cards as one recorded step; the new group's id, or none.
        virtual std::optional<QString> createGroupSelecting(const QSet<QString> &cardIds) = 0;
        virtual void showCanvasHint(const QString &hint, const std::optional<ReportedError> &reason) = 0;
        /// Publishes the stored state again (the canvas's texts may have changed).
        virtual void rebuild() = 0;
    };

    GroupAI(const SpaceContext &space, const EditGate &gate, std::unique_ptr<Host> host, QObject *parent = nullptr);
    ~GroupAI() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/group_ai/group_ai_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // The name suggestion --------------------------------------------------------------------------------------

    /// Starts a name suggestion for the group and answers what to tell the user: a refusal, or that it started.
    std::optional<QString> startSmartGroupRename(const QString &groupId, std::shared_ptr<ModelProvider> provider);
    /// The AI rename of the canvas's menus: the settings choose the text model on a worker, then the suggestion
    /// starts and its answer shows as the canvas hint.
    void requestGroupSmartRename(const QString &groupId);
    /// Groups the cards as `createGroupSelecting` does and starts a suggestion of the new group's name; when none
    /// starts, the name editor opens. The new group's id, or none.
    std::optional<QString> groupCardsWithSmartName(const QSet<QString> &cardIds,
                                                   std::shared_ptr<ModelProvider> provider);
    /// The same with the text model the settings choose (on a worker, after the group was made).
    std::optional<QString> groupCardsWithSmartName(const QSet<QString> &cardIds);

    /// The member lines a suggestion describes: at most `suggestionMemberLimit`, then a line counting the rest.
    static QStringList suggestionMemberLines(const QStringList &memberCardIds, const CanvasSnapshot &snapshot,
                                             const QHash<QString, UnderstandingFacts> &facts);
    /// "- 名=…" and the parts the file's understanding has.
    static QString suggestionMemberLine(const QString &fileName, const UnderstandingFacts *facts);
    static constexpr qsizetype suggestionMemberLimit = 50;
    static constexpr qsizetype suggestionSummaryLimit = 80;

    // The summary ----------------------------------------------------------------------------------------------

    /// Starts a summary of the group when it needs one, with the text model the settings choose.
    void ensureGroupSummary(const QString &groupId);
    /// Starts a summary of the group when it needs one: the space accepts edits, the group is shown, its summary is
    /// not the user's and is missing or stale, none is being generated for it, and the provider is available.
    void ensureGroupSummary(const QString &groupId, std::shared_ptr<ModelProvider> provider);
    /// Forgets the summary state of the groups that are gone.
    void forgetVanishedGroups(const QSet<QString> &presentGroupIds);

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::GroupAI::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/group_ai/group_ai_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(GroupAI)

    struct Suggestion;
    struct SuggestionAnswer;
    static QCoro::Task<void> runSuggestion(FlowSlot::Flow flow, Suggestion suggestion);
    void takeSuggestionAnswer(const Suggestion &suggestion, const SuggestionAnswer &answer, bool cancelled);
    static QCoro::Task<void> chooseAndSuggest(FlowSlot::Flow flow, QString groupId, bool opensEditorOnRefusal);
    /// The name suggestion's refusal, or none when it may start.
    std::optional<QString> suggestionRefusal(const QString &groupId, const ModelProvider *provider) const;

    struct SummaryRequest;
    struct SummaryInput;
    static QCoro::Task<void> runSummary(FlowSlot::Flow flow, SummaryRequest request);
    /// Whether the group's summary is to be generated now, before the members are read.
    bool summaryWanted(const QString &groupId) const;
    /// Starts the generation proper once the members were read: the generation's bookkeeping, then the model.
    qint64 beginSummaryGeneration(const QString &groupId);
    void markSummaryFailed(const QString &groupId, const std::optional<ReportedError> &reason);
    /// The end of one summary task, whatever it came to.
    void endSummary(const QString &groupId, qint64 generation, const TaskHandle &task);
    void discardGroupSummaryState(const QString &groupId);
    /// The group leaves the failed groups, and its reason goes.
    void clearSummaryFailure(const QString &groupId);
    void forgetSummaryFailureReason(const QString &groupId);
    static const GroupRecord *groupIn(const CanvasSnapshot &snapshot, const QString &groupId);
    static bool isCancellation(const std::exception_ptr &error);
    FlowSlot &summaryFlow(const QString &groupId);

    const SpaceContext &m_space;
    const EditGate &m_gate;
    std::unique_ptr<Host> m_ownedHost;
    Host &m_host;
    std::shared_ptr<GroupAI> m_self;
    FlowSlot m_suggestionFlow;
    FlowSlot m_chooseFlow;
    /// One slot per group: a newer summary of a group cancels its older one, other groups' run on.
    std::map<QString, std::unique_ptr<FlowSlot>> m_summaryFlows;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/group_ai/group_ai_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
