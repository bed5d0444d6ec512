// What the module's own start and end do with the thread-specific keys of
// thread_keys.cpp.
#pragma once

namespace ostrelline::windows {

// A thread's values to their destructors: at its end, and the unloading
// thread's at unload.
void runKeyDestructors();

// At unload, after runKeyDestructors: what other threads still hold to the
// destructors, then the slots back to the system.
void releaseKeys();

} // namespace ostrelline::windows
