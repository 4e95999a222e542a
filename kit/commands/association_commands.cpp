// Links between two cards' files: drawing, selecting, labelling, directing and deleting them.

#include "kit/commands/command_json.h"
#include "kit/commands/space_commands.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/editing/association_editing.h"
#include "kit/database/association_record.h"

namespace zelvo {

using namespace command_json;

// Adds each command as an entry holding its id, area, arguments and the function to run. The
// entries that go through associationEditing() name a canvas step; selecting and toggling, which
// touch just the selection, name none.
void registerAssociationCommands(CommandRegistry &registry)
{
    using T = ArgumentType;
    using Direction = AssociationRecord::Direction;
    // Copied into both the select and the delete entry, so a change here alters what both accept.
    const ArgumentSchema associationOnly({requiredArgument("association", T::Text)}, R"({"association": "a1"})");

    registry.add({
        .id = "createAssociation",
        .area = CommandArea::Associations,
        .arguments = ArgumentSchema({requiredArgument("from", T::Text), requiredArgument("to", T::Text),
                                     optionalArgument("select", T::Boolean)},
                                    R"({"from": "c1", "to": "c2", "select": false})"),
        .step = CanvasStep::CreateAssociation,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // Between two cards: a new link, or the one their files already have; the canvas's link drag selects it.
            const std::optional<AssociationCreateOutcome> outcome =
                space.associationEditing().createAssociation(arguments.text("from"), arguments.text("to"));
            // Without an outcome the answer is a JSON null passed through withResult, and the
            // return comes before the selection is touched.
            if (!outcome)
                return withResult(json());
            // The id comes from the outcome's record, so a link that was already there is selected
            // in the same way as a new one.
            if (arguments.boolean("select"))
                space.selection().selectAssociation(outcome->record.id);
            // Any kind other than Created is reported as "existing", so a further kind would need
            // a text of its own here.
            return withResult(
                json{{"outcome", outcome->kind == AssociationCreateOutcome::Kind::Created ? "created" : "existing"},
                     {"association", text(outcome->record.id)}});
        },
    });
    registry.add({
        .id = "selectAssociation",
        .area = CommandArea::Associations,
        .arguments = associationOnly,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The answer is read back from the selection and does not echo the argument, so the
            // caller learns what is selected after the call, which may be nothing.
            Selection &selection = space.selection();
            selection.selectAssociation(arguments.text("association"));
            return json{{"selected", optionalText(selection.selectedAssociationId())}};
        },
    });
    registry.add({
        .id = "deleteAssociation",
        .area = CommandArea::Associations,
        .arguments = associationOnly,
        .step = CanvasStep::DeleteAssociation,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            return withResult(space.associationEditing().deleteAssociation(arguments.text("association")));
        },
    });
    // The label has to be present but may be null: {"association": "a1"} alone is refused as
    // missing, while "label": null gets through and reaches setAssociationLabel as an empty
    // optional.
    registry.add({
        .id = "setAssociationLabel",
        .area = CommandArea::Associations,
        .arguments = ArgumentSchema({requiredArgument("association", T::Text),
                                     requiredArgument("label", T::Text).orNull()},
                                    R"({"association": "a1", "label": "source"})"),
        .step = CanvasStep::LabelAssociation,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            return withResult(space.associationEditing().setAssociationLabel(arguments.text("association"),
                                                                     arguments.optionalText("label")));
        },
    });
    // The choices are built from the raw values of the directions, so the schema and the lookup in
    // the function use the same texts.
    registry.add({
        .id = "setAssociationDirection",
        .area = CommandArea::Associations,
        .arguments = ArgumentSchema({requiredArgument("association", T::Text),
                                     requiredArgument("direction", T::Text)
                                         .oneOf({associationDirectionRawValue(Direction::None),
                                                 associationDirectionRawValue(Direction::Forward),
                                                 associationDirectionRawValue(Direction::Backward)})},
                                    R"({"association": "a1", "direction": "forward"})"),
        .step = CanvasStep::DirectAssociation,
        .run = [](CommandSpace &space, const CommandArguments &arguments) {
            // The schema has already held the text to the three choices, which is why an empty
            // result is asserted and not refused. The dereference below depends on that, so a
            // choice added above must also be known to associationDirectionFromRawValue.
            const std::optional<Direction> direction = associationDirectionFromRawValue(arguments.text("direction"));
            Q_ASSERT(direction);
            return withResult(
                space.associationEditing().setAssociationDirection(arguments.text("association"), *direction));
        },
    });
    registry.add({
        .id = "toggleShowAllAssociations",
        .area = CommandArea::Associations,
        .run = [](CommandSpace &space, const CommandArguments &) {
            // A toggle does not tell the caller which way it went, so the state is read after the
            // flip and returned.
            Selection &selection = space.selection();
            selection.toggleShowAllAssociations();
            return json{{"showAllAssociations", selection.showAllAssociations()}};
        },
    });
}

} // namespace zelvo
