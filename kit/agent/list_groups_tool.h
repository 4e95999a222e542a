#pragma once

#include "kit/agent/read_tool.h"

namespace zelvo {

/// "list_groups": every group of the space with its counts, lanes, user's note and AI summary, one line each; the
/// model takes group and block ids from it. Takes no parameters.
class ListGroupsTool final : public ReadTool
{
public:
    const ReadToolMetadata &metadata() const override;
    QString run(const ToolParams &params, const ReadContext &context) const override;
};

} // namespace zelvo
