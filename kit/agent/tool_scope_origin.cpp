/*
 * Converts a scope origin to its text and back.
 */
#include "kit/agent/tool_scope_origin.h"

namespace zelvo {

QString toolScopeOriginRawValue(ToolScopeOrigin origin)
{
    switch (origin) {
    case ToolScopeOrigin::Unknown:
        return QStringLiteral("unknown");
    case ToolScopeOrigin::Predicate:
        return QStringLiteral("predicate");
    case ToolScopeOrigin::CurrentSelection:
        return QStringLiteral("currentSelection");
    case ToolScopeOrigin::WholeSpace:
        return QStringLiteral("wholeSpace");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<ToolScopeOrigin> toolScopeOriginFromRawValue(QStringView text)
{
    // Compares against the forward mapping, so the spellings exist only once. The match is exact:
    // "Predicate" gives none. A new enumerator must join this list too, or its text will not be
    // read back.
    for (const ToolScopeOrigin origin : {ToolScopeOrigin::Unknown, ToolScopeOrigin::Predicate,
                                         ToolScopeOrigin::CurrentSelection, ToolScopeOrigin::WholeSpace})
        if (text == toolScopeOriginRawValue(origin))
            return origin;
    return std::nullopt;
}

} // namespace zelvo
