#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// The service AI features use: the built-in relay ("zelvo") or the user's own endpoints ("byok").
enum class AIServiceMode { Zelvo, Byok };

/// The capability a provider serves and is reported under.
enum class AICapability { Text, Vision };

QString aiServiceModeRawValue(AIServiceMode mode);
/// Exactly "zelvo" or "byok".
std::optional<AIServiceMode> aiServiceModeFromRawValue(QStringView text);

} // namespace zelvo
