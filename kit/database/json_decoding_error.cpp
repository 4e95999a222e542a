/*
 * Copies the description into the base class before moving it into the member.
 */
#include "kit/database/json_decoding_error.h"

namespace zelvo {

JsonDecodingError::JsonDecodingError(QString description)
    : Error(description), m_description(std::move(description))
{
}

} // namespace zelvo
