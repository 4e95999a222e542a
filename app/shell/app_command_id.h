#pragma once

#include "app/shell/canvas_menu_vocabulary.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/partition_dimension.h"

#include <QHashFunctions>
#include <QString>

#include <variant>

namespace zelvo {

/// The menu a command belongs to, in menu-bar order.
enum class AppCommandMenu { App, File, Edit, View, Organize, Window, Help };

/// How a command reaches the menu bar: drawn by us, or offered by the platform's own item (kept in the lists so the
/// shortcut overview shows it, never drawn).
enum class AppCommandProjection { Rendered, SystemResponder };

/// Whether a command changes the arrangement of the open space's canvas; such commands take the space's refusal
/// text while it refuses changes.
enum class OrderAccess { CreateOrder, PreserveExistingOrder };

/// The identity of a menu command. Six cases carry a payload that names one entry of a submenu or generated list;
/// an item that runs a registered command is named by that command's id. Two identities are equal when their cases
/// and payloads are.
class AppCommandID
{
public:
    enum class Case {
        Open, RevealInFinder, Rename, ManualRename, TemplateRename,
        SmartRename, Export, ExportAll, ExportSelection, ExportCurrentGroup, MoveToDirectory, RemoveFromSpace, Trash,
        SelectAll, Find,
        TogglePreview, Compare,
        SmartOrganize, RuleOrganize, RuleOrganizeDimension, RelocateSelection, RelocateWholeSpace,
        SmartPartitionSelection, RulePartitionSelection, RulePartitionSelectionDimension, GroupSmart,
        MoveToGroup, SubdivideSmart, RuleSubdivide, RuleSubdivideDimension,
        ArrangeGroup, GroupLayout, AlignAndDistribute, AlignAction,
        ChangeGroupDestination, ArchiveMove, ReviewPendingMoves,
        SwitchWorkspace,
        Registered,
    };
    static constexpr int caseCount = int(Case::Registered) + 1;

    using Payload = std::variant<std::monostate, PartitionDimension, QString, GroupLayoutAction, AlignmentAction>;

    /// An identity without payload; asserts that the case takes none.
    AppCommandID(Case c);
    static AppCommandID ruleOrganizeDimension(PartitionDimension dimension);
    static AppCommandID rulePartitionSelectionDimension(PartitionDimension dimension);
    static AppCommandID ruleSubdivideDimension(PartitionDimension dimension);
    static AppCommandID groupLayout(const GroupLayoutAction &action);
    static AppCommandID alignAction(AlignmentAction action);
    static AppCommandID switchWorkspace(const QString &spaceId);
    /// The item that runs the registered command `commandId`; `variant` tells apart items that run the same
    /// command with different arguments.
    static AppCommandID registered(const QString &commandId, const QString &variant = {});

    Case kind() const { return m_case; }
    const Payload &payload() const { return m_payload; }
    /// Whether the case carries a payload.
    static bool takesPayload(Case c);

    /// The case's name ("newWorkspace"), then ":" and the payload for cases with one ("switchWorkspace:<id>",
    /// "alignAction:alignLeft"); the registered command's own id for an item that runs one ("canvasView.zoomIn"),
    /// then ":" and its variant if it has one ("materializeGroupStow:stowAll").
    /// Stable: actions are named by it.
    QString name() const;
    static QString caseName(Case c);

    friend bool operator==(const AppCommandID &, const AppCommandID &) = default;

private:
    AppCommandID(Case c, Payload payload);

    Case m_case;
    Payload m_payload;
};

size_t qHash(const AppCommandID &id, size_t seed = 0);

QString partitionDimensionName(PartitionDimension dimension);
QString alignmentActionName(AlignmentAction action);

} // namespace zelvo
