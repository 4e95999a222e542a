#pragma once

namespace zelvo::kitctl {

/// A function of the image module built beside the lean kitctl (QtGui's readers and painter), by its C name: the module
/// is loaded by the first call and stays loaded until the process ends, as readers may run on several threads at once.
/// Null when the module cannot be loaded or has no such function, said in the log once per function. Safe to call
/// from any thread.
void *leanImageModuleFunction(const char *name);
/// The same for the digest module (SHA-256 on libcrypto).
void *leanDigestModuleFunction(const char *name);

} // namespace zelvo::kitctl
