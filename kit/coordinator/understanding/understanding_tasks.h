#pragma once

#include "kit/ai_providers/model_provider_error.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/understanding/understanding_batch_callbacks.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

class EditGate;

/// The understanding batches of an open space: the state they leave on the coordinator and the callbacks every
/// batch the space runs hands to the understanding service. Lives on the GUI thread, owned by the space's
/// coordinator; the callbacks may be called from any thread and outlive the controller.
class UnderstandingTasks final : public QObject
{
    Q_OBJECT
public:
    using StringSet = QSet<QString>;
    using OptModelProviderError = std::optional<ModelProviderError>;

    /// Every stored field of the controller, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/understanding/understanding_tasks_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    explicit UnderstandingTasks(const EditGate &gate, QObject *parent = nullptr);
    ~UnderstandingTasks() override;

#define ZELVO_FIELD ZELVO_FIELD_GETTER
#include "kit/coordinator/understanding/understanding_tasks_fields.h"
#undef ZELVO_FIELD

    static bool isObserved(Field field);
    static QString fieldName(Field field);

    /// The three callbacks of every batch of this space: continue only while the space accepts edits, record the
    /// error that stopped a batch, clear it once a file has been understood. Each holds the controller weakly and
    /// does nothing (continue: answers no) once it is gone.
    UnderstandingBatchCallbacks batchCallbacks();

    /// Notes that the file's understanding is being retried, or no longer.
    void setRetrying(const QString &refId, bool retrying);

Q_SIGNALS:
    /// An observed field changed. Emitted synchronously.
    void fieldChanged(zelvo::UnderstandingTasks::Field field);
    /// Something observed changed during this event-loop turn. Emitted once per turn.
    void changed();

private:
#define ZELVO_FIELD ZELVO_FIELD_SETTER
#include "kit/coordinator/understanding/understanding_tasks_fields.h"
#undef ZELVO_FIELD
    ZELVO_FIELD_TABLE_SUPPORT(UnderstandingTasks)

    const EditGate &m_gate;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/understanding/understanding_tasks_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
