// How a group lays out its members: arranging, automatic arrangement, fitting, resizing and the display style.

#include "kit/canvas_interaction/group_layout_action.h"
#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/database/group_record.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

using namespace command_json;

namespace {

// Registers the commands that control how a group arranges and shows its members. Handlers read
// their arguments and call group editing, and the changing ones share the ChangeGroupLayout step,
// except for the display style, which has its own. Rule and style names are produced from the
// enums for the schemas and parsed back into enums by the handlers, so the accepted spellings and
// the parsed ones come from the same conversion functions. Two further commands only answer
// whether a layout or style change is possible, and carry no step.
QStringList arrangementRuleNames()
{
    using Rule = GroupRecord::ArrangementRule;
    QStringList names;
    // The rules are listed by hand, so a new enum value has to be added here as well; until then
    // the schemas built from this list do not offer it.
    for (const Rule rule : {Rule::Compact, Rule::Name, Rule::Type, Rule::Modified})
        names.append(arrangementRuleRawValue(rule));
    return names;
}

// Turns the "rule" argument back into its enum value. The argument must be present and must have
// passed a schema built from arrangementRuleNames(), since there is no fallback for an unknown
// name.
GroupRecord::ArrangementRule arrangementRule(const CommandArguments &arguments)
{
    const std::optional<GroupRecord::ArrangementRule> rule = arrangementRuleFromRawValue(arguments.text("rule"));
    Q_ASSERT(rule); // the schema holds the rule to its choices
    // In builds where Q_ASSERT is compiled out, this dereference rests entirely on the schema
    // check, so any new caller needs the same oneOf restriction.
    return *rule;
}

} // namespace

