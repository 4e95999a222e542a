#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace zelvo {

/// Small text rules the skills share for prompts and for reading replies.
namespace skilltext {

/// The first `count` user-perceived characters (extended grapheme clusters); a shorter text stays whole.
QString firstCharacters(const QString &text, qsizetype count);
/// Empty once white space and line breaks are trimmed from both ends.
bool isBlank(const QString &text);
/// A text read from a model's reply: every control character (NUL, line breaks, escapes …) becomes one space, so
/// that a name or reason can neither break a line of the interface nor smuggle terminal or markup controls. The
/// text is not trimmed and markup stays as the literal characters it is.
QString fromReply(const QString &text);
/// The JSON object between the reply's first "{" and its last "}" (prose and code fences around it are ignored);
/// none when either brace is missing, the text there is not JSON, is nested deeper than the reply limit, or is not
/// an object.
std::optional<QJsonObject> bracedObject(const QString &reply);

} // namespace skilltext

} // namespace zelvo
