#pragma once
// The allocator that serves every block of this process. The program and its
// benchmarks link mimalloc, which takes the place of malloc, free and operator
// new process-wide, in the system's own pages: large pages cost more here, since
// the system clears each one whole when first touched, and memory in them does
// not go back until all of it is free; builds that check addresses keep the
// system's allocator, so that the address and leak checkers see every block.
#include <string>

namespace soleprop::platform {

// "mimalloc 2.0.9", or "system" for the system's allocator.
std::string process_allocator();

// Whether a block of malloc or operator new lies in the process allocator's
// heap; always true with the system's allocator.
bool served_by_process_allocator(const void* block) noexcept;

// Gives the memory of freed blocks back to the system now, instead of a little
// later or when the allocator next needs it. With `left_by_ended_threads`, also
// the free memory of threads that have ended (the helpers of an action), which
// the calling thread then takes in whole: where their blocks still live (a long
// view's records, shown until the next view), its next blocks go in among
// them, and that memory cannot go back once those blocks are let go.
void give_back_free_memory(bool left_by_ended_threads = true) noexcept;

}  // namespace soleprop::platform
