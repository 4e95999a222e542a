#pragma once

#include "kit/ai_providers/model_provider_error.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/understanding/understanding_models.h"
#include "kit/understanding/understanding_batch_callbacks.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

class EditGate;
class ModelProvider;
class SnapshotPublisher;
class SpaceContext;

/// The understanding batches of an open space: the state they leave on the coordinator, the callbacks every batch
/// the space runs hands to the understanding service, and the understanding the user asks for (a file or a few,
/// or one failed file again). Lives on the GUI thread, owned by the space's coordinator; the callbacks may be called
/// from any thread and outlive the controller, and a request that is still running when the space closes ends
/// without touching it.
class UnderstandingTasks final : public QObject
{
    Q_OBJECT
public:
    using StringSet = QSet<QString>;
    using OptModelProviderError = std::optional<ModelProviderError>;
    /// (done, total): files handled so far of the request; on the GUI thread.
    using Progress = std::function<void(int done, int total)>;

    /// Every stored field of the controller, in table order.
    enum class Field {
#define ZELVO_FIELD(kind, Type, name, Name, initial) name,
#include "kit/coordinator/understanding/understanding_tasks_fields.h"
#undef ZELVO_FIELD
    };
    Q_ENUM(Field)

    UnderstandingTasks(const SpaceContext &space, const EditGate &gate, const SnapshotPublisher &publisher,
                       QObject *parent = nullptr);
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

    /// The files of `refIds` that can be understood now (in the snapshot, present on disk): in the order the
    /// snapshot's cards show them, then those without a card by id.
    QStringList understandableRefIds(const StringSet &refIds) const;
    /// The error that stopped the space's last batch, shown beside a file that can be understood; none otherwise.
    OptModelProviderError understandingBatchStopReason(const QString &refId) const;

    /// Understands the files the user asked for: those never understood (or understood before their last change)
    /// in one batch, then the failed ones again one by one. Refused, before any work, with `CommandGateError` in an
    /// archived space or when the space's language cannot be read, and with `ModelProviderError` (not configured)
    /// without a text model. What the batch stores the views read from the store.
    QCoro::Task<void> understandOnDemand(QStringList refIds, UnderstandingModels models, Progress progress = {});
    /// Understands one file again, forced. Ends silently when the space refuses edits, the file cannot be
    /// understood, there is no text model, or the file is being understood already.
    QCoro::Task<void> retryUnderstanding(QString refId, UnderstandingModels models);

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

    static QCoro::Task<void> runOnDemand(QPointer<UnderstandingTasks> self, QStringList refIds,
                                         UnderstandingModels models, Progress progress);
    static QCoro::Task<void> runRetry(QPointer<UnderstandingTasks> self, QString refId, UnderstandingModels models);
    bool isBusyWith(const QString &refId) const;

    const SpaceContext &m_space;
    const EditGate &m_gate;
    const SnapshotPublisher &m_publisher;

#define ZELVO_FIELD ZELVO_FIELD_MEMBER
#include "kit/coordinator/understanding/understanding_tasks_fields.h"
#undef ZELVO_FIELD
};

} // namespace zelvo
