#pragma once
// A request from outside to end the program (systemctl stop, a shutdown,
// kill): turned into a call on the GUI thread, so that the program ends the
// orderly way, handing the display back and logging its end.
//
// Error contract: never throws; where the request cannot be watched for,
// a debug line says so and the system's default (an abrupt end) stays.

#include <functional>

// From now on SIGTERM, SIGINT and SIGHUP call ended (with the signal's
// name) from the event loop of the thread that called this, once the
// application object exists. Call once.
void onTerminationRequest(std::function<void(const char* signalName)> ended);
