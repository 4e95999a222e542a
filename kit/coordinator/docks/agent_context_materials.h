#pragma once

#include <QString>

namespace zelvo {

/// Where the lists of materials handed to an agent application are kept.
class AgentContextMaterials final
{
public:
    AgentContextMaterials() = delete;

    /// "Zelvo Materials" inside the user's Documents folder; not created here.
    static QString defaultDirectory();
};

} // namespace zelvo
