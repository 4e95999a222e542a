// The lean kitctl's own `PerceptualHashProvider::hashOfPNG`. kit_relations leaves its definition to
// kit_relations_picture, which links QtGui; defined here, it keeps the linker from taking anything of that library. A
// relation scan meets pictures only in some spaces: the first one loads the image module built beside this executable,
// which decodes and hashes it with the very code of kit_relations_picture, so a space without pictures never loads
// QtGui.

#include "kit/relations/perceptual_hash_provider.h"

#include "tools/kitctl/lean_image_module.h"

#include <QByteArray>

namespace zelvo {

namespace {

using LeanPictureHash = int (*)(const QByteArray *png, quint64 *bits);

} // namespace

std::optional<PerceptualHash> PerceptualHashProvider::hashOfPNG(const QByteArray &png)
{
    static const auto hasher = reinterpret_cast<LeanPictureHash>(kitctl::leanImageModuleFunction("zelvoLeanPictureHash"));
    quint64 bits = 0;
    if (hasher && hasher(&png, &bits))
        return PerceptualHash{bits};
    return std::nullopt;
}

} // namespace zelvo
