#!/usr/bin/python3
"""Peak resident memory of the running tray application, above idle, when a client of the
session bus sends a 60 MB message to each of its connections there. Aim: under 64 MB.
Run in a private desktop (Debian's python3, for its dbus module):
bash scripts/with-desktop.sh /usr/bin/python3 bench/bus_flood.py build/app/brisel"""
import os, subprocess, sys, tempfile, time
import dbus

exe = sys.argv[1]
home = tempfile.mkdtemp(prefix="brisel-bus-flood.")
env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
           XDG_STATE_HOME=home + "/.local/state", XDG_CACHE_HOME=home + "/.cache")


def status(pid, field):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field):
            return int(line.split()[1]) // 1024


app = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(4)
bus = dbus.SessionBus()
daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
names = [n for n in daemon.ListNames(dbus_interface="org.freedesktop.DBus") if n.startswith(":")]
ours = [n for n in names
        if daemon.GetConnectionUnixProcessID(n, dbus_interface="org.freedesktop.DBus") == app.pid]
idle = status(app.pid, "VmRSS:")
with open(f"/proc/{app.pid}/clear_refs", "w") as f:
    f.write("5")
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
