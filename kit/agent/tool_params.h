#pragma once

#include "kit/agent/json_value.h"

#include <QSet>
#include <QString>

namespace zelvo {

/// The parameter object of a tool call exactly as the model wrote it ("params" of a decision or a read step). It is
/// read and written as that bare JSON value, with no wrapper; each tool reads the members it declares from it with
/// its own small reader, failing with `StrictJsonError`.
struct ToolParams
{
    JSONValue json = JSONValue::fromObject({});

    /// The empty object {}.
    static ToolParams empty() { return {}; }

    /// Unless `json` is an object this passes. Otherwise the first offending member fails (`DataCorrupted`, empty
    /// path): a key outside `accepted` with "未知参数键 " + key + "（合法键：" + the accepted keys sorted and joined by
    /// "/" + "）", a null value with "参数 " + key + " 不得为 null——省略该键或给出有效值". Members are visited in key
    /// order, so the member named is the same on every run.
    void requireKnownKeys(const QSet<QString> &accepted) const;

    friend bool operator==(const ToolParams &a, const ToolParams &b) { return a.json == b.json; }
};

} // namespace zelvo
