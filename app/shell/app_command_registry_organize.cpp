// The organize menu: whole-space and selection canvas actions read once from the open space's action lists,
// then the space's refusal text for every order-changing command that is disabled without a reason of its own.

#include "app/shell/app_command_builder.h"
#include "app/shell/app_menu_localization.h"
#include "kit/canvas_interaction/canvas_action_menu.h"

#include <algorithm>

namespace zelvo {

using TargetKind = CanvasMenuTarget::Kind;

namespace {

bool isDistribution(AlignmentAction action)
{
    return action == AlignmentAction::DistributeHorizontally || action == AlignmentAction::DistributeVertically;
}

qsizetype minimumCount(AlignmentAction action)
{
    // Distributing evens out the gaps between the outermost cards and so needs a third card
    // between them, while aligning already has an effect on two.
    return isDistribution(action) ? 3 : 2;
}

QString dimensionTitle(PartitionDimension dimension)
{
    // The switch has no default on purpose of coverage: a compiler that warns about unhandled
    // enumerators will point here when a dimension is added.
    switch (dimension) {
    case PartitionDimension::Type: return AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "按类型"));
    case PartitionDimension::Ext: return AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "按扩展名"));
    case PartitionDimension::Mtime: return AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "按修改日期"));
    }
    // Reaching this line is undefined behaviour, so a new dimension must get its case above before
    // it appears in kPartitionDimensions. The return only satisfies the function's result type.
    Q_UNREACHABLE();
    return QString();
}

} // namespace

// Picks the first reason that applies, from the general to the particular: no space, the space's
// refusal, a wrong selection, the canvas's tooltip, a missing model. Callers use it for commands
// that are already disabled; it does not test that itself and would give a text for an enabled one
// too.
std::optional<QString> AppCommandBuilder::modelCommandReason(const QList<CanvasActionDescriptor> &actions,
                                                             CanvasActionKind kind, bool rightTarget,
                                                             const char *wrongTargetText) const
{
    // Must come first, because the next check dereferences space().
    if (!space())
        return AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "先打开一个空间"));
    // A space that takes no edits (archived, or placing new files) says so before anything else.
    if (space()->orderChangeRefusal)
        return space()->orderChangeRefusal;
    // The text is read only for a wrong target. Callers that pass true for `rightTarget` may
    // therefore pass nullptr as the text, as smart renaming and the whole-space organizing do.
    if (!rightTarget)
        return AppMenuLocalization::text(wrongTargetText);
    // The canvas says why it refuses the verb; where it would take it, the model it needs is what is missing.
    for (const CanvasActionDescriptor &action : actions) {
        // An entry that is disabled without a tooltip does not end the search. If no entry of this
        // kind gives a text, the missing model is named below.
        if (action.kind == kind && !action.enabled && action.tooltip)
            return action.tooltip;
    }
    return CanvasActionMenu::noTextModelReason();
}

// Shared by the three submenus that work by rule: organizing the space, partitioning a selection
// and subdividing a group. They differ in `commandId` and in the flag, which applies to every
// entry alike.
QList<AppCommandDescriptor> AppCommandBuilder::dimensionCommands(const QString &commandId, bool enabled) const
{
    QList<AppCommandDescriptor> children;
    for (PartitionDimension dimension : kPartitionDimensions) {
        // The same name serves as the variant in the command's id and as the "dimension" argument,
        // so the entries stay distinct although they run one command.
        const QString name = partitionDimensionName(dimension);
        children.append(appCommand(AppCommandID::registered(commandId, name), commandId, offers(commandId),
                                   AppCommandMenu::Organize, 0, 0, dimensionTitle(dimension), {}, enabled,
                                   OrderAccess::CreateOrder, [name](const AppCommandState &state) {
                                       // Only the model and the space are checked at this point.
                                       // The arguments carry no cards or group, so the command has
                                       // to take its target from the state itself.
                                       return state.hasModel && state.space
                                                  ? std::optional(nlohmann::json{{"dimension", name.toStdString()}})
                                                  : std::nullopt;
                                   }));
    }
    return children;
}

