/*
 * Maps the two drag behaviours to and from their stored text through a single name table, which
 * the preference lookup also goes through, so the stored spelling is defined in one place.
 */
#include "app/shelf/shelf_drag_behavior.h"

#include "app/shelf/shelf_preferences.h"
#include "kit/base/preferences.h"
#include "kit/database/enum_names.h"

namespace zelvo {

namespace {

constexpr auto shelfDragBehaviorNames = makeEnumNames<ShelfDragBehavior>(
    std::pair{ShelfDragBehavior::Move, "move"}, std::pair{ShelfDragBehavior::Copy, "copy"});

} // namespace

QString shelfDragBehaviorName(ShelfDragBehavior behavior)
{
    return shelfDragBehaviorNames.toText(behavior);
}

std::optional<ShelfDragBehavior> shelfDragBehaviorFromName(QStringView name)
{
    return shelfDragBehaviorNames.fromText(name);
}

ShelfDragBehavior resolvedShelfDragBehavior(const Preferences &defaults)
{
    const QVariant stored = defaults.value(QString::fromLatin1(ShelfPreferenceKeys::dragBehavior));
    // The type is checked before converting, because a QVariant holding a number or a bool would
    // also turn into text; a stored 1 yields Move here without reaching the name lookup.
    if (!stored.isValid() || stored.typeId() != QMetaType::QString)
        return ShelfDragBehavior::Move;
    return shelfDragBehaviorFromName(stored.toString()).value_or(ShelfDragBehavior::Move);
}

} // namespace zelvo
