#pragma once

#include <QString>

namespace zelvo {

struct FilePredicate;

/// Where a predicate chooses the files a command acts on (a decision's scope, a read query, a partition rule), one
/// that is empty or that holds a leaf true for every file is refused, so that a degenerate predicate never silently
/// widens a command. The rule itself is `FilePredicate::isRouterAdmissible`.
namespace RouterAdmissibility {

/// Fails with `StrictJsonError` (`DataCorrupted`, at `path`) with `what` followed by
/// " 退化（空 and/or 或恒真叶）——拒收，不静默放大" unless `predicate` is admissible.
void require(const FilePredicate &predicate, const QString &what, const QString &path = QString());

} // namespace RouterAdmissibility

} // namespace zelvo
