#pragma once

// Whether this build runs under the sanitizers. GCC says so with __SANITIZE_ADDRESS__ (and, for the
// undefined-behaviour checks, nothing); Clang through __has_feature.

namespace zelvo {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizerBuild = true;
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif
#else
inline constexpr bool kAddressSanitizerBuild = false;
#endif

#if defined(__SANITIZE_UNDEFINED__)
inline constexpr bool kUndefinedSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(undefined_behavior_sanitizer)
inline constexpr bool kUndefinedSanitizerBuild = true;
#else
inline constexpr bool kUndefinedSanitizerBuild = false;
#endif
#else
inline constexpr bool kUndefinedSanitizerBuild = false;
#endif

} // namespace zelvo
