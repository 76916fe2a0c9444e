#pragma once
// Work that may hang (the engine's stop joins its reader, which a read
// stalled in the file system holds) run on a thread of its own, so that the
// caller waits for it only so long.

#include <chrono>
#include <functional>

// Runs work on a thread of its own and waits for it at most limit: true
// when it finished within that. A work that takes longer runs on by
// itself, its thread detached; it must own all it uses. Where no thread can
// be had, work runs here, however long it takes. work must not throw;
// nothing else here does.
bool finishedWithin(std::function<void()> work, std::chrono::milliseconds limit) noexcept;