// Builds one entry per alignment action, and each has two conditions: several cards that the
// canvas lets be aligned, and enough of them for that action. With two cards the aligning entries
// are on and the distributing ones off; with three, all are on.
QList<AppCommandDescriptor> AppCommandBuilder::alignmentChildren(bool multiCard,
                                                                 const QList<CanvasActionDescriptor> &current,
                                                                 qsizetype selectedCount) const
{
    QList<AppCommandDescriptor> children;
    const bool canAlign = multiCard && hasEnabled(current, CanvasActionKind::AlignCards);
    const QString commandId = QStringLiteral("alignSelection");
    // Asked once before the loop, since all entries run the same command.
    const bool offered = offers(commandId);
    for (AlignmentAction action : kAlignmentActions) {
        const QString name = alignmentActionName(action);
        // The section number sets the distributing entries (1) apart from the aligning ones (0).
        // Children are not sorted by it, so their sequence remains that of kAlignmentActions.
        children.append(appCommand(AppCommandID::registered(commandId, name), commandId, offered,
                                   AppCommandMenu::Organize, isDistribution(action) ? 1 : 0, 0,
                                   AppMenuLocalization::alignmentTitle(action), {},
                                   canAlign && selectedCount >= minimumCount(action), OrderAccess::CreateOrder,
                                   [name](const AppCommandState &state) {
                                       return state.hasModel && state.space
                                                  ? std::optional(nlohmann::json{{"action", name.toStdString()}})
                                                  : std::nullopt;
                                   }));
    }
    return children;
}

QList<AppCommandDescriptor> AppCommandBuilder::layoutChildren() const
{
    const AppCommandSpaceState *open = space();
    // A copy of the id, not a reference into the space, because the argument builders below keep
    // it until an entry runs.
    const std::optional<QString> groupId = open ? open->selectedGroupId : std::nullopt;
    // A group id can only come from an open space, so `open` is not null once `groupId` holds a
    // value.
    const bool canLayout = groupId && open->canLayoutSelectedGroup;
    QList<AppCommandDescriptor> children;
    const QString commandId = QStringLiteral("performGroupLayout");
    for (const GroupLayoutAction &action : GroupLayoutAction::all()) {
        // The group is the one of the moment the menu was built. A group that can no longer be laid out when the
        // entry runs is left as it is: the menu made no change on the canvas that a rebuild would have to take back.
        const auto arguments = [action, groupId](const AppCommandSpaceState &) -> std::optional<nlohmann::json> {
            // Entries are listed without a selected group too, though disabled. Their builder then
            // has no id to dereference and gives no arguments.
            if (!groupId)
                return std::nullopt;
            // These two keys are common to all layout actions; the switch adds "action". The
            // "ifEditable" flag travels with the group id because that id was fixed when the menu
            // was built and the group may have changed by now.
            nlohmann::json given{{"group", groupId->toStdString()}, {"ifEditable", true}};
            switch (action.kind) {
            case GroupLayoutAction::Kind::Arrange:
                given["action"] = "arrange";
                // Arranging is the one kind that also sends a rule. An action that carries none is
                // sent as Compact, so the key is present for every arrange call.
                given["rule"] = arrangementRuleRawValue(action.rule.value_or(GroupRecord::ArrangementRule::Compact))
                                    .toStdString();
                break;
            case GroupLayoutAction::Kind::ToggleAutomatic: given["action"] = "toggleAutomatic"; break;
            case GroupLayoutAction::Kind::Fit: given["action"] = "fit"; break;
            }
            return given;
        };
        AppCommandDescriptor child = registeredCommand(AppCommandID::registered(commandId, action.name()), commandId,
                                                       AppCommandMenu::Organize, 0, 0,
                                                       AppMenuLocalization::groupLayoutTitle(action), {}, canLayout,
                                                       OrderAccess::CreateOrder, arguments);
        // The check mark belongs to the toggle alone and is set only with a group selected;
        // otherwise isOn keeps the value the descriptor was built with.
        if (action.kind == GroupLayoutAction::Kind::ToggleAutomatic && groupId)
            child.isOn = open->selectedGroupAutoArrange;
        children.append(std::move(child));
    }
    return children;
}

