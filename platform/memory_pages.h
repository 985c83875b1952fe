#pragma once
// Memory taken from the system in large blocks, in large pages where the system
// has them, all made present at once. Touching fresh pages one by one costs a
// trap each, and on a virtual machine a dear one; a block of large pages made
// present in one call costs a small part of it.
#include <cstddef>

namespace soleprop::platform {

// A zero-filled, readable and writable block of at least `bytes`, on a 2 MiB
// boundary (a multiple of 2 MiB is best), or null when the system has no memory
// to give. Blocks are never given back: the caller keeps them for the rest of
// the process.
void* take_present_pages(std::size_t bytes) noexcept;

}  // namespace soleprop::platform
