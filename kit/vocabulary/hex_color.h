#pragma once

#include <QColor>
#include <QStringView>

#include <optional>

namespace zelvo {

/// The opaque sRGB colour of a stored colour text: "#RRGGBB" or "RRGGBB" (either case), with horizontal white space
/// around it. Nothing for any other text (alpha forms, short forms, names, "0x", line breaks), so the caller decides
/// what to draw instead.
std::optional<QColor> colorFromHexString(QStringView text);

} // namespace zelvo
