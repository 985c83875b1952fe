#pragma once
// Memory taken from the system in large blocks whose pages are all made present
// at once. Touching fresh pages one by one costs a trap each, and on a virtual
// machine a dear one; a block made present in one call costs a small part of it.
#include <cstddef>

namespace soleprop::platform {

// A zero-filled, readable and writable block of `bytes` (a multiple of the page
// size is best), or null when the system has no memory to give. Blocks are
// never given back: the caller keeps them for the rest of the process.
void* take_present_pages(std::size_t bytes) noexcept;

}  // namespace soleprop::platform
