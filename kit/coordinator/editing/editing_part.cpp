#include "kit/coordinator/editing/editing_part.h"

#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/editing/canvas_editing.h"

namespace zelvo {

EditingPart::EditingPart(CanvasEditing &editing, const char *owner)
    : m_owner(owner), m_editing(editing), m_gate(editing.m_gate), m_publisher(editing.m_publisher), m_db(editing.m_db),
      m_sessionId(editing.m_sessionId), m_services(editing.m_services), m_sessionStore(editing.m_sessionStore),
      m_refStore(editing.m_refStore), m_history(editing.m_history), m_snapshot(editing.m_snapshot)
{
    Q_ASSERT(owner);
}

void EditingPart::assertGuiThread() const { assertOnGuiThread(m_owner); }

} // namespace zelvo