// One entry for each group the selection could move to. The flag comes from the caller and is the
// same for all of them, so entry and submenu are enabled together.
QList<AppCommandDescriptor> AppCommandBuilder::moveTargetChildren(bool enabled) const
{
    QList<AppCommandDescriptor> children;
    const AppCommandSpaceState *open = space();
    // The targets are known only from an open space. Without one the submenu is empty, not filled
    // with disabled entries.
    if (!open)
        return children;
    const QString commandId = QStringLiteral("moveCards");
    for (const AppCommandMoveTarget &target : open->moveTargets) {
        // The selected cards of the moment the item runs, into this group while it can still take them.
        const auto arguments = [groupId = target.id](const AppCommandSpaceState &live) -> std::optional<nlohmann::json> {
            // The group's id was stored when the menu was built, and the group may have
            // disappeared since. Looking it up among the live targets prevents a move into a group
            // that is no longer there.
            const bool known = std::any_of(live.moveTargets.cbegin(), live.moveTargets.cend(),
                                           [&groupId](const AppCommandMoveTarget &t) { return t.id == groupId; });
            if (!known || !hasEnabled(live.currentActions, CanvasActionKind::MoveToGroup))
                return std::nullopt;
            // Cards and group come from different moments: the cards from the live selection, the
            // group from the entry that was chosen.
            return nlohmann::json{{"cards", jsonIds(live.target.cardIds)}, {"group", groupId.toStdString()}};
        };
        // The stored name, never looked up as a text key.
        children.append(registeredCommand(AppCommandID::registered(commandId, target.id), commandId,
                                          AppCommandMenu::Organize, 0, 0, target.name, {}, enabled,
                                          OrderAccess::CreateOrder, arguments));
    }
    return children;
}

QList<AppCommandDescriptor> AppCommandBuilder::destinationCommands() const
{
    const AppCommandSpaceState *open = space();
    // Without a space: what the destination menu gives any target that is not a group, disabled.
    const QList<CanvasActionDescriptor> destinations =
        open ? open->destinationActions
             : QList<CanvasActionDescriptor>{{CanvasActionKind::ChangeGroupDestination, false, {}},
                                             {CanvasActionKind::ToggleGroupKeep, false, {}}};
    // Decides which way the toggle reads below. It also implies an open space, which the restoring
    // title needs for the destination's name.
    const bool keptGroup = open && open->target.kind == TargetKind::Group
                           && open->target.groupAction == GroupRecord::Action::Keep;
    QList<AppCommandDescriptor> result;
    // The index becomes the order within section 6, so the menu follows the canvas's own sequence.
    // Kinds handled by neither branch are left out; the gap this leaves in the numbers does not
    // affect sorting.
    for (qsizetype i = 0; i < destinations.size(); ++i) {
        const CanvasActionDescriptor &action = destinations[i];
        if (action.kind == CanvasActionKind::ChangeGroupDestination) {
            result.append(appCommand(QStringLiteral("changeGroupDestination"), AppCommandMenu::Organize, 6, int(i),
                                     AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "更改目标文件夹…")), {},
                                     action.enabled, OrderAccess::CreateOrder));
        } else if (action.kind == CanvasActionKind::ToggleGroupKeep) {
            // The title names what the toggle would do next: a group whose files are kept in place
            // is offered the move back to its destination, any other the keeping.
            const QString title = keptGroup
                                      ? AppMenuLocalization::restoreGroupMoveTitle(open->target.destinationName)
                                      : AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "不移动此组文件"));
            // The group is the one selected when the item runs, and only while the toggle is allowed for it.
            const auto selectedGroup = [](const AppCommandSpaceState &live) -> std::optional<nlohmann::json> {
                // The kind is tested first because the group id read below has a meaning only for
                // a group target.
                if (live.target.kind != TargetKind::Group
                    || !hasEnabled(live.destinationActions, CanvasActionKind::ToggleGroupKeep))
                    return std::nullopt;
                return nlohmann::json{{"group", live.target.groupId.toStdString()}};
            };
            result.append(registeredCommand(AppCommandID::registered(QStringLiteral("toggleGroupKeepingFilesInPlace")),
                                            QStringLiteral("toggleGroupKeepingFilesInPlace"), AppCommandMenu::Organize,
                                            6, int(i), title, {}, action.enabled, OrderAccess::CreateOrder,
                                            selectedGroup));
        }
    }
    return result;
}

