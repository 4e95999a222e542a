#pragma once

#include <cstdint>

namespace zelvo {

/// The fixed record the crash handlers write, byte for byte, into the spool file they opened at start: nothing in
/// it needs the allocator or the loader to be produced. The next start reads it back (`CrashSpool`).
struct CrashRecord
{
    static constexpr int maxFrames = 64;
    static constexpr int maxPathBytes = 256;
    static constexpr char magicText[8] = {'Z', 'L', 'V', 'C', 'R', 'S', 'H', '1'};

    enum Kind : std::uint32_t { KindSignal = 1, KindTerminate = 2 };

    struct Frame
    {
        std::uint64_t address;
        /// From the start of the module's first mapping; 0 with an empty path when no module holds the address.
        std::uint64_t offset;
        /// The module's file as the process had it mapped, NUL-terminated (kept on this machine only).
        char path[maxPathBytes];
    };

    char magic[8];
    std::uint32_t kind;
    std::int32_t signal;
    std::int32_t code;
    std::uint32_t frameCount;
    std::int64_t seconds;
    std::int64_t nanoseconds;
    Frame frames[maxFrames];
};

} // namespace zelvo
