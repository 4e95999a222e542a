// Flow and calendar blocks: making and converting them, dropping groups into them, their stages, slots and calendar.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/tools/slot_assignment.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/calendar_day.h"
#include "kit/database/group_record.h"

#include <limits>

namespace zelvo {

using namespace command_json;

namespace {

// Serves as the choices for "kind" in createBlock and convertGroup. The kinds are listed by hand,
// so a new one is not accepted by either command until it is added to this loop.
QStringList groupKindNames()
{
    using Kind = GroupRecord::Kind;
    QStringList names;
    for (const Kind kind : {Kind::Plain, Kind::Flow, Kind::Calendar})
        names.append(groupKindRawValue(kind));
    return names;
}

// Meant for commands whose schema limits "kind" to groupKindNames(). With a free text the lookup
// could come back empty, and in a release build the assertion would not stop the dereference.
GroupRecord::Kind groupKind(const CommandArguments &arguments)
{
    const std::optional<GroupRecord::Kind> kind = groupKindFromRawValue(arguments.text("kind"));
    Q_ASSERT(kind); // the schema holds the kind to its choices
    return *kind;
}

// Registers the commands that create, convert and fill blocks. The ones that create something or
// assign slots return an id or null through withResult; the others answer with noResult().
void registerBlockShapeCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    registry.add({
        .id = "createBlock",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("kind", T::Text).oneOf(groupKindNames()),
                                     optionalArgument("cards", T::Ids), optionalArgument("at", T::Point)},
                                    R"({"kind": "flow", "cards": ["c1", "c2"]})"),
        .step = CanvasStep::CreateBlock,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Of the given cards, or an empty block at the point.
            const GroupRecord::Kind kind = groupKind(arguments);
            // The point takes precedence: with both "at" and "cards" given, an empty block is made
            // at the point and the cards are not read.
            if (arguments.contains("at"))
                return withResult(optionalText(space.blockEditing().createBlock(kind, arguments.point("at"))));
            // The schema cannot say that one of two optional arguments is needed, so that rule is
            // kept here: {"kind": "flow"} passes validation and is refused at this line. An empty
            // "cards" list counts as given.
            if (!arguments.contains("cards"))
                arguments.refuse("cards", QStringLiteral("or \"at\" is needed"));
            // The cards are passed as a set, so naming "c1" twice is the same as naming it once,
            // and their order carries no meaning.
            return withResult(optionalText(space.blockEditing().createBlock(arguments.idSet("cards"), kind)));
        },
    });
    registry.add({
        .id = "convertGroup",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text),
                                     requiredArgument("kind", T::Text).oneOf(groupKindNames())},
                                    R"({"group": "g1", "kind": "calendar"})"),
        .step = CanvasStep::ConvertToBlock,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The choices include the plain kind, so it reaches convertGroup just as flow and
            // calendar do. The separate command below takes a block alone and runs under a
            // different canvas step.
            space.blockEditing().convertGroup(arguments.text("group"), groupKind(arguments));
            return noResult();
        },
    });
    registry.add({
        .id = "convertBlockToPlainGroup",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text)}, R"({"block": "F"})"),
        .step = CanvasStep::ConvertToPlainGroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.blockEditing().convertBlockToPlainGroup(arguments.text("block"));
            return noResult();
        },
    });
    registry.add({
        .id = "dropGroup",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("block", T::Text),
                                     requiredArgument("at", T::Point)},
                                    R"({"group": "g1", "block": "F", "at": [50, 50]})"),
        .step = CanvasStep::DropGroupIntoBlock,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The group comes before the block, and both are plain texts, so swapping them would
            // compile without complaint.
            space.blockEditing().dropGroup(arguments.text("group"), arguments.text("block"),
                                                    arguments.point("at"));
            return noResult();
        },
    });
    registry.add({
        .id = "moveSubgroup",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("group", T::Text), requiredArgument("at", T::Point)},
                                    R"({"group": "g1", "at": [50, 50]})"),
        .step = CanvasStep::MoveSubgroup,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Needs no block argument: the group and the point are what moveSubgroup is given.
            space.blockEditing().moveSubgroup(arguments.text("group"), arguments.point("at"));
            return noResult();
        },
    });
    // The shape of one entry in "assignments". The stage must be written even when there is none:
    // {"files": ["R1"]} is refused with the path "assignments[0].stage", while "stage": null
    // passes.
    const ArgumentSchema assignment({requiredArgument("stage", T::Text).orNull(), requiredArgument("files", T::Ids)},
                                    R"({"stage": "s1", "files": ["R1"]})");
    registry.add({
        .id = "materializeAssignSlots",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text),
                                     requiredArgument("assignments", T::Objects).withFields(assignment)},
                                    R"({"block": "F", "assignments": [{"stage": "s1", "files": ["R1"]},
                                                                      {"stage": null, "files": ["R2"]}]})"),
        .step = CanvasStep::AssignSlots,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // A stage id, a day (calendar) or none (the unassigned lane) per assignment.
            QList<SlotAssignment> assignments;
            // Each entry comes as arguments of its own, already checked against the nested schema.
            // The braces fill SlotAssignment by position, stage first and files second, so
            // reordering its members would break this line.
            for (const CommandArguments &entry : arguments.objects("assignments"))
                assignments.append({entry.optionalText("stage"), entry.idList("files")});
            // The list is gathered first and handed over in one call, so the editor sees the
            // assignments together and the command returns a single result.
            return withResult(
                optionalText(
                    space.blockEditing().materializeAssignSlots(arguments.text("block"), assignments)));
        },
    });
}

