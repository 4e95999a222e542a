#pragma once

#include <QString>

namespace zelvo {

/// A request to show the command bar with content. The command-bar subsystem extends it.
struct CommandBarPresentationRequest
{
    QString input;
    friend bool operator==(const CommandBarPresentationRequest &, const CommandBarPresentationRequest &) = default;
};

} // namespace zelvo
