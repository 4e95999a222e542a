#pragma once

#include "kit/base/error.h"

#include <QString>

#include <string>

namespace zelvo {

/// A stored JSON value that does not have the shape its type needs: a missing required member, a member of the wrong
/// JSON type, an unknown enumeration text, an invalid calendar day. Record decoding turns it into a
/// `RowDecodingError` naming the column.
class JsonDecodingError : public Error
{
public:
    explicit JsonDecodingError(QString description);

    const QString &description() const { return m_description; }

private:
    QString m_description;
};

} // namespace zelvo