// Registers the layout commands. performGroupLayout covers three actions behind one id, while
// arrangeGroup, setGroupAutoArrange and fitGroupToContents each offer a single one with a narrower
// schema.
void registerGroupLayoutCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    const ArgumentSchema groupOnly({requiredArgument("group", T::Text)}, R"({"group": "g1"})");

    registry.add({
        .id = "performGroupLayout",
        .area = CommandArea::GroupLayout,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text),
                                     requiredArgument("action", T::Text).oneOf({"arrange", "toggleAutomatic", "fit"}),
                                     optionalArgument("rule", T::Text).oneOf(arrangementRuleNames()),
                                     optionalArgument("ifEditable", T::Boolean)},
                                    R"({"group": "g1", "action": "arrange", "rule": "name"})"),
        .step = CanvasStep::ChangeGroupLayout,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // A refused change rebuilds the canvas to take back what the view already showed; a caller that showed
            // nothing (a menu) asks with "ifEditable" to leave a group that cannot be laid out as it is.
            const QString group = arguments.text("group");
            // The check runs before the action is even read, so a group that cannot be edited
            // returns {"ran": false} with nothing attempted. Without "ifEditable" the question is
            // not asked and the change goes straight to performGroupLayout.
            if (arguments.boolean("ifEditable") && !space.groupEditing().canEditGroupLayout(group))
                return json{{"ran", false}};
            const QString action = arguments.text("action");
            // A lambda called on the spot, which lets layout be const although it is chosen in
            // branches. Its return type is deduced, so every branch must return the same type.
            const auto layout = [&] {
                if (action == QLatin1String("toggleAutomatic"))
                    return GroupLayoutAction::toggleAutomatic();
                if (action == QLatin1String("fit"))
                    return GroupLayoutAction::fit();
                // The schema leaves "rule" optional because the other two actions do not use it,
                // so the arrange case has to check for it here. A call with "fit" and no rule is
                // accepted, while "arrange" without a rule is refused before arrangementRule()
                // would read it.
                if (!arguments.contains("rule"))
                    arguments.refuse("rule", QStringLiteral("is needed to arrange"));
                return GroupLayoutAction::arrange(arrangementRule(arguments));
            }();
            space.groupEditing().performGroupLayout(layout, group);
            return noResult();
        },
    });
    registry.add({
        .id = "arrangeGroup",
        .area = CommandArea::GroupLayout,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text),
                                     requiredArgument("rule", T::Text).oneOf(arrangementRuleNames())},
                                    R"({"group": "g1", "rule": "compact"})"),
        .step = CanvasStep::ChangeGroupLayout,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Here the schema makes the rule required, so no contains check is needed before
            // arrangementRule().
            space.groupEditing().arrangeGroup(arguments.text("group"), arrangementRule(arguments));
            return noResult();
        },
    });
    registry.add({
        .id = "setGroupAutoArrange",
        .area = CommandArea::GroupLayout,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("enabled", T::Boolean)},
                                    R"({"group": "g1", "enabled": true})"),
        .step = CanvasStep::ChangeGroupLayout,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Sets automatic arrangement to a given state. The "toggleAutomatic" action of
            // performGroupLayout takes no state, so a caller that needs a certain outcome uses
            // this command.
            space.groupEditing().setGroupAutoArrange(arguments.text("group"), arguments.boolean("enabled"));
            return noResult();
        },
    });
    registry.add({
        .id = "fitGroupToContents",
        .area = CommandArea::GroupLayout,
        .arguments = groupOnly,
        .step = CanvasStep::ChangeGroupLayout,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.groupEditing().fitGroupToContents(arguments.text("group"));
            return noResult();
        },
    });
    registry.add({
        .id = "resizeGroup",
        .area = CommandArea::GroupLayout,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("frame", T::Frame)},
                                    R"({"group": "g1", "frame": [0, 0, 400, 300]})"),
        .step = CanvasStep::ChangeGroupLayout,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The frame is a whole rectangle, so a resize can also carry a new origin and not just
            // a new size.
            space.groupEditing().resizeGroup(arguments.text("group"), arguments.frame("frame"));
            return noResult();
        },
    });
    registry.add({
        .id = "setGroupDisplayStyle",
        .area = CommandArea::GroupLayout,
        .arguments = ArgumentSchema(
            {requiredArgument("group", T::Text),
             requiredArgument("style", T::Text)
                 .oneOf({displayStyleRawValue(GroupRecord::DisplayStyle::Cards),
                         displayStyleRawValue(GroupRecord::DisplayStyle::Thumbnails)})},
            R"({"group": "g1", "style": "thumbnails"})"),
        .step = CanvasStep::SetGroupDisplayStyle,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Reverses displayStyleRawValue, which also supplied the schema's choices, so a value
            // that passed the schema parses. A further style must be added to that list before it
            // can be requested.
            const std::optional<GroupRecord::DisplayStyle> style = displayStyleFromRawValue(arguments.text("style"));
            Q_ASSERT(style);
            space.groupEditing().setGroupDisplayStyle(arguments.text("group"), *style);
            return noResult();
        },
    });
    registry.add({
        .id = "reorderThumbnailMember",
        .area = CommandArea::GroupLayout,
        .arguments = ArgumentSchema({requiredArgument("member", T::Text), requiredArgument("group", T::Text),
                                     requiredArgument("index", T::Number)},
                                    R"({"member": "c1", "group": "g1", "index": 0})"),
        .step = CanvasStep::ChangeGroupLayout,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Far-off indexes mean "first" or "last"; the coordinator clamps them to the group.
            const qsizetype target = qsizetype(std::clamp(arguments.number("index"), -1e9, 1e9));
            // The clamp comes before the conversion because turning a double that does not fit
            // into an integer is undefined behavior. One billion fits even a 32-bit qsizetype, so
            // 1e12 becomes 1000000000. Fractions are cut toward zero: 2.7 gives 2.
            space.groupEditing().reorderThumbnailMember(arguments.text("member"), arguments.text("group"),
                                                                 target);
            return noResult();
        },
    });
    registry.add({
        .id = "canEditGroupLayout",
        .area = CommandArea::GroupLayout,
        .arguments = groupOnly,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The same question that "ifEditable" asks inside performGroupLayout, offered on its
            // own for callers that want to know beforehand.
            return json{{"result", space.groupEditing().canEditGroupLayout(arguments.text("group"))}};
        },
    });
    registry.add({
        .id = "canSetGroupDisplayStyle",
        .area = CommandArea::GroupLayout,
        .arguments = groupOnly,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Asked separately from canEditGroupLayout, since a display style change has its own
            // condition in group editing.
            return json{{"result", space.groupEditing().canSetGroupDisplayStyle(arguments.text("group"))}};
        },
    });
}

} // namespace zelvo
