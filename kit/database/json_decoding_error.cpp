#include "kit/database/json_decoding_error.h"

namespace zelvo {

JsonDecodingError::JsonDecodingError(QString description)
    : m_description(std::move(description)), m_what(m_description.toStdString())
{
}

} // namespace zelvo
