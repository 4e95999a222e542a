#pragma once

#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/coordinator/understanding/understanding_tasks.h"

#include <QPointer>

#include <functional>

namespace zelvo {

/// What the details panel needs to understand the shown file on the user's word: whether a text model is available
/// now (and news when that changes), and the models a run takes. Without either, the panel offers no start or retry.
struct DetailUnderstandingServices
{
    QPointer<AIStatusCenter> aiStatus;
    /// Chooses the models of one run. It may read the keychain and block: it runs on a worker, never on the GUI
    /// thread.
    std::function<UnderstandingModels()> selectModels;

    bool isOffered() const { return aiStatus && selectModels; }
};

} // namespace zelvo
