// The digest module of the lean kitctl, which it loads only when it first hashes a file's contents (see
// lean_content_digest.cpp): libcrypto comes with this module, not with kitctl.

#include "kit/relations/content_digest.h"

#include <new>

/// A new SHA-256 under way, or null.
extern "C" __attribute__((visibility("default"))) void *zelvoLeanDigestStart()
{
    return new (std::nothrow) zelvo::ContentDigest;
}

extern "C" __attribute__((visibility("default"))) void zelvoLeanDigestAdd(void *digest, const char *data,
                                                                         std::size_t length)
{
    static_cast<zelvo::ContentDigest *>(digest)->addData(data, length);
}

/// Writes the 64 hexadecimal digits into `hex` and returns 1, or returns 0 when the library failed; frees `digest`
/// either way.
extern "C" __attribute__((visibility("default"))) int zelvoLeanDigestFinish(void *digest, char *hex)
{
    auto *running = static_cast<zelvo::ContentDigest *>(digest);
    const std::optional<QString> result = running->hexResult();
    delete running;
    if (!result || result->size() != 64)
        return 0;
    for (int i = 0; i < 64; ++i)
        hex[i] = char(result->at(i).unicode());
    return 1;
}
