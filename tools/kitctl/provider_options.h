#pragma once

#include "kit/ai_providers/model_reasoning.h"

#include <QString>

#include <memory>

namespace zelvo {
class ModelProvider;
}

namespace zelvo::kitctl {

struct ParsedArguments;

/// The reasoning profile of `--<prefix>profile`; balanced when it is not given.
ModelReasoningProfile profileOption(const ParsedArguments &arguments, const QString &prefix = {});

/// An OpenAI-compatible provider from `--<prefix>base-url`, `--<prefix>model` and `--<prefix>key-env`, with
/// `--<prefix>profile` and `--<prefix>timeout-ms` where the command takes them; none when the base URL is not given
/// (a usage error instead when `required`). The key comes only from the environment, never from the command line.
std::shared_ptr<ModelProvider> providerFromOptions(const ParsedArguments &arguments, const QString &prefix,
                                                   bool required = false);

} // namespace zelvo::kitctl
