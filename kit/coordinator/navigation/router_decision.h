#pragma once

#include <QString>

namespace zelvo {

/// What the instruction router decided for a natural-language request. The agent subsystem extends it.
struct RouterDecision
{
    QString route;
    friend bool operator==(const RouterDecision &, const RouterDecision &) = default;
};

} // namespace zelvo
