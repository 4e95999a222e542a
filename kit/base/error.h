#pragma once

#include <exception>
#include <string>

class QString;

namespace zelvo {

/// The base of every error the core throws, so that a front end catches one type. Each derived type keeps its own
/// case enum and fields; the base only carries the message that `what()` returns, as UTF-8.
class Error : public std::exception
{
public:
    const char *what() const noexcept override { return m_what.c_str(); }

protected:
    Error() = default;
    explicit Error(const QString &message);
    explicit Error(std::string utf8Message) : m_what(std::move(utf8Message)) {}

    /// For types whose message is built from their fields once those are set.
    void setMessage(const QString &message);
    void setMessage(std::string utf8Message) { m_what = std::move(utf8Message); }

private:
    std::string m_what;
};

} // namespace zelvo
