#pragma once

namespace zelvo {

/// A model reply that arrived but cannot be used: the provider errors carry it, and the canvas's feedback names it.
enum class ResponseDefect { NotHTTP, EmptyBody, GroupNameParsing, RenameParsing, UnterminatedReasoningBlock };

} // namespace zelvo
