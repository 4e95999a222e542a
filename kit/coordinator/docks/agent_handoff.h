#pragma once

// The coordinator's side of handing canvas files to an agent application of the tool dock: the drag it follows, the
// rules that decide whether an agent item takes a drop, and the draft (or the error) the session window turns into
// the hand-off sheet (or the "无法准备材料" alert).

#include "kit/coordinator/core/basic_field_types.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/dock/agent_context_draft.h"
#include "kit/dock/app_dock_items.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace zelvo {

class AppDockController;
class SnapshotPublisher;
class SpaceContext;

using OptAgentContextDraft = std::optional<AgentContextDraft>;
using OptStringList = std::optional<QStringList>;

/// The agent hand-off of an open space. Lives on the GUI thread, owned by the space's coordinator; every entry point
/// asserts that.
class AgentHandoff final : public QObject
{
    Q_OBJECT
public:
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/docks/agent_handoff_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    /// What the hand-off reads of the rest of the space.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual bool isDraggingOut() const = 0;
        virtual bool hasAppDockDragSession() const = 0;
        virtual const QSet<QString> &selectedCardIds() const = 0;
        virtual const std::optional<QString> &selectedGroupId() const = 0;
        virtual const QSet<QString> &spatialSelectionGroupIds() const = 0;
    };

    AgentHandoff(const SpaceContext &space, const SnapshotPublisher &publisher, const AppDockController &dock,
                 Host &host, QObject *parent = nullptr);
    ~AgentHandoff() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/docks/agent_handoff_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    // The canvas drag --------------------------------------------------------------------------------------------

    /// A card drag announced to the dock carries these cards.
    void didBeginAgentContextDragCards(const QStringList &cardIds);
    /// A group's drag out of the canvas starts.
    void didBeginDraggingOutGroup(const QString &groupId);
    /// The drag is back in the canvas or over: what it carried is forgotten.
    void clearDragState();
    /// Whether a group may be dragged out onto the dock: an agent application that takes hand-offs is among the
    /// pinned or dynamic items.
    bool allowsAgentContextGroupDrop() const;

    // Hand-offs ----------------------------------------------------------------------------------------------------

    /// Whether the current canvas drag may be dropped on the item as a hand-off.
    bool canAcceptAgentContextDrop(const AppDockItem &item) const;
    /// Whether the selection can be sent: cards, or one group, and not several groups chosen by area.
    bool canPrepareSelectedAgentContext() const;
    bool prepareSelectedAgentContext(const AppDockItem &item);
    /// Builds the draft of the files, the group or the cards for the item's agent application and publishes it
    /// from a later turn, once the files' notes and the space's name are read off the GUI thread; false when none
    /// is on its way. Unmet preconditions (not an agent item, the application missing, a draft pending or on its
    /// way, a dock confirmation pending) are silent; a real failure is published in `agentContextError`, at once
    /// for the selection, when it lands for the store.
    bool requestAgentContext(const QList<QUrl> &fileURLs, const std::optional<QString> &groupID,
                             const std::optional<QStringList> &cardIDs, const AppDockItem &item);
    /// The hand-off sheet closed; a draft still on its way never lands.
    void cancelAgentContext();
    /// The error alert closed.
    void dismissAgentContextError();

Q_SIGNALS:
    void fieldChanged(zelvo::AgentHandoff::Field field);
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/docks/agent_handoff_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(AgentHandoff)

    /// Reads the notes of the draft's files and the space's name off the GUI thread and publishes the draft.
    void completeAgentContextDraft(AgentContextDraft draft);

    const SpaceContext &m_space;
    const SnapshotPublisher &m_publisher;
    const AppDockController &m_dock;
    Host &m_host;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/docks/agent_handoff_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
