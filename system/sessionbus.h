#pragma once
// The desktop session's D-Bus, only where one is really there. Asked for
// when none runs, the D-Bus library starts one itself (autolaunch), which
// holds the asking thread for seconds and leaves a bus daemon behind.
//
// Error contract: nothing here throws or waits on a bus that is not there.

#include <chrono>

class QDBusConnection;

// The session bus when one is there: the one DBUS_SESSION_BUS_ADDRESS names
// (an autolaunch: address names none), or else the account's own bus in
// $XDG_RUNTIME_DIR. Otherwise a connection that is not connected.
QDBusConnection sessionBusIfThere();

// Before the application object is made: when no session bus is there, the
// process's environment names one that cannot be reached, so that the
// toolkit's own users of the bus (its accessibility bridge, at the first
// window shown) fail at once instead of having one started; when only the
// account's own bus is there, the environment names it.
void nameOnlyASessionBusThatIsThere();

// Messages sent on the bus at the end (the releases of what was held) are
// out of the process only once the bus has them: sayFarewell asks the bus
// something after them, without waiting for the answer, and
// letFarewellsArrive, at the end, lets the answers come for at most
// within, the event loop turning meanwhile. A bus that has died costs that
// bound, no more.
void sayFarewell(QDBusConnection& bus);
void letFarewellsArrive(std::chrono::milliseconds within);
