#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo {

/// Which kind of scope produced a tool's file ids. The command pipeline always sets one of the last three; `Unknown`
/// means the caller did not say, and each tool that reads the origin says how it treats that.
enum class ToolScopeOrigin { Unknown, Predicate, CurrentSelection, WholeSpace };

/// "unknown", "predicate", "currentSelection", "wholeSpace".
QString toolScopeOriginRawValue(ToolScopeOrigin origin);
std::optional<ToolScopeOrigin> toolScopeOriginFromRawValue(QStringView text);

} // namespace zelvo
