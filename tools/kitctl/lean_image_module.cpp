// The lean kitctl's one way to the modules built beside it: QtGui and the thirty-odd libraries under it are loaded
// only when a command meets its first picture, so a command over files without pictures never maps them; libcrypto
// only when it hashes its first file's contents.

#include "tools/kitctl/lean_image_module.h"

#include "kit/base/log.h"

#include <QDebug>
#include <QString>

#include <climits>
#include <mutex>
#include <set>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace zelvo::kitctl {

namespace {

struct LeanModule
{
    void *handle = nullptr;
    std::string path;
    QString loadError;
};

/// Loads the module named `fileName` from beside the executable (beside the file a link to it points at).
void loadLeanModule(LeanModule &module, const char *fileName)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    module.path = fileName;
    if (length > 0) {
        const std::string executable(self, std::size_t(length));
        module.path = executable.substr(0, executable.rfind('/') + 1) + module.path;
    }
    module.handle = ::dlopen(module.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.handle)
        module.loadError = QString::fromUtf8(::dlerror());
}

void *leanModuleFunction(const LeanModule &module, const char *what, const char *name)
{
    Q_ASSERT(name);
    void *function = module.handle ? ::dlsym(module.handle, name) : nullptr;
    if (!function) {
        static std::mutex saidMutex;
        static std::set<std::string> said;
        const std::lock_guard lock(saidMutex);
        if (said.insert(name).second)
            qCCritical(lcFileRefs).noquote()
                << "kitctl cannot load" << QLatin1String(name) << "from its" << QLatin1String(what)
                << QString::fromStdString(module.path) << "-"
                << (module.handle ? QStringLiteral("the module has no such function") : module.loadError);
    }
    return function;
}

} // namespace

void *leanImageModuleFunction(const char *name)
{
    static LeanModule module;
    static std::once_flag loaded;
    std::call_once(loaded, [] { loadLeanModule(module, ZELVO_KITCTL_IMAGE_READER); });
    return leanModuleFunction(module, "image module", name);
}

void *leanDigestModuleFunction(const char *name)
{
    static LeanModule module;
    static std::once_flag loaded;
    std::call_once(loaded, [] { loadLeanModule(module, ZELVO_KITCTL_DIGEST); });
    return leanModuleFunction(module, "digest module", name);
}

} // namespace zelvo::kitctl
