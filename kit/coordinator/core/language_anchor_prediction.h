#pragma once

namespace zelvo {

class SessionStore;
enum class CanonicalLanguage;

/// The interface's language, as names generated now would take it.
CanonicalLanguage interfaceLanguageAnchor();

/// The language folder names made from group names are written in: the stored language anchor, or the interface's
/// language while none is stored. Throws the store's errors.
CanonicalLanguage predictedAnchor(const SessionStore &store);
/// The same with the interface's language taken beforehand, for a worker thread.
CanonicalLanguage predictedAnchor(const SessionStore &store, CanonicalLanguage interfaceAnchor);

} // namespace zelvo
