#pragma once

namespace zelvo {

/// Runs command-bar instructions with the registry of built-in tools. The command subsystem fills it in; the
/// coordinator holds the shared instance.
class CommandPipeline
{
public:
    static CommandPipeline &shared();
};

} // namespace zelvo
