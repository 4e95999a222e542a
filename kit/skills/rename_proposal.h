#pragma once

#include <QList>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zelvo {

/// Why a rename proposal leaves a file out. Stored as the case name.
enum class SkippedReason {
    /// The template uses a placeholder without a value for the file.
    MissingPlaceholder,
    /// The name came out empty after cleaning.
    EmptyResult,
    /// The model suggested no usable name for the file.
    NotSuggested,
};

QString skippedReasonRawValue(SkippedReason reason);
/// Exactly one of the three raw values; none for anything else.
std::optional<SkippedReason> skippedReasonFromRawValue(QStringView text);

/// Names proposed for a batch of files, reviewed (single names edited in place) before name resolution.
struct RenameProposal
{
    struct RenameEntry
    {
        QString fileRefId;
        /// The current name.
        QString oldName;
        /// The proposed full name, extension included.
        QString newName;
        friend bool operator==(const RenameEntry &, const RenameEntry &) = default;
    };
    struct SkippedEntry
    {
        QString fileRefId;
        SkippedReason reason = SkippedReason::NotSuggested;
        friend bool operator==(const SkippedEntry &, const SkippedEntry &) = default;
    };

    QList<RenameEntry> entries;
    QList<SkippedEntry> skipped;

    /// {"entries":[{"fileRefId","oldName","newName"}],"skipped":[{"fileRefId","reason"}]}.
    nlohmann::ordered_json toJson() const;
    /// Every key is required; throws `JsonDecodingError` for a missing or mistyped key or an unknown reason.
    static RenameProposal fromJson(const nlohmann::json &json);

    friend bool operator==(const RenameProposal &, const RenameProposal &) = default;
};

} // namespace zelvo