// The commands on the stages of a block share the canvas step EditStages and answer with
// noResult(), so a caller that needs the new state has to read it in some other way.
void registerStageCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    const ArgumentSchema blockStage({requiredArgument("block", T::Text), requiredArgument("stage", T::Text)},
                                    R"({"block": "F", "stage": "s1"})");
    // The block, the stage and the new name are three texts in a row, so their order in the call
    // below has to follow renameStage exactly.
    registry.add({
        .id = "renameStage",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text), requiredArgument("stage", T::Text),
                                     requiredArgument("name", T::Text)},
                                    R"({"block": "F", "stage": "s1", "name": "Done"})"),
        .step = CanvasStep::EditStages,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.blockEditing().renameStage(arguments.text("block"), arguments.text("stage"),
                                                      arguments.text("name"));
            return noResult();
        },
    });
    registry.add({
        .id = "addStage",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text)}, R"({"block": "F"})"),
        .step = CanvasStep::EditStages,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The command takes just the block; the name and the place of the new stage are left
            // to addStage.
            space.blockEditing().addStage(arguments.text("block"));
            return noResult();
        },
    });
    registry.add({
        .id = "removeStage",
        .area = CommandArea::Blocks,
        .arguments = blockStage,
        .step = CanvasStep::EditStages,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.blockEditing().removeStage(arguments.text("block"), arguments.text("stage"));
            return noResult();
        },
    });
    // Stages are addressed by position here, not by id as in the commands around it. Negative
    // positions are refused by the schema, but there is no upper bound, as the number of stages is
    // not known when the schema is made: "to": 99 reaches moveStage.
    registry.add({
        .id = "moveStage",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text), requiredArgument("from", T::Integer).atLeast(0),
                                     requiredArgument("to", T::Integer).atLeast(0)},
                                    R"({"block": "F", "from": 0, "to": 1})"),
        .step = CanvasStep::EditStages,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            space.blockEditing().moveStage(arguments.text("block"), qsizetype(arguments.integer("from")),
                                                    qsizetype(arguments.integer("to")));
            return noResult();
        },
    });
    registry.add({
        .id = "setStageDestination",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text), requiredArgument("stage", T::Text),
                                     requiredArgument("directory", T::Text).orNull()},
                                    R"({"block": "F", "stage": "s1", "directory": null})"),
        .step = CanvasStep::EditStages,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The directory must be given, if just as null. Null arrives as an empty optional,
            // which stands for no destination, so forgetting the argument is an error and cannot
            // be mistaken for clearing it.
            space.blockEditing().setStageDestination(arguments.text("block"), arguments.text("stage"),
                                                              arguments.optionalText("directory"));
            return noResult();
        },
    });
    registry.add({
        .id = "setStageColor",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text), requiredArgument("stage", T::Text),
                                     requiredArgument("color", T::Text).orNull()},
                                    R"({"block": "F", "stage": "s1", "color": "blue"})"),
        .step = CanvasStep::EditStages,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The schema sets no choices for the color, so a text other than a known color name
            // also gets this far. Null arrives as an empty optional.
            space.blockEditing().setStageColor(arguments.text("block"), arguments.text("stage"),
                                                        arguments.optionalText("color"));
            return noResult();
        },
    });
}

