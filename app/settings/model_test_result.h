#pragma once

#include <QString>

namespace zelvo {

/// The outcome of a connection test as the AI tab shows it: passed or failed with the finished line to show, or
/// nothing to show. The line is display text only; nothing parses it.
struct ModelTestResult
{
    enum class Kind { Success, Failure, Idle };

    Kind kind = Kind::Idle;
    QString line;

    static ModelTestResult success(QString line) { return {Kind::Success, std::move(line)}; }
    static ModelTestResult failure(QString line) { return {Kind::Failure, std::move(line)}; }
    static ModelTestResult idle() { return {}; }

    bool isIdle() const { return kind == Kind::Idle; }
    friend bool operator==(const ModelTestResult &, const ModelTestResult &) = default;
};

} // namespace zelvo
