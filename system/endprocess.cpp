#include "endprocess.h"

#include <QtGlobal>

#include <cstdlib>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

void endProcessNow(int status) noexcept
{
#ifdef Q_OS_UNIX
    // Linux 5.9 and later; before that, one by one.
    if (close_range(3, ~0U, 0) != 0) {
        const long last = sysconf(_SC_OPEN_MAX);
        for (long fd = 3; fd < (last > 0 ? last : 1024); ++fd)
            close(static_cast<int>(fd));
    }
#endif
    std::_Exit(status);
}
