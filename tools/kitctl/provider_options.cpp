/*
 * Turns prefixed command-line options into a model provider. The prefix is put in front of each
 * option name, so one command can take several providers side by side: with "judge-" the URL is
 * read from --judge-base-url. Bad values end in a UsageError before the provider is built.
 */
#include "tools/kitctl/provider_options.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "tools/kitctl/command_line.h"

namespace zelvo::kitctl {

ModelReasoningProfile profileOption(const ParsedArguments &arguments, const QString &prefix)
{
    const std::optional<QString> raw = arguments.option(prefix + QStringLiteral("profile"));
    if (!raw)
        return ModelReasoningProfile::Balanced;
    const std::optional<ModelReasoningProfile> profile = modelReasoningProfileFromRawValue(*raw);
    // An unknown name is an error and does not fall back to Balanced, which stands only for an
    // absent option.
    if (!profile)
        throw UsageError(QStringLiteral("unknown profile: %1 (providerDefault, savings, balanced, deep)").arg(*raw));
    return *profile;
}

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
    // Checked only once a base URL is present; a model or key option without it is ignored.
    if (!model || !keyVariable)
        throw UsageError(QStringLiteral("--%1base-url goes with --%1model and --%1key-env").arg(prefix));
    // The option holds the variable's name. An unset variable gives an empty key, which is passed
    // on.
    const QString key = qEnvironmentVariable(keyVariable->toUtf8().constData());
    OpenAICompatibleProvider::Options options;
    if (const std::optional<QString> timeout = arguments.option(prefix + QStringLiteral("timeout-ms"))) {
        bool ok = false;
        // toInt yields 0 with ok false on text such as "2s"; "0" and "-5" fail the second test,
        // while "1500" becomes 1500 ms.
        const int milliseconds = timeout->toInt(&ok);
        if (!ok || milliseconds <= 0)
            throw UsageError(QStringLiteral("--%1timeout-ms takes a positive number").arg(prefix));
        options.transferTimeout = std::chrono::milliseconds(milliseconds);
    }
    return std::make_shared<OpenAICompatibleProvider>(*baseURL, key, *model, profileOption(arguments, prefix),
                                                      options);
}

} // namespace zelvo::kitctl
