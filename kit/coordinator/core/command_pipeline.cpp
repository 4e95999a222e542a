/*
 * Holds the one process-wide pipeline, constructed on the first call.
 */
#include "kit/coordinator/core/command_pipeline.h"

namespace zelvo {

CommandPipeline &CommandPipeline::shared()
{
    static CommandPipeline pipeline;
    return pipeline;
}

} // namespace zelvo
