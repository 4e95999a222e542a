#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// Who set a value: the AI analysis or the user.
enum class Source { Ai, User };

/// "ai" or "user".
QString sourceRawValue(Source source);
std::optional<Source> sourceFromRawValue(QStringView text);

} // namespace zelvo
