/*
 * Looks up the one refusal text for archived spaces on each call.
 */
#include "kit/vocabulary/read_only_gate_copy.h"

#include "kit/vocabulary/kit_localization.h"

namespace zelvo {

QString ReadOnlyGateCopy::archivedSpaceReadOnly()
{
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能改动"));
}

} // namespace zelvo
