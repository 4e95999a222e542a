#pragma once

#include "app/shelf/shelf_panel_anchor.h"

#include <optional>

namespace zelvo {

class Preferences;

/// Reads and writes the shelf panel's anchor under "general.shelfPanelAnchor" (a JSON object stored as data).
class ShelfPanelPositionStore final
{
public:
    static constexpr const char *anchorKey = "general.shelfPanelAnchor";

    /// The store must outlive this object.
    explicit ShelfPanelPositionStore(Preferences &defaults) : m_defaults(defaults) {}

    /// The saved anchor; none when nothing is saved or the saved value does not decode (it is then left as it is).
    std::optional<ShelfPanelAnchor> load() const;
    /// Replaces the saved anchor. An anchor that cannot be encoded leaves the old value.
    void save(const ShelfPanelAnchor &anchor);

private:
    Preferences &m_defaults;
};

} // namespace zelvo
