#include "servicenotify.h"

// A Windows program is not run by systemd: nothing to tell.

ServiceNotifier::ServiceNotifier(QObject* parent)
    : QObject(parent)
{
}

ServiceNotifier::~ServiceNotifier() = default;

void ServiceNotifier::ready() { }

void ServiceNotifier::stopping() { }

void ServiceNotifier::send(const char*) { }
