#pragma once

#include "kit/shelf/shelf_store.h"

#include <QString>

#include <optional>

namespace zelvo {

/// Whether and how an item's menu offers put back.
namespace ShelfPutBackPolicy {

struct MenuState
{
    enum class Kind {
        /// Put back is offered.
        Enabled,
        /// The source space is archived; the entry is shown disabled.
        DisabledArchived,
        /// The source space is applying a plan of file moves; the entry is shown disabled.
        DisabledApplying,
        /// Nowhere to put the item back; no entry is shown.
        Hidden,
    };

    Kind kind = Kind::Hidden;
    /// The source space's name; empty for `Hidden`.
    QString destinationName;

    static MenuState enabled(QString destinationName) { return {Kind::Enabled, std::move(destinationName)}; }
    static MenuState disabledArchived(QString destinationName)
    {
        return {Kind::DisabledArchived, std::move(destinationName)};
    }
    static MenuState disabledApplying(QString destinationName)
    {
        return {Kind::DisabledApplying, std::move(destinationName)};
    }
    static MenuState hidden() { return {}; }

    bool isShown() const { return kind != Kind::Hidden; }
    bool isEnabled() const { return kind == Kind::Enabled; }
    /// The menu entry's text; empty for `Hidden`.
    QString title() const;

    friend bool operator==(const MenuState &, const MenuState &) = default;
};

/// No destination: hidden. An archived space (tested first, so archived and applying is archived): disabled
/// archived. A space applying a plan: disabled applying. Otherwise enabled, each with the space's name.
MenuState menuState(const std::optional<ShelfStore::PutBackDestination> &destination);

/// "hidden", "enabled", "disabledArchived", "disabledApplying".
QString menuStateKindName(MenuState::Kind kind);

} // namespace ShelfPutBackPolicy

} // namespace zelvo
