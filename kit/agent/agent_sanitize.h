#pragma once

#include <QString>

namespace zelvo {

/// What file names, group names, notes and AI-written texts pass through before they reach the model, so that such
/// text can neither break the read tools' line formats nor hide characters in them.
namespace AgentSanitize {

/// Walks the code points: "｜" (U+FF5C, the read tools' field separator) becomes "|"; line and paragraph breaks
/// (U+000A–U+000D, U+0085, U+2028, U+2029) and control and format characters (categories Cc and Cf) become one blank
/// each; a lone surrogate becomes U+FFFD. Nothing is trimmed, collapsed or escaped.
QString sanitize(const QString &text);

/// The first `limit` user-perceived characters (extended grapheme clusters) of `text`, or all of it when it has no
/// more; `wasCut` tells which. Nothing marks the cut. `limit` must not be negative.
QString cut(const QString &text, int limit, bool *wasCut = nullptr);

/// `text` sanitized, then cut to `limit` characters.
QString clip(const QString &text, int limit);

} // namespace AgentSanitize

} // namespace zelvo
