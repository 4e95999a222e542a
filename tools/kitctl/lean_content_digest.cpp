// The lean kitctl's own `ContentDigest`. kit_relations leaves its definition to kit_relations_digest, which links
// libcrypto; defined here, it keeps the linker from taking anything of that library. Only a relation scan hashes file
// contents: its first hash loads the digest module built beside this executable, which hashes with the very code of
// kit_relations_digest, so a command that hashes nothing never maps libcrypto.

#include "kit/relations/content_digest.h"

#include "tools/kitctl/lean_image_module.h"

namespace zelvo {

namespace {

using LeanDigestStart = void *(*)();
using LeanDigestAdd = void (*)(void *, const char *, std::size_t);
using LeanDigestFinish = int (*)(void *, char *);

struct LeanDigestFunctions
{
    LeanDigestStart start = nullptr;
    LeanDigestAdd add = nullptr;
    LeanDigestFinish finish = nullptr;
};

const LeanDigestFunctions &leanDigestFunctions()
{
    static const LeanDigestFunctions functions = [] {
        LeanDigestFunctions loaded;
        loaded.start = reinterpret_cast<LeanDigestStart>(kitctl::leanDigestModuleFunction("zelvoLeanDigestStart"));
        loaded.add = reinterpret_cast<LeanDigestAdd>(kitctl::leanDigestModuleFunction("zelvoLeanDigestAdd"));
        loaded.finish = reinterpret_cast<LeanDigestFinish>(kitctl::leanDigestModuleFunction("zelvoLeanDigestFinish"));
        if (!loaded.start || !loaded.add || !loaded.finish)
            loaded = {};
        return loaded;
    }();
    return functions;
}

} // namespace

struct ContentDigest::State
{
    /// The module's digest under way; null when the module could not be loaded (every result is then nothing).
    void *running = nullptr;
};

ContentDigest::ContentDigest() : m_state(std::make_unique<State>())
{
    if (const LeanDigestFunctions &functions = leanDigestFunctions(); functions.start)
        m_state->running = functions.start();
}

ContentDigest::~ContentDigest()
{
    // An unfinished digest is finished to be freed; its result is dropped.
    if (m_state->running) {
        char ignored[64];
        leanDigestFunctions().finish(m_state->running, ignored);
    }
}

void ContentDigest::addData(const char *data, std::size_t length)
{
    if (m_state->running)
        leanDigestFunctions().add(m_state->running, data, length);
}

std::optional<QString> ContentDigest::hexResult()
{
    if (!m_state->running)
        return std::nullopt;
    char hex[64];
    const int done = leanDigestFunctions().finish(m_state->running, hex);
    m_state->running = nullptr;
    if (!done)
        return std::nullopt;
    return QString::fromLatin1(hex, 64);
}

} // namespace zelvo
