/*
 * Gives each part of canvas editing the core's collaborators under its own member names; most are
 * kept as references into the core, so the core must outlive the parts made from it.
 */
#include "kit/coordinator/editing/editing_part.h"

#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/editing/editing_core.h"

namespace zelvo {

EditingPart::EditingPart(EditingCore &core, const char *owner)
    : m_owner(owner), m_core(core), m_gate(core.gate()), m_publisher(core.publisher()), m_db(core.db()),
      m_sessionId(core.sessionId()), m_services(core.services()), m_sessionStore(core.sessionStore()),
      m_refStore(core.refStore()), m_history(core.history()), m_snapshot(core.snapshot())
{
    Q_ASSERT(owner);
}

void EditingPart::assertGuiThread() const { assertOnGuiThread(m_owner); }

} // namespace zelvo
