#pragma once

#include <QString>

#include <memory>

namespace zelvo {
class ModelProvider;
}

namespace zelvo::kitctl {

struct ParsedArguments;

/// An OpenAI-compatible provider from `--<prefix>base-url`, `--<prefix>model` and `--<prefix>key-env`; none when
/// the base URL is not given (a usage error instead when `required`). The key comes only from the environment,
/// never from the command line.
std::shared_ptr<ModelProvider> providerFromOptions(const ParsedArguments &arguments, const QString &prefix,
                                                   bool required = false);

} // namespace zelvo::kitctl
