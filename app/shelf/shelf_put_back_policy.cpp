/*
 * Turns an optional put-back destination into a menu state, and that state into menu text or a
 * fixed name. The choice is made once, in menuState(); title() looks at the kind alone and words
 * the name stored with it.
 */
#include "app/shelf/shelf_put_back_policy.h"

#include "app/shelf/shelf_localization.h"
#include "kit/database/enum_names.h"

namespace zelvo {

namespace {

// A new kind needs a pair here and a case in title(), whose switch has no default.
constexpr auto shelfMenuStateKindNames = makeEnumNames<ShelfPutBackPolicy::MenuState::Kind>(
    std::pair{ShelfPutBackPolicy::MenuState::Kind::Enabled, "enabled"},
    std::pair{ShelfPutBackPolicy::MenuState::Kind::DisabledArchived, "disabledArchived"},
    std::pair{ShelfPutBackPolicy::MenuState::Kind::DisabledApplying, "disabledApplying"},
    std::pair{ShelfPutBackPolicy::MenuState::Kind::Hidden, "hidden"});

} // namespace

QString ShelfPutBackPolicy::MenuState::title() const
{
    switch (kind) {
    case Kind::Enabled:
        return ShelfLocalization::putBack(destinationName);
    case Kind::DisabledArchived:
        return ShelfLocalization::putBackArchived(destinationName);
    case Kind::DisabledApplying:
        return ShelfLocalization::putBackApplying(destinationName);
    case Kind::Hidden:
        return {};
    }
    // Reached just when `kind` holds a value outside the enum, which Q_UNREACHABLE() declares
    // impossible.
    Q_UNREACHABLE();
    return {};
}

ShelfPutBackPolicy::MenuState
ShelfPutBackPolicy::menuState(const std::optional<ShelfStore::PutBackDestination> &destination)
{
    if (!destination)
        return MenuState::hidden();
    if (destination->isArchived)
        return MenuState::disabledArchived(destination->name);
    // Tested after the archive check: a space that is both archived and applying has already
    // returned above.
    if (destination->isApplying)
        return MenuState::disabledApplying(destination->name);
    return MenuState::enabled(destination->name);
}

QString ShelfPutBackPolicy::menuStateKindName(MenuState::Kind kind)
{
    return shelfMenuStateKindNames.toText(kind);
}

} // namespace zelvo
