#pragma once

#include "kit/understanding/file_analysis.h"

#include <QString>
#include <QStringList>

namespace zelvo {

/// The lengths the analysis prompt asks of each field, applied to what a model answered before it is stored or
/// handed on: a reply may ignore them. The prompt gives each length twice, in characters for Chinese and in words
/// for English; a field keeps whichever of the two is the longer text, and is cut on a character boundary.
class UnderstandingFieldCaps final
{
public:
    /// The summary: 40 characters, or 20 words.
    static constexpr int summaryCharacters = 40;
    static constexpr int summaryWords = 20;
    /// The purpose and the topic: 10 characters, or 5 words.
    static constexpr int labelCharacters = 10;
    static constexpr int labelWords = 5;
    /// The entities: the first five, each held to the summary's length.
    static constexpr int entityCount = 5;
    /// A word counts at most this many characters, so that one endless word does not pass as a short text.
    static constexpr int charactersPerWord = 8;

    /// The text cut to `characters` user-perceived characters, or to `words` words when that keeps more (at most
    /// `charactersPerWord` characters a word); unchanged when within either.
    static QString capped(const QString &text, int characters, int words);

    /// The analysis with each field held to its length; the error and a failed analysis pass unchanged.
    static FileAnalysis applied(FileAnalysis analysis);
};

} // namespace zelvo
