#pragma once

namespace platform {

// Threads that walk folder trees in the background (the metadata walk, the catalog search) call
// this first: they then run below the process's own priority, so that a dozen of them on a
// machine with fewer cores never keep the GUI thread waiting for a core. The change holds for the
// calling thread only and cannot be undone without privileges, so it is made only on threads
// that end with their walk.
void lowerCurrentThreadPriority();

// The nice value the calling thread runs at.
int currentThreadNiceValue();

// Hands memory the allocator keeps after a large release (a walk's or a search's results) back
// to the system, on a thread of its own, so that the process returns to its idle size.
void returnFreedMemoryToSystem();

// Keeps the allocator's thresholds at their defaults for the life of the process. Left to
// itself, glibc raises them after the release of a large block (a search's list of results), and
// from then on keeps megabytes of free memory at the end of every thread's arena that a trim
// cannot reach: the walkers' arenas then hold a search's memory long after it was replaced.
// Called once at start-up.
void keepAllocatorThresholdsFixed();

} // namespace platform
