/*
 * Counts a command's files from the inside out: the mutation's own variant is asked first, and the
 * scope answers for whatever is left.
 */
#include "kit/command_bar/produced.h"

#include "kit/tools/canvas_mutation.h"

#include <variant>

namespace zelvo {

qint64 Produced::effectiveHitCount() const
{
    if (const auto *mutation = std::get_if<CanvasMutation>(&result.value)) {
        if (const auto *assign = std::get_if<CanvasMutation::AssignSlots>(&mutation->value)) {
            // Adds up per assignment: 3 and 2 ids give 5, and an id listed twice counts twice.
            qint64 count = 0;
            for (const SlotAssignment &assignment : assign->assignments)
                count += assignment.fileRefIds.size();
            return count;
        }
        if (const auto *review = std::get_if<CanvasMutation::ReviewSlots>(&mutation->value))
            return review->proposal.items.size();
    }
    return scope.size();
}

} // namespace zelvo
