#pragma once

#include "kit/agent/file_predicate.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <optional>

namespace zelvo {

/// Turns the words a user types into a file predicate: every word must be found in at least one of eight fields.
namespace KeywordSearchCompiler {

/// The number of searchable fields, and so of criteria per word.
inline constexpr int kFieldCount = 8;

/// The query split at white space (Unicode White_Space, the ideographic space included), empty pieces dropped,
/// repeated words kept, in order. No case folding, no quoting.
QStringList tokens(QStringView query);

/// The criteria of one word in rank order: name, folder name, tags, entities, purpose, topic, summary, note. A lower
/// index weighs more.
std::array<Criterion, kFieldCount> fieldCriteria(const QString &token);

/// Nothing for a query without words; for one word the "or" of its criteria, for more an "and" of those.
std::optional<FilePredicate> compile(QStringView query);

} // namespace KeywordSearchCompiler

} // namespace zelvo
