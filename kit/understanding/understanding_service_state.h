#pragma once

// Shared by the understanding service's own source files only.

#include "kit/understanding/understanding_service.h"

#include <QLoggingCategory>
#include <QPointer>

#include <optional>

namespace zelvo {

Q_DECLARE_LOGGING_CATEGORY(lcUnderstandingService)

struct UnderstandingService::State
{
    Configuration configuration;
    /// The content-language generation current when the service was made; none when that read failed.
    std::optional<QString> languageGeneration;
    /// Read on the GUI thread only.
    QPointer<UnderstandingActivityCenter> activityCenter;
};

} // namespace zelvo