// Registers the commands for a calendar block's view and for placing items on its days. The first
// three configure the calendar and share one canvas step; scheduling has its own.
void registerCalendarCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    using Mode = CalendarBlockConfiguration::Mode;
    registry.add({
        .id = "setCalendarMode",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text),
                                     requiredArgument("mode", T::Text)
                                         .oneOf({calendarModeRawValue(Mode::Week), calendarModeRawValue(Mode::Month)})},
                                    R"({"block": "C", "mode": "month"})"),
        .step = CanvasStep::ConfigureCalendar,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The schema limits the text to the raw values of week and month, so the lookup is
            // asserted and not refused. A mode added to the choices must also be known to
            // calendarModeFromRawValue.
            const std::optional<Mode> mode = calendarModeFromRawValue(arguments.text("mode"));
            Q_ASSERT(mode);
            space.blockEditing().setCalendarMode(arguments.text("block"), *mode);
            return noResult();
        },
    });
    registry.add({
        .id = "navigateCalendar",
        .area = CommandArea::Blocks,
        // The steps are read as an int.
        .arguments = ArgumentSchema({requiredArgument("block", T::Text),
                                     requiredArgument("steps", T::Integer)
                                         .between(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())},
                                    R"({"block": "C", "steps": -1})"),
        .step = CanvasStep::ConfigureCalendar,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The bounds in the schema are what make this cast lossless: 2147483648 is refused as
            // out of range and does not wrap to a negative number. Negative steps are allowed, as
            // in the example.
            space.blockEditing().navigateCalendar(arguments.text("block"), int(arguments.integer("steps")));
            return noResult();
        },
    });
    registry.add({
        .id = "focusCalendarSlot",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text), requiredArgument("slot", T::Text).orNull()},
                                    R"({"block": "C", "slot": "2024-05-01"})"),
        .step = CanvasStep::ConfigureCalendar,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The slot is passed on as the text it came in, with no date parsing here, unlike the
            // day in scheduleCalendarItems. Null arrives as an empty optional.
            space.blockEditing().focusCalendarSlot(arguments.text("block"), arguments.optionalText("slot"));
            return noResult();
        },
    });
    registry.add({
        .id = "scheduleCalendarItems",
        .area = CommandArea::Blocks,
        .arguments = ArgumentSchema({requiredArgument("block", T::Text), optionalArgument("cards", T::Ids),
                                     optionalArgument("groups", T::Ids), requiredArgument("day", T::Text).orNull()},
                                    R"({"block": "C", "cards": ["c1"], "day": "2024-05-01"})"),
        .step = CanvasStep::ScheduleCalendarItems,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // An empty day has to mean that the caller passed null. Text that is not a date would
            // also leave it empty, so that case is refused separately; without the inner test,
            // "May 1" would be handled as if no day had been asked for.
            std::optional<CalendarDay> day;
            if (const std::optional<QString> text = arguments.optionalText("day")) {
                day = CalendarDay::fromRawValue(*text);
                if (!day)
                    arguments.refuse("day", QStringLiteral("must be yyyy-MM-dd or null"));
            }
            // Cards and groups are both sets, with the cards first, so exchanging them would still
            // compile but send ids to the wrong side.
            return withResult(space.blockEditing().scheduleCalendarItems(arguments.idSet("cards"),
                                                                       arguments.idSet("groups"),
                                                                       arguments.text("block"), day));
        },
    });
}

} // namespace

// The entry point for the block commands. The helpers above are local to this file, so a group of
// commands takes effect by being called from here.
void registerBlockCommands(CommandRegistry &registry)
{
    registerBlockShapeCommands(registry);
    registerStageCommands(registry);
    registerCalendarCommands(registry);
}

} // namespace zelvo
