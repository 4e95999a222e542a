#pragma once

#include <QString>

#include <exception>
#include <string>

namespace zelvo {

/// A stored JSON value that does not have the shape its type needs: a missing required member, a member of the wrong
/// JSON type, an unknown enumeration text, an invalid calendar day. Record decoding turns it into a
/// `RowDecodingError` naming the column.
class JsonDecodingError : public std::exception
{
public:
    explicit JsonDecodingError(QString description);

    const QString &description() const { return m_description; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_description;
    std::string m_what;
};

} // namespace zelvo
