#!/usr/bin/python3
"""gnome_shell.py: the GNOME screen tests' hands and eyes in a running GNOME
session, over its session bus, as the session's user (gnome.sh runs it).
  shot FILE [cursor]          whole-monitor screenshot (org.gnome.Shell.Screenshot)
  key KEYSYM[+KEYSYM]...      keys through a Mutter RemoteDesktop virtual keyboard
  pointer W H X Y             the pointer to X,Y on a W x H monitor (RemoteDesktop)
  idle                        one line: GNOME's own view of idleness
  inhibitors APP FLAG         how many of gnome-session's inhibitions are APP's with FLAG
  ready                       status 0 once gnome-session and the Shell answer"""
import ctypes
import struct
import sys
import time

from gi.repository import Gio, GLib

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
RD = 'org.gnome.Mutter.RemoteDesktop'
SM = 'org.gnome.SessionManager'


def call(dest, path, iface, method, sig=None, *args):
    v = GLib.Variant(sig, args) if sig else None
    return bus.call_sync(dest, path, iface, method, v, None, 0, 10000, None).unpack()


def prop(dest, path, iface, name):
    return call(dest, path, 'org.freedesktop.DBus.Properties', 'Get', '(ss)', iface, name)[0]


def shot(file, cursor=''):
    # Outside its unsafe mode the Shell takes screenshots only for callers
    # that own one of a few names (GNOME 43 and 48 alike; re-check the list
    # in js/ui/screenshot.js on a GNOME upgrade): org.gnome.Screenshot is one.
    r = call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
             'RequestName', '(su)', 'org.gnome.Screenshot', 4)[0]
    if r not in (1, 4):
        sys.exit('org.gnome.Screenshot is owned by another client; try again')
    ok, used = call('org.gnome.Shell.Screenshot', '/org/gnome/Shell/Screenshot', 'org.gnome.Shell.Screenshot',
                    'Screenshot', '(bbs)', cursor == 'cursor', False, file)
    if not ok:
        sys.exit('the Shell refused the screenshot')
    with open(used, 'rb') as f:
        w, h = struct.unpack('>II', f.read(24)[16:24])
    print(f'{w}x{h}')


class RemoteDesktop:
    """A Mutter RemoteDesktop session: a virtual keyboard and pointer that
    enter through the compositor, as a remote-desktop user's input does."""

    def __enter__(self):
        self.path = call(RD, '/org/gnome/Mutter/RemoteDesktop', RD, 'CreateSession')[0]
        self('Start')
        return self

    def __call__(self, method, sig=None, *args):
        call(RD, self.path, RD + '.Session', method, sig, *args)

    def __exit__(self, *exc):
        time.sleep(0.3)  # the last events reach the clients first
        self('Stop')

    def keys(self, chord, hold=0.05):
        for k in chord:
            self('NotifyKeyboardKeysym', '(ub)', k, True)
        time.sleep(hold)
        for k in reversed(chord):
            self('NotifyKeyboardKeysym', '(ub)', k, False)


def keysym(name):
    if name.lower().startswith('0x'):
        return int(name, 16)
    xkb = ctypes.CDLL('libxkbcommon.so.0')
    xkb.xkb_keysym_from_name.restype = ctypes.c_uint32
    k = xkb.xkb_keysym_from_name(name.encode(), 0) or xkb.xkb_keysym_from_name(name.encode(), 1)
    if not k:
        sys.exit(f'unknown keysym {name!r} (X keysym names such as Escape, Return, a, or 0xff1b)')
    return k


def key(*names):
    chords = [[keysym(n) for n in arg.split('+')] for arg in names]
    with RemoteDesktop() as rd:
        # The first key of a fresh RemoteDesktop session does not reach X
        # clients (they see only its release): a harmless Shift first.
        rd.keys([keysym('Shift_L')])
        time.sleep(0.2)
        for chord in chords:
            rd.keys(chord)
            time.sleep(0.1)


def pointer(w, h, x, y):
    # Absolute motion needs a screen-cast stream (PipeWire). Instead the
    # pointer is pushed into the bottom-right corner, where the monitor
    # clamps it (the top-left one is the hot corner: it would toggle the
    # overview), and moved from there.
    with RemoteDesktop() as rd:
        rd('NotifyPointerMotionRelative', '(dd)', 1e5, 1e5)
        time.sleep(0.05)
        rd('NotifyPointerMotionRelative', '(dd)', float(x) - (int(w) - 1), float(y) - (int(h) - 1))


def idle():
    def ask(f):
        try:
            v = f()
            return str(v).lower() if isinstance(v, bool) else v
        except GLib.Error as e:
            return 'error(' + (Gio.dbus_error_get_remote_error(e) or e.message) + ')'
    inhibited = ask(lambda: call(SM, '/org/gnome/SessionManager', SM, 'IsInhibited', '(u)', 8)[0])
    status = ask(lambda: prop(SM, '/org/gnome/SessionManager/Presence', SM + '.Presence', 'status'))
    idletime = ask(lambda: call('org.gnome.Mutter.IdleMonitor', '/org/gnome/Mutter/IdleMonitor/Core',
                                'org.gnome.Mutter.IdleMonitor', 'GetIdletime')[0])
    overview = ask(lambda: prop('org.gnome.Shell', '/org/gnome/Shell', 'org.gnome.Shell', 'OverviewActive'))
    # presence 3 is idle; the idle inhibition flag is 8
    print(f'session-idle={"yes" if status == 3 else "no"} presence={status} idle-inhibited={inhibited}'
          f' mutter-idletime={idletime}ms overview-active={overview}')


def inhibitors(app, flag):
    n = 0
    for path in call(SM, '/org/gnome/SessionManager', SM, 'GetInhibitors')[0]:
        i = SM + '.Inhibitor'
        if call(SM, path, i, 'GetAppId')[0] == app and call(SM, path, i, 'GetFlags')[0] & int(flag):
            n += 1
    print(n)


def ready():
    running = call(SM, '/org/gnome/SessionManager', SM, 'IsSessionRunning')[0]
    prop('org.gnome.Shell', '/org/gnome/Shell', 'org.gnome.Shell', 'OverviewActive')
    sys.exit(0 if running else 1)


if __name__ == '__main__':
    cmds = {'shot': shot, 'key': key, 'pointer': pointer, 'idle': idle, 'inhibitors': inhibitors, 'ready': ready}
    if len(sys.argv) < 2 or sys.argv[1] not in cmds:
        sys.exit(__doc__)
    try:
        cmds[sys.argv[1]](*sys.argv[2:])
    except GLib.Error as e:
        sys.exit(f'{sys.argv[1]}: {e.message}')
    except TypeError:
        sys.exit(__doc__)
