#pragma once

#include "kit/agent/read_tool.h"

#include <QStringList>

namespace zelvo {

/// "get_understanding": the AI understanding of up to ten files in full, summary included; the one read tool that
/// sends file content to the provider.
class GetUnderstandingTool final : public ReadTool
{
public:
    struct Params
    {
        QStringList refIds;

        /// Strict: no key beyond "refIds", which must be a non-empty list without repeats. Failures are
        /// `StrictJsonError`s.
        static Params read(const ToolParams &params);

        friend bool operator==(const Params &, const Params &) = default;
    };

    const ReadToolMetadata &metadata() const override;
    QString run(const ToolParams &params, const ReadContext &context) const override;
    /// The files whose block showed some of their understanding.
    QSet<QString> disclosedRefIds(const ToolParams &params, const QString &text) const override;
};

} // namespace zelvo
