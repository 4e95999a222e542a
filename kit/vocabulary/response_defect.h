#pragma once

namespace zelvo {

/// A model response that arrived but cannot be used.
enum class ResponseDefect { NotHTTP, EmptyBody, GroupNameParsing, RenameParsing, UnterminatedReasoningBlock };

} // namespace zelvo
