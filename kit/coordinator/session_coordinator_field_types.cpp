/*
 * Looks up a path's volume UUID through one resolver, made on first call and kept.
 */
#include "kit/coordinator/session_coordinator_field_types.h"

#include "kit/database/volume_identity.h"

namespace zelvo {

std::optional<QString> defaultVolumeUUIDForPath(const QString &path)
{
    static const SystemVolumeIdentityResolver resolver;
    return resolver.uuid(path);
}

} // namespace zelvo
