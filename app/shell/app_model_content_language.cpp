// The application's one AI content-language model: made with the application model, over its database, with the
// providers the model settings select, and read once at once.

#include "app/shell/app_model.h"

#include "app/shell/model_provider_selection.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/understanding_service.h"

#include <algorithm>

namespace zelvo {

namespace {

/// One queued file through the understanding service, in the mode that handles only queued files, forced; true when
/// its new analysis has a purpose.
QCoro::Task<bool> contentLanguageUnderstandFile(AIContentLanguageModel::FileStep step)
{
    UnderstandingService::Configuration configuration;
    configuration.db = step.db;
    configuration.extractor = std::make_shared<FileContentExtractor>();
    configuration.provider = step.textProvider;
    configuration.visionProvider = step.visionProvider;
    configuration.languageAnchor = step.language;
    configuration.pendingLanguageUpdatesOnly = true;
    configuration.setCallbacks(step.callbacks);
    QCoro::Task<UnderstandingService> making = UnderstandingService::create(std::move(configuration));
    const UnderstandingService service = co_await making;
    const QList<FileUnderstandingInput> inputs{
        {step.file.id, QUrl::fromLocalFile(step.file.currentPath), step.file.fileType}};
    QCoro::Task<QList<UnderstandingResult>> running = service.run(inputs, true, {}, step.cancelled);
    const QList<UnderstandingResult> results = co_await running;
    co_return std::any_of(results.begin(), results.end(),
                          [](const UnderstandingResult &result) { return result.purpose.has_value(); });
}

} // namespace

void AppModel::setUpContentLanguage()
{
    AIContentLanguageModel::Services services;
    Preferences &defaults = m_defaults;
    // The settings are read again each time a job starts, so a service configured meanwhile counts.
    services.textProvider = [&defaults] { return selectConfiguredModelProvider(defaults, AICapability::Text); };
    services.visionProvider = [&defaults] { return selectConfiguredModelProvider(defaults, AICapability::Vision); };
    services.understandFile = &contentLanguageUnderstandFile;
    services.clock = m_services.clock;
    if (m_services.adjustContentLanguage)
        m_services.adjustContentLanguage(services);
    m_aiContentLanguage = std::make_unique<AIContentLanguageModel>(m_db, std::move(services));
    QCoro::Task<void> reading = m_aiContentLanguage->reload();
}

} // namespace zelvo
