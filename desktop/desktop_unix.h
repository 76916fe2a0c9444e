#pragma once
// The X11 and Wayland realisations behind desktop.h; desktop_unix.cpp
// picks one at run time by the platform the toolkit runs on.

#include "desktop.h"

#include <QGuiApplication>
#include <QScreen>

// nullptr without an X display.
std::unique_ptr<DisplayKeepAwake> createX11KeepAwake();
std::unique_ptr<PlayerDesktop> createX11PlayerDesktop(QWidget* window);
void x11KeepOffTaskbar(QWidget* window);

// nullptr without a Wayland display.
std::unique_ptr<PlayerDesktop> createWaylandPlayerDesktop(QWidget* window);
// Never nullptr.
std::unique_ptr<DisplayKeepAwake> createWaylandKeepAwake();

// The names of the screens the toolkit knows now.
inline QStringList screenNames()
{
    QStringList names;
    for (const QScreen* screen : QGuiApplication::screens())
        names << screen->name();
    return names;
}
