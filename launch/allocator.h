#pragma once
// The memory allocator of a program that runs for months.
//
// glibc moves the size from which it maps a block of its own up to that of
// every such block freed: the engine's buffers, taken and freed for every
// frame, then come from its heaps and are used again, with no page of them
// faulted in anew. What they hold free is given back to the system once
// the next play is ready, while the screen is black (a file let go has
// freed its decoder by then), so that it does not pile up over the plays.
// Not when a play ends: the decoder's frames freed then are taken again
// for the next play, and would be faulted in anew.
//
// Error contract: never throws; does nothing where the allocator has no
// such call.

// What the heaps hold free goes back to the system.
void giveFreedMemoryBack() noexcept;
