#pragma once

class QString;

namespace zelvo {

/// A new random identifier: the upper-case hyphenated text of a UUID, as every stored identifier is written.
QString newIdentifier();

} // namespace zelvo
