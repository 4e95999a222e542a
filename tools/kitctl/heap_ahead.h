#pragma once

#include <cstddef>

namespace zelvo::kitctl {

/// Sets the heap up for a command that uses about `bytes` of it: the heap grows in steps of megabytes, blocks of a
/// few megabytes come from it rather than from mappings of their own, and it is given back to the system only past
/// what the command uses (and 64 MB more). Call once, at start-up, before any other thread runs.
void keepHeapFor(std::size_t bytes);

/// Takes `bytes` of the calling thread's heap from the system in one step, ready for use, and hands it back to the
/// allocator, which keeps it: a page the system maps on its first touch costs several times what it costs mapped
/// with others in one call, and a command over thousands of cards would otherwise touch thousands of new pages one by
/// one. Only speed depends on it; where the system cannot map ahead, pages are mapped on first touch as before.
void takeHeapAhead(std::size_t bytes);

} // namespace zelvo::kitctl
