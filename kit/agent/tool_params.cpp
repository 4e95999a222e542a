/*
 * Checks a tool call's parameter object against the keys a tool accepts, refusing unknown keys and
 * null values.
 */
#include "kit/agent/tool_params.h"

#include "kit/agent/strict_json_error.h"

#include <QStringList>

#include <algorithm>

namespace zelvo {

void ToolParams::requireKnownKeys(const QSet<QString> &accepted) const
{
    // A value that is not an object is left to `ToolParamDecoding::members`, which refuses it.
    const JSONValue::Object *object = json.objectValue();
    if (!object)
        return;
    for (const auto &[key, value] : *object) {
        // Tested before null, so an unknown key holding null is reported as unknown.
        if (!accepted.contains(key)) {
            QStringList keys(accepted.begin(), accepted.end());
            // `QSet` has no fixed order; sorting keeps the message stable.
            std::sort(keys.begin(), keys.end());
            throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QString(),
                                  QStringLiteral("未知参数键 ") + key + QStringLiteral("（合法键：") +
                                      keys.join(QLatin1Char('/')) + QStringLiteral("）"));
        }
        if (value.isNull())
            throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, QString(),
                                  QStringLiteral("参数 ") + key +
                                      QStringLiteral(" 不得为 null——省略该键或给出有效值"));
    }
}

} // namespace zelvo
