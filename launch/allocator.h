#pragma once
// Process-wide settings of the memory allocator for a program that runs for
// months. Call once, first thing in main, before any thread starts.
//
// Error contract: never throws; does nothing where the allocator has no
// such settings.

void keepLargeBlocksReturnable();
