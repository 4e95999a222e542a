#pragma once

// Whether this build runs under the sanitizers. GCC says so with __SANITIZE_ADDRESS__ (and, for the
// undefined-behaviour checks, nothing); Clang through __has_feature.

// ZELVO_ADDRESS_SANITIZER_BUILD is defined for code that must leave out what only such a build has (its headers).
#if defined(__SANITIZE_ADDRESS__)
#define ZELVO_ADDRESS_SANITIZER_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELVO_ADDRESS_SANITIZER_BUILD 1
#endif
#endif

namespace zelvo {

#ifdef ZELVO_ADDRESS_SANITIZER_BUILD
inline constexpr bool kAddressSanitizerBuild = true;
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
