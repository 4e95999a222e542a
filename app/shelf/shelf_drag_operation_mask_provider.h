#pragma once

#include <Qt>

namespace zelvo {

class Preferences;

/// The drag operations a drag from the shelf offers. Asked when a drag starts, so a changed preference applies to
/// the next drag. One instance belongs to the panel model, which hands it to the panel's drag sources.
class ShelfDragOperationMaskProvider final
{
public:
    /// Where the drop lands: in this application (the canvas, the shelf itself) or in another one.
    enum class Context { InsideApplication, OutsideApplication };

    explicit ShelfDragOperationMaskProvider(const Preferences &defaults) : m_defaults(&defaults) {}

    /// Inside: copy and move. Outside: copy alone when the shelf's drag behaviour is copy, otherwise copy and move,
    /// which lets the receiving application move the file.
    Qt::DropActions sourceOperationMask(Context context) const;

    const Preferences &defaults() const { return *m_defaults; }

private:
    const Preferences *m_defaults;
};

} // namespace zelvo
