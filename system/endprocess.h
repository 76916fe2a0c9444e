#pragma once
// Ending the process at once, for when waiting on one of its threads could
// take for ever.

// Ends the process with status, as std::_Exit does (no destructors, no
// handlers), after letting go of every file descriptor but standard input,
// output and error. A thread held in a read that nothing interrupts (a FUSE
// file system that takes no interrupts, say) keeps the whole process alive
// until the read returns, and with it its open connections: the display
// server would keep its windows on the screen, a frozen picture, for as
// long. Closed first, the windows go at once. Never returns, never throws.
[[noreturn]] void endProcessNow(int status) noexcept;