// The open space's whole-canvas actions decide between two directions of one command. The
// direction becomes both the variant in the id and the argument, so the two forms of the item have
// different ids.
AppCommandDescriptor AppCommandBuilder::stowOrRestoreCommand() const
{
    const AppCommandSpaceState *open = space();
    const QList<CanvasActionDescriptor> whole = open ? open->wholeSpaceActions : QList<CanvasActionDescriptor>{};
    // One command: restoring once groups have been stowed, stowing otherwise.
    const bool restore = std::any_of(whole.cbegin(), whole.cend(), [](const CanvasActionDescriptor &action) {
        // The presence of the action is what counts, not whether it is enabled. If restoring is
        // listed but not allowed at the moment, the item reads as restoring and is disabled.
        return action.kind == CanvasActionKind::RestoreGroupPositions;
    });
    const CanvasActionKind kind = restore ? CanvasActionKind::RestoreGroupPositions : CanvasActionKind::StowAllGroups;
    // Points to a string literal, which lasts for the whole program, so the builder below can keep
    // the pointer until the item runs.
    const char *direction = restore ? "restorePositions" : "stowAll";
    const QString commandId = QStringLiteral("materializeGroupStow");
    // It runs only while the whole canvas still allows the step; the space reports its own refusals.
    const auto arguments = [kind, direction](const AppCommandSpaceState &live) -> std::optional<nlohmann::json> {
        // The direction was fixed when the menu was built. If the canvas has since gone the other
        // way and no longer offers this action, nothing is sent, rather than the opposite step.
        if (!hasEnabled(live.wholeSpaceActions, kind))
            return std::nullopt;
        return nlohmann::json{{"direction", direction}};
    };
    return registeredCommand(AppCommandID::registered(commandId, QString::fromLatin1(direction)), commandId,
                             AppCommandMenu::Organize, 5, 0,
                             restore ? AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "恢复组位置"))
                                     : AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "收起全部组")),
                             {}, hasEnabled(whole, kind), OrderAccess::CreateOrder, arguments);
}

AppCommandDescriptor AppCommandBuilder::reviewPendingMovesCommand() const
{
    const AppCommandSpaceState *open = space();
    // Gives a pointer into the state's own list of workspaces, or null. It must not be kept longer
    // than the state it was read from; here it is used at once on m_state.
    const auto summaryOf = [](const AppCommandState &state) -> const AppCommandWorkspace * {
        if (!state.hasModel || !state.space)
            return nullptr;
        const auto found = std::find_if(state.workspaces.cbegin(), state.workspaces.cend(),
                                        [&state](const AppCommandWorkspace &workspace) {
                                            // The pending count belongs to the workspace entry,
                                            // not to the open space, so the two are matched by the
                                            // session id.
                                            return workspace.id == state.space->sessionId;
                                        });
        return found == state.workspaces.cend() ? nullptr : &*found;
    };
    const AppCommandWorkspace *summary = open ? summaryOf(m_state) : nullptr;
    // Needs an entry for the open space, at least one pending move and permission to review. A
    // count of 0 turns the item off even when reviewing is allowed.
    return appCommand(QStringLiteral("reviewPendingMoves"), AppCommandMenu::Organize,
                      7, 1, AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "检查待移动文件")), {},
                      summary && summary->pendingCount > 0 && summary->pendingReviewAllowed,
                      OrderAccess::PreserveExistingOrder);
}

