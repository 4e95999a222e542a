#pragma once

#include "kit/agent/file_predicate.h"
#include "kit/agent/json_value.h"
#include "kit/tools/tool.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The slot-partition tool ("slot-partition"): spreads the files of one flow block over its stages by an ordered list
/// of predicate rules, the first rule a file hits deciding its stage. No model is asked. Files no rule hits stay where
/// they are; files a rule cannot decide yet (it asks about understanding the file lacks) are reported as undetermined.
class SlotPartitionTool final : public Tool
{
public:
    /// Which of the block's direct files a run may move.
    enum class Input {
        /// Only those in the block's unsorted lane (the default).
        Unsorted,
        /// Every direct file of the block, in a stage or not.
        All,
    };

    struct Rule
    {
        /// A stage id or stage name of the block.
        QString slot;
        FilePredicate predicate;
    };

    /// The optional "input" member: none when absent or null, otherwise "unsorted" or "all"; any other value fails
    /// as `StrictJsonError` (at "input").
    static std::optional<Input> decodeInput(const JSONValue::Object &members);

    struct Params
    {
        QString groupId;
        /// In priority order.
        QList<Rule> rules;
        Input input = Input::Unsorted;

        /// After the known-key check: "groupId" and "rules" are required, "input" is "unsorted" or "all" when given,
        /// and each rule is an object of exactly "slot" (a string) and "predicate". Failures are `StrictJsonError`.
        static Params decode(const ToolParams &params);
    };

    static const ToolMetadata &descriptor();
    const ToolMetadata &metadata() const override { return descriptor(); }
    /// `assignSlots` of the block's input files by the rules. The scope's ids are not read: the files are the
    /// context's facts, which must cover every input file of the block.
    QCoro::Task<SkillResult> run(QSet<QString> fileRefIds, ToolParams params, ToolContext context) const override;
};

} // namespace zelvo
