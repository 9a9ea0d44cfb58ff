"""What the memory benchmarks of the running tray share: a private home for it, and its
figures from /proc in MB."""
import os, tempfile


def private_env(prefix):
    home = tempfile.mkdtemp(prefix=prefix)
    return home, dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                      XDG_DATA_HOME=home + "/.local/share", XDG_STATE_HOME=home + "/.local/state",
                      XDG_CACHE_HOME=home + "/.cache")


def status(pid, field):
    """A field of /proc/PID/status such as "VmRSS:" or "VmHWM:", in MB."""
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field):
            return int(line.split()[1]) // 1024


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")
