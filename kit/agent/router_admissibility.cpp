/*
 * Decides whether a file predicate is narrow enough to choose a command's files, and throws when
 * it is not. The predicate walks its tree down to the leaves, where each criterion judges its own
 * match.
 */
#include "kit/agent/router_admissibility.h"

#include "kit/agent/file_predicate.h"
#include "kit/agent/strict_json_error.h"

namespace zelvo {

bool Criterion::isRouterAdmissible() const
{
    // The largest day count whose length in nanoseconds fits a signed 64-bit integer.
    constexpr qint64 kLongestDayCount = 106'751;
    if (const auto *text = std::get_if<StringMatch>(&match))
        return text->op == StringMatch::Op::Equals || !text->value.isEmpty();
    if (std::holds_alternative<TypeMatch>(match))
        return true;
    // The bounds apply to `InLastDays` alone: 0 and 106751 pass, -1 and 106752 do not.
    if (const auto *date = std::get_if<DateMatch>(&match))
        return date->op != DateMatch::Op::InLastDays || (date->value >= 0 && date->value <= kLongestDayCount);
    if (const auto *list = std::get_if<EntitiesMatch>(&match))
        return !list->containsAny.isEmpty() && !list->containsAny.contains(QString());
    const SlotMatch &slot = std::get<SlotMatch>(match);
    return !slot.blockId.isEmpty() && (slot.op == SlotMatch::Op::Unsorted || !slot.stageId.isEmpty());
}

bool FilePredicate::isRouterAdmissible() const
{
    if (kind == Kind::Leaf)
        return criterion.isRouterAdmissible();
    // Without this test an empty node would pass, as the loop below would find no child to refuse
    // it.
    if (children.empty())
        return false;
    for (const FilePredicate &child : children) {
        if (!child.isRouterAdmissible())
            return false;
    }
    return true;
}

void RouterAdmissibility::require(const FilePredicate &predicate, const QString &what, const QString &path)
{
    if (predicate.isRouterAdmissible())
        return;
    throw StrictJsonError(StrictJsonError::Kind::DataCorrupted, path,
                          what + QStringLiteral(" 退化（空 and/or 或恒真叶）——拒收，不静默放大"));
}

} // namespace zelvo
