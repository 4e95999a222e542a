/*
 * Computes a SHA-256 over bytes added in pieces and returns it as hex text, with one flag carrying
 * an earlier OpenSSL failure through to the result.
 */
#include "kit/relations/content_digest.h"

#include <QByteArray>

#include <openssl/evp.h>

namespace zelvo {

struct ContentDigest::State
{
    struct Free
    {
        void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
    bool ok = false;
};

ContentDigest::ContentDigest() : m_state(std::make_unique<State>())
{
    m_state->ok = m_state->context && EVP_DigestInit_ex(m_state->context.get(), EVP_sha256(), nullptr) == 1;
}

// Defaulted here, where `State` is complete, as deleting it requires.
ContentDigest::~ContentDigest() = default;

void ContentDigest::addData(const char *data, std::size_t length)
{
    if (m_state->ok)
        m_state->ok = EVP_DigestUpdate(m_state->context.get(), data, length) == 1;
}

std::optional<QString> ContentDigest::hexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!m_state->ok || EVP_DigestFinal_ex(m_state->context.get(), digest, &length) != 1 || length != 32)
        return std::nullopt;
    // A finalised context needs a new init before reuse: later `addData` calls now do nothing and
    // a second `hexResult` returns nullopt.
    m_state->ok = false;
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

} // namespace zelvo
