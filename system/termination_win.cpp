#include "termination.h"

#include "logging.h"

// Windows sends a program with windows no signal to end it: a shutdown or
// sign-out reaches it as window messages, which the toolkit handles.
void onTerminationRequest(std::function<void(const char*)>)
{
    qCDebug(lcDesktop) << "termination requests come through the windows on Windows";
}
