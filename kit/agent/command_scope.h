#pragma once

#include "kit/agent/file_predicate.h"

#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <variant>

namespace zelvo {

/// Which files a decision's tool acts on: those a predicate hits, the cards selected on the canvas, or every file of
/// the space. Written as a one-key object: {"predicate":…}, {"currentSelection":{}}, {"wholeSpace":{}}.
struct ScopeSpec
{
    struct CurrentSelection
    {
        friend bool operator==(const CurrentSelection &, const CurrentSelection &) = default;
    };
    struct WholeSpace
    {
        friend bool operator==(const WholeSpace &, const WholeSpace &) = default;
    };
    using Value = std::variant<FilePredicate, CurrentSelection, WholeSpace>;

    Value value;

    static ScopeSpec predicate(FilePredicate predicate) { return ScopeSpec{std::move(predicate)}; }
    static ScopeSpec currentSelection() { return ScopeSpec{CurrentSelection{}}; }
    static ScopeSpec wholeSpace() { return ScopeSpec{WholeSpace{}}; }

    /// Strict: one key, `{}` for the cases without payload; a predicate's admissibility is its users' to test.
    /// Failures are `StrictJsonError`s at `path`.
    static ScopeSpec fromJson(const nlohmann::json &value, const QString &path = QString());
    nlohmann::json toJson() const;

    friend bool operator==(const ScopeSpec &, const ScopeSpec &) = default;
};

} // namespace zelvo
