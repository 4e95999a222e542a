#pragma once

namespace zelvo {

/// What kind of empty file the canvas creates.
enum class NewFileKind { PlainText, Markdown };

} // namespace zelvo
