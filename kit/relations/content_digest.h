#pragma once

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>

namespace zelvo {

/// The SHA-256 of a stream of bytes, as the relation scanner hashes file contents. Declared here and defined in
/// kit_relations_digest, on OpenSSL's libcrypto (which uses the CPU's SHA instructions where it has them); a program
/// that must not load libcrypto before it hashes anything (the lean kitctl) gives its own definition instead.
class ContentDigest
{
public:
    ContentDigest();
    ~ContentDigest();

    ContentDigest(const ContentDigest &) = delete;
    ContentDigest &operator=(const ContentDigest &) = delete;

    void addData(const char *data, std::size_t length);
    /// The 64 lower-case hexadecimal digits of what was added, or nothing when the library failed. Call it once.
    std::optional<QString> hexResult();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

} // namespace zelvo