QList<AppCommandDescriptor> AppCommandBuilder::organizeCommands() const
{
    const AppCommandSpaceState *open = space();
    const TargetKind target = open ? open->target.kind : TargetKind::Canvas;
    const bool cardTarget = open && (target == TargetKind::SingleCard || target == TargetKind::MultiCard);
    const bool multiCard = open && target == TargetKind::MultiCard;
    const bool groupTarget = open && target == TargetKind::Group;
    // Counts cards only for a card target: 0 for a group, the canvas or no space. It is used for
    // the alignment entries, which need two or three.
    const qsizetype selectedCount = cardTarget ? open->target.cardIds.size() : 0;
    const QList<CanvasActionDescriptor> current = open ? open->currentActions : QList<CanvasActionDescriptor>{};
    const QList<CanvasActionDescriptor> whole = open ? open->wholeSpaceActions : QList<CanvasActionDescriptor>{};
    const auto text = [](const char *source) { return AppMenuLocalization::text(source); };
    const auto menu = AppCommandMenu::Organize;

    // A verb the canvas offers as the canvas action `kind` of the selection (or of the whole canvas), carried out by
    // the registered command the context menu's item runs: the item is enabled while the canvas offers the action,
    // and runs only while the live target still allows it, with the arguments `target` reads from it.
    using TargetArguments = nlohmann::json (*)(const CanvasMenuTarget &);
    const auto canvasVerb = [&](const char *commandId, int section, int order, QString title,
                                CanvasActionKind kind, bool enabled, bool wholeSpace, TargetArguments target,
                                std::optional<AppCommandShortcut> shortcut = {}) {
        // Captured by value, because this builder outlives the function, whereas canvasVerb itself
        // may capture by reference as it is called only while the menu is built.
        const auto arguments = [kind, wholeSpace, target](const AppCommandSpaceState &live) -> std::optional<nlohmann::json> {
            // `wholeSpace` selects the list that is asked again at run time. It must agree with
            // the list the caller used for `enabled`, or the item could be offered by one list and
            // refused by the other.
            if (!hasEnabled(wholeSpace ? live.wholeSpaceActions : live.currentActions, kind))
                return std::nullopt;
            return target(live.target);
        };
        const QString id = QString::fromLatin1(commandId);
        return registeredCommand(AppCommandID::registered(id), id, menu, section, order,
                                 std::move(title), shortcut, enabled, OrderAccess::CreateOrder, arguments);
    };
    // Whole-canvas verbs use this one: the target is still passed in but not read. A lambda
    // without captures converts to the plain function pointer that TargetArguments is.
    const TargetArguments noArguments = [](const CanvasMenuTarget &) { return nlohmann::json::object(); };
    const TargetArguments targetCards = [](const CanvasMenuTarget &live) {
        return nlohmann::json{{"cards", jsonIds(live.cardIds)}};
    };
    const TargetArguments targetGroup = [](const CanvasMenuTarget &live) {
        return nlohmann::json{{"group", live.groupId.toStdString()}};
    };
    // A canvas action of the selection that runs a registered command, titled as the command names itself: only
    // while the live selection still allows the action, with the arguments `target` reads from it.
    const auto registeredCanvasCommand = [&](const char *commandId, int section, int order, CanvasActionKind kind,
                                             bool enabled, TargetArguments target) {
        const auto arguments = [kind, target](const AppCommandSpaceState &live) -> std::optional<nlohmann::json> {
            if (!hasEnabled(live.currentActions, kind))
                return std::nullopt;
            return target(live.target);
        };
        const QString id = QString::fromLatin1(commandId);
        // Title and shortcut come from the command's registration, so they are not repeated here.
        // canvasVerb, by contrast, takes a title of its own from the caller.
        return registeredCommand(AppCommandID::registered(id), id, menu, section, order, registeredTitle(id),
                                 registeredShortcut(id), enabled, OrderAccess::CreateOrder, arguments);
    };
    // Does not ask the host whether the entries can run. Callers follow it with requireOperation
    // for the command their entries share, and a new submenu needs the same step.
    const auto submenu = [&](const char *name, int section, int order, QString title, bool enabled,
                             QList<AppCommandDescriptor> children) {
        AppCommandDescriptor command = make(AppCommandID::submenu(QString::fromLatin1(name)), menu, section, order,
                                            std::move(title), {}, enabled, OrderAccess::CreateOrder);
        command.children = std::move(children);
        return command;
    };
    QList<AppCommandDescriptor> result;

    // The verbs the model carries out say why they are off, whatever keeps them off.
    const auto explained = [this](AppCommandDescriptor command, const QList<CanvasActionDescriptor> &actions,
                                  CanvasActionKind kind, bool rightTarget, const char *wrongTargetText) {
        // An enabled command is left without a reason. This also lets modelCommandReason assume
        // that something stands in the way.
        if (!command.enabled)
            command.unavailableReason = modelCommandReason(actions, kind, rightTarget, wrongTargetText);
        return command;
    };
    // Kept in a variable because two commands that need several cards, grouping by the model and
    // grouping with a name, give the same hint.
    const char *severalCards = QT_TRANSLATE_NOOP("AppMenu", "先选中至少两张卡片");
    // Works on the whole canvas, so no selection can be wrong: the target counts as right and
    // needs no hint text, hence true and nullptr.
    result.append(explained(canvasVerb("runSmartOrganizeTool", 0, 0,
                                       text(QT_TRANSLATE_NOOP("AppMenu", "AI 整理")), CanvasActionKind::Organize,
                                       hasEnabled(whole, CanvasActionKind::Organize), true, noArguments,
                                       AppCommandShortcut::commandShift(u'o')),
                            whole, CanvasActionKind::Organize, true, nullptr));
    // The same flag is given to the submenu and to its entries, so they cannot disagree. The
    // action kind is also used for a selection further down, but there it is read from the
    // selection's list.
    const bool canPartitionWhole = hasEnabled(whole, CanvasActionKind::PartitionSelection);
    AppCommandDescriptor ruleOrganize = submenu(
        "ruleOrganize", 0, 1, text(QT_TRANSLATE_NOOP("AppMenu", "按规则整理")), canPartitionWhole,
        dimensionCommands(QStringLiteral("organizeByRule"), canPartitionWhole));
    requireOperation(ruleOrganize, offers(QStringLiteral("organizeByRule")));
    result.append(std::move(ruleOrganize));

    // Accepts one card or several, unlike the grouping items below, which need at least two.
    AppCommandDescriptor relocate = canvasVerb("runRelocateOnCards", 1, 0,
                                               text(QT_TRANSLATE_NOOP("AppMenu", "所选放进已有组")),
                                               CanvasActionKind::Relocate,
                                               cardTarget && hasEnabled(current, CanvasActionKind::Relocate), false,
                                               targetCards);
    // The tooltip is about the selected cards, so it is taken only when there are some. Otherwise
    // the reason stays open for the space's refusal, supplied at the end.
    if (cardTarget)
        relocate.unavailableReason = tooltipOf(current, CanvasActionKind::Relocate);
    result.append(std::move(relocate));
    AppCommandDescriptor relocateAll = canvasVerb("runRelocateTool", 1, 1,
                                                  text(QT_TRANSLATE_NOOP("AppMenu", "所有散卡放进组")),
                                                  CanvasActionKind::Relocate,
                                                  hasEnabled(whole, CanvasActionKind::Relocate), true, noArguments);
    // The same action kind as the item before, but read from the whole canvas's list, so the two
    // items can differ in state and in reason.
    relocateAll.unavailableReason = tooltipOf(whole, CanvasActionKind::Relocate);
    result.append(std::move(relocateAll));
    result.append(explained(canvasVerb("runSmartPartitionOnCards", 1, 2,
                                       text(QT_TRANSLATE_NOOP("AppMenu", "AI 分组")), CanvasActionKind::PartitionSmart,
                                       multiCard && hasEnabled(current, CanvasActionKind::PartitionSmart), false,
                                       targetCards),
                            current, CanvasActionKind::PartitionSmart, multiCard, severalCards));
    // With one card the flag is false whatever the canvas offers, since a single card cannot be
    // divided into groups.
    const bool canPartition = multiCard && hasEnabled(current, CanvasActionKind::PartitionSelection);
    AppCommandDescriptor rulePartition = submenu(
        "rulePartitionSelection", 1, 3, text(QT_TRANSLATE_NOOP("AppMenu", "按规则分组")), canPartition,
        dimensionCommands(QStringLiteral("partitionSelectionByRule"), canPartition));
    requireOperation(rulePartition, offers(QStringLiteral("partitionSelectionByRule")));
    result.append(std::move(rulePartition));

    // Grouping uses the registered title and shortcut and sends the live selection's ids. The
    // variant that also asks for a name follows as an item of its own, with a reason that can name
    // a missing model.
    result.append(registeredCanvasCommand(
        "groupCards", 2, 0, CanvasActionKind::Group, multiCard && hasEnabled(current, CanvasActionKind::Group),
        [](const CanvasMenuTarget &live) { return nlohmann::json{{"cards", jsonIds(live.cardIds)}}; }));
    result.append(explained(canvasVerb("groupCardsWithSmartName", 2, 1, text(QT_TRANSLATE_NOOP("AppMenu", "成组并起名")),
                                       CanvasActionKind::GroupSmart,
                                       multiCard && hasEnabled(current, CanvasActionKind::GroupSmart), false,
                                       targetCards),
                            current, CanvasActionKind::GroupSmart, multiCard, severalCards));
    // Computed once for the submenu and its entries. Each entry asks for the same action again
    // when it runs.
    const bool canMoveToGroup = multiCard && hasEnabled(current, CanvasActionKind::MoveToGroup);
    AppCommandDescriptor moveToGroup = submenu("moveToGroup", 2, 2, text(QT_TRANSLATE_NOOP("AppMenu", "移到组")),
                                               canMoveToGroup, moveTargetChildren(canMoveToGroup));
    requireOperation(moveToGroup, m_host && m_host->offersCommand(QStringLiteral("moveCards")));
    result.append(std::move(moveToGroup));

    // Here the right target is a group, and the hint says so when cards or nothing are selected.
    // The argument is the live group's id instead of card ids.
    result.append(explained(canvasVerb("runSubdivideGroupTool", 3, 0,
                                       text(QT_TRANSLATE_NOOP("AppMenu", "AI 拆分此组")), CanvasActionKind::SubdivideSmart,
                                       groupTarget && hasEnabled(current, CanvasActionKind::SubdivideSmart), false,
                                       targetGroup),
                            current, CanvasActionKind::SubdivideSmart, groupTarget,
                            QT_TRANSLATE_NOOP("AppMenu", "先选中一个组")));
    const bool canSubdivide = groupTarget && hasEnabled(current, CanvasActionKind::SubdividePartition);
    AppCommandDescriptor ruleSubdivide = submenu(
        "ruleSubdivide", 3, 1, text(QT_TRANSLATE_NOOP("AppMenu", "按规则拆分")), canSubdivide,
        dimensionCommands(QStringLiteral("subdivideByRule"), canSubdivide));
    requireOperation(ruleSubdivide, offers(QStringLiteral("subdivideByRule")));
    result.append(std::move(ruleSubdivide));
    // Dissolving asks first: the request leaves the space's confirmation pending.
    result.append(registeredCanvasCommand(
        "requestGroupDissolve", 3, 2, CanvasActionKind::DissolveGroup,
        groupTarget && hasEnabled(current, CanvasActionKind::DissolveGroup), [](const CanvasMenuTarget &live) {
            return nlohmann::json{{"group", live.groupId.toStdString()}};
        }));

    // The submenu of the alignment command's variants is titled as the command names itself.
    AppCommandDescriptor align = submenu("alignAndDistribute", 4, 0, registeredTitle(QStringLiteral("alignCards")),
                                         multiCard && hasEnabled(current, CanvasActionKind::AlignCards),
                                         alignmentChildren(multiCard, current, selectedCount));
    requireOperation(align, offers(QStringLiteral("alignSelection")));
    result.append(std::move(align));
    // Repeats the condition that layoutChildren computes for its entries. Both have to change
    // together, or the submenu would open onto entries in a different state.
    AppCommandDescriptor arrange = submenu("arrangeGroup", 4, 1, AppMenuLocalization::arrangeTitle(),
                                           open && open->selectedGroupId && open->canLayoutSelectedGroup,
                                           layoutChildren());
    requireOperation(arrange, m_host && m_host->offersCommand(QStringLiteral("performGroupLayout")));
    result.append(std::move(arrange));

    result.append(stowOrRestoreCommand());
    // Appends a whole list, so the number of items added depends on which destination actions the
    // space lists.
    result.append(destinationCommands());

    const QString audit = QStringLiteral("openAuditSession");
    // Given no argument builder, as the command needs nothing from the selection; the space's
    // canOpenAuditSession decides alone, besides what the host offers.
    result.append(registeredCommand(AppCommandID::registered(audit), audit, menu, 7, 0, registeredTitle(audit),
                                    registeredShortcut(audit), open && open->canOpenAuditSession,
                                    OrderAccess::CreateOrder));
    result.append(reviewPendingMovesCommand());

    // The space's refusal explains every order-changing command that is disabled without a reason of its own.
    const std::optional<QString> refusal = open ? open->orderChangeRefusal : std::nullopt;
    // Runs after every command has been appended and has its own reason, because supplying the
    // refusal earlier could take the place of a more exact text. The loop works by reference so
    // that the entries of the list itself are changed.
    for (AppCommandDescriptor &command : result)
        command.supplyUnavailableReason(refusal);
    return result;
}

} // namespace zelvo
