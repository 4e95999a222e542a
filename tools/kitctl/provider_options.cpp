#include "tools/kitctl/provider_options.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "tools/kitctl/command_line.h"

namespace zelvo::kitctl {

std::shared_ptr<ModelProvider> providerFromOptions(const ParsedArguments &arguments, const QString &prefix, bool required)
{
    const std::optional<QString> baseURL = arguments.option(prefix + QStringLiteral("base-url"));
    if (!baseURL) {
        if (required)
            throw UsageError(QStringLiteral("--%1base-url is required").arg(prefix));
        return nullptr;
    }
    const std::optional<QString> model = arguments.option(prefix + QStringLiteral("model"));
    const std::optional<QString> keyVariable = arguments.option(prefix + QStringLiteral("key-env"));
    if (!model || !keyVariable)
        throw UsageError(QStringLiteral("--%1base-url goes with --%1model and --%1key-env").arg(prefix));
    const QString key = qEnvironmentVariable(keyVariable->toUtf8().constData());
    return std::make_shared<OpenAICompatibleProvider>(*baseURL, key, *model, ModelReasoningProfile::Balanced);
}

} // namespace zelvo::kitctl
