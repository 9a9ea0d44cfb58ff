#!/usr/bin/python3
"""Peak resident memory of the running tray application, above idle, when a client of the
session bus sends a 60 MB message to each of its connections there. Aim: under 64 MB.
Run in a private desktop (Debian's python3, for its dbus module):
bash scripts/with-desktop.sh /usr/bin/python3 bench/bus_flood.py build/app/brisel"""
import os, subprocess, sys, time
import dbus

from tray_memory import private_env, reset_peak, status

exe = sys.argv[1]
home, env = private_env("brisel-bus-flood.")


app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(4)
bus = dbus.SessionBus()
daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
names = [n for n in daemon.ListNames(dbus_interface="org.freedesktop.DBus") if n.startswith(":")]
ours = [n for n in names
        if daemon.GetConnectionUnixProcessID(n, dbus_interface="org.freedesktop.DBus") == app.pid]
idle = status(app.pid, "VmRSS:")
reset_peak(app.pid)
big = "x" * (60 << 20)
for name in ours:
    try:
        bus.get_object(name, "/").Flood(big, dbus_interface="org.example.Flood", timeout=5)
    except dbus.DBusException as e:
        print(f"{name}: {e.get_dbus_name()}")
time.sleep(2)
print(f"{len(ours)} connections; idle {idle} MB; peak {status(app.pid, 'VmHWM:') - idle} MB above idle; "
      f"{status(app.pid, 'VmRSS:') - idle} MB resident above idle after 2 s; "
      f"still running: {app.poll() is None}")
app.terminate()
app.wait()
