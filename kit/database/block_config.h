#pragma once

#include "kit/database/calendar_block_configuration.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The configuration of a flow or calendar block, stored as JSON text in "groups"."block_config". A flow block keeps
/// its lanes in `stages`; a calendar block keeps its view settings in `calendar` and stores no stages.
struct BlockConfig
{
    /// One lane of a block; identified by `id`.
    struct Stage
    {
        QString id;
        QString name;
        std::optional<QString> color;       ///< "#RRGGBB"
        std::optional<QString> destination; ///< a folder path

        /// {"color"?, "destination"?, "id", "name"}; absent members are left out.
        nlohmann::json toJson() const;
        /// Throws `JsonDecodingError` when "id" or "name" is missing or not text.
        static Stage fromJson(const nlohmann::json &json);

        friend bool operator==(const Stage &, const Stage &) = default;
    };

    BlockConfig() = default;
    explicit BlockConfig(QList<Stage> stages) : stages(std::move(stages)) {}

    std::optional<CalendarBlockConfiguration> calendar;
    QList<Stage> stages;

    /// Looks a Chinese source text up in the core library's catalogs (the vocabulary layer passes its lookup; this
    /// layer cannot reach the catalogs itself).
    using TextLookup = QString (*)(const char *sourceText);

    /// A new flow block's configuration: three stages with fresh ids, named "待处理", "处理中", "已归档" through
    /// `localize` (the source texts themselves without one).
    static BlockConfig defaultFlow(TextLookup localize = nullptr);
    /// A new calendar block's configuration: month view anchored on today, no focus, no stages.
    static BlockConfig defaultCalendar();

    /// {"calendar"?, "stages"}; "calendar" only when present.
    nlohmann::json toJson() const;
    /// Reads the JSON object; "stages" is required (an empty array is fine), unknown keys are ignored, a null member
    /// counts as missing. Throws `JsonDecodingError`.
    static BlockConfig fromJson(const nlohmann::json &json);

    /// The stored form: compact JSON with sorted keys and "/" escaped.
    QString toStoredJson() const;
    /// Plain compact JSON without the stored form's slash escaping (the schema migration that rewrites calendar
    /// configurations writes this form).
    QString toPlainJson() const;
    /// Parses and decodes JSON text. Throws `JsonDecodingError` for text that does not parse or does not decode.
    static BlockConfig fromJsonText(const QString &text);

    friend bool operator==(const BlockConfig &, const BlockConfig &) = default;
};

} // namespace zelvo
