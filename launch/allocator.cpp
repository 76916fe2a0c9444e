#include "allocator.h"

#include <cstdlib> // tells glibc by __GLIBC__

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void keepLargeBlocksReturnable()
{
#if defined(__GLIBC__)
    // glibc raises the size from which it maps a block of its own (and
    // unmaps it when freed) to that of every such block freed, up to 32 MB.
    // The decoder's frame and table buffers then come from the heaps, which
    // keep them resident in pieces after the decoder is done with them.
    // Fixed at glibc's own starting value, large blocks go back to the
    // system when freed: 7 MB less at the peak of one 720p play.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}
