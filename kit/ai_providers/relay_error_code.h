#pragma once

#include "kit/ai_providers/model_provider_error.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace zelvo {

/// The relay's refusal code of a reply: the header "X-Zelvo-Relay-Error" (any letter case, even empty) first, else
/// the text under "error"."code" of a JSON object body; none otherwise.
std::optional<QString> zelvoRelayErrorCode(const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &headers);

namespace ZelvoRelayErrorMapping {
/// The provider error of a relay refusal code (exact comparison); none for no code or another one. The status does
/// not change the result.
std::optional<ModelProviderError> error(const std::optional<QString> &code, int status);
} // namespace ZelvoRelayErrorMapping

} // namespace zelvo
