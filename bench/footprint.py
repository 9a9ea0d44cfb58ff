#!/usr/bin/env python3
"""Start-up and footprint of Brisel against programs a user already runs, side by side.

Run through bench/footprint.sh, which builds the helpers and gives this a private desktop.
Each comparison alternates Brisel and its references, PAIRS times, and prints medians and
the ratio of the medians:
  tray  launch to ready (bus name owned / server socket made) and to the icon mapped in
        trayer, and resident and private memory after IDLE seconds: Brisel, CopyQ, a bare Qt
        tray icon
  ask   `brisel --ask aiFix` with a 300-token streamed answer from a local stand-in
        server, against `curl -N` of the same request: wall time and peak memory, with the
        sign-in tool's token and with the API key in the desktop's keyring
  hook  `brisel --hook` with one Notification event to a stand-in application on the hook
        socket, against a minimal C program on the same socket: wall time and peak memory;
        fails unless the stand-in took every run's event
"""

import http.server
import json
import os
import queue
import shutil
import signal
import socketserver
import statistics
import subprocess
import sys
import tempfile
import threading
import time

EXE = os.path.abspath(sys.argv[1])
HELPERS = os.path.abspath(sys.argv[2])
PAIRS = int(os.environ.get("PAIRS", "15"))
IDLE = float(os.environ.get("IDLE", "15"))
ONLY = os.environ.get("ONLY", "tray,ask,hook").split(",")
TOKENS = 300
# Another build of Brisel run beside this one in every comparison (a before and after in one run).
OTHER = os.path.abspath(os.environ["BRISEL_OTHER"]) if os.environ.get("BRISEL_OTHER") else None

tmp = tempfile.mkdtemp(prefix="brisel-footprint.")
rows = []


def ms(ns):
    return ns / 1e6


def median(values):
    return statistics.median(values) if values else float("nan")


def row(measure, ours, refs, unit, scale=1.0):
    """One table row: Brisel's median against each reference's, with the ratio of medians."""
    mine = median(ours) * scale
    cells = []
    for name, values in refs:
        theirs = median(values) * scale
        cells.append((name, theirs, mine / theirs if theirs else float("nan")))
    rows.append((measure, mine, cells, unit, len(ours)))


def report():
    print()
    print("| measure | Brisel | reference | ratio (Brisel / reference) |")
    print("|---|---|---|---|")
    for measure, mine, cells, unit, n in rows:
        refs = "; ".join(f"{name} {theirs:.1f} {unit}" for name, theirs, _ in cells)
        ratios = "; ".join(f"{ratio:.2f}x {name}" for name, _, ratio in cells)
        print(f"| {measure} (n={n}) | {mine:.1f} {unit} | {refs} | {ratios} |")
    sys.stdout.flush()


def run_measured(argv, stdin_path=None, env=None):
    """Wall time (ns) and peak resident memory (KB) of one run to its exit."""
    out = subprocess.run([os.path.join(HELPERS, "run"), stdin_path or "-"] + argv, env=env, check=True,
                         stdout=subprocess.PIPE, text=True).stdout.split()
    return int(out[0]), int(out[1])


# --- the tray --------------------------------------------------------------------------

class Watch:
    """The display and bus watcher: its events, stamped with the monotonic clock."""

    def __init__(self, folder):
        self.p = subprocess.Popen([os.path.join(HELPERS, "watch"), folder], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        assert self.p.stdout.readline().strip() == "ready"
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.p.stdout:
            t, kind, what = line.split(maxsplit=2)
            self.events.put((int(t), kind, what.strip()))

    def drain(self):
        while not self.events.empty():
            self.events.get_nowait()

    def wait(self, since, wanted, timeout=20.0):
        """The first time of each wanted (kind, name-or-None) after `since`."""
        found = {}
        deadline = time.monotonic() + timeout
        while len(found) < len(wanted):
            left = deadline - time.monotonic()
            if left <= 0:
                break
            try:
                t, kind, what = self.events.get(timeout=left)
            except queue.Empty:
                break
            if t < since:
                continue
            for w in wanted:
                if w not in found and w[0] == kind and (w[1] is None or w[1] == what):
                    found[w] = t
        return found


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def private_kb(pid):
    """Memory only this process holds (its private pages, resident), without the shared libraries'."""
    total = 0
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith(("Private_Clean:", "Private_Dirty:")):
                    total += int(line.split()[1])
    except OSError:
        pass
    return total


def tree_rss_kb(pid):
    """Resident memory of a process and all its descendants."""
    total = 0
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(parent, []).append(int(entry))
        except (OSError, ValueError, IndexError):
            pass
    todo = [pid]
    while todo:
        p = todo.pop()
        todo.extend(children.get(p, []))
        total += rss_kb(p)
    return total


def stop(p):
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(timeout=10)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()


def tray():
    home = os.path.join(tmp, "tray-home")
    runtime = os.environ["XDG_RUNTIME_DIR"]
    os.makedirs(os.path.join(home, ".config", "brisel"), exist_ok=True)
    config = os.path.join(tmp, "tray-config")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "settings.json"), "w") as f:
        json.dump({"onboarded": True}, f)
    env = dict(os.environ, HOME=home, BRISEL_CONFIG_DIR=config, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    # CopyQ is ready for commands once its server socket exists.
    copyq_folder = os.path.join(home, ".local", "share", "copyq", "copyq")
    os.makedirs(copyq_folder, exist_ok=True)

    host = subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                             "--height", "24", "--SetDockType", "true"], stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    time.sleep(1.0)
    watch = Watch(copyq_folder)
    programs = [
        ("Brisel", [EXE], ("name", "app.brisel.Brisel")),
        ("CopyQ", ["copyq"], ("file", None)),
        ("bare Qt tray", [os.path.join(HELPERS, "baretray")], ("name", "bench.BareTray")),
    ]
    # Another build of Brisel side by side, to compare a change in the same run.
    if OTHER:
        programs.append(("other Brisel build", [OTHER],
                         ("name", "app.brisel.Brisel")))
    ready = {name: [] for name, _, _ in programs}
    mapped = {name: [] for name, _, _ in programs}
    rss = {name: [] for name, _, _ in programs}
    rss_main = {name: [] for name, _, _ in programs}
    private = {name: [] for name, _, _ in programs}
    # One launch of each first, unmeasured, so every program starts from a warm file cache.
    for warm in (True,) + (False,) * PAIRS:
        for name, argv, signal_of_ready in programs:
            for entry in os.listdir(copyq_folder):
                os.unlink(os.path.join(copyq_folder, entry))
            watch.drain()
            start = time.monotonic_ns()
            p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            found = watch.wait(start, [signal_of_ready, ("map", None)])
            if not warm:
                if signal_of_ready in found:
                    ready[name].append(found[signal_of_ready] - start)
                if ("map", None) in found:
                    mapped[name].append(found[("map", None)] - start)
                if IDLE > 0:
                    time.sleep(max(0.0, start / 1e9 + IDLE - time.monotonic()))
                    rss[name].append(tree_rss_kb(p.pid))
                    rss_main[name].append(rss_kb(p.pid))
                    private[name].append(private_kb(p.pid))
            stop(p)
            # A program that starts a helper process of its own (CopyQ) leaves it to end too.
            time.sleep(0.3)
        if not warm:
            print(f"tray pair {len(ready['Brisel'])}/{PAIRS}", file=sys.stderr)
    watch.p.stdin.close()
    stop(host)
    refs = [n for n, _, _ in programs if n != "Brisel"]
    row("tray: launch to ready (bus name / CopyQ's socket)", ready["Brisel"],
        [(n, ready[n]) for n in refs], "ms", 1e-6)
    row("tray: launch to icon mapped in trayer", mapped["Brisel"], [(n, mapped[n]) for n in refs], "ms", 1e-6)
    if IDLE > 0:
        row(f"tray: resident memory at {IDLE:g} s, the process", rss_main["Brisel"],
            [(n, rss_main[n]) for n in refs], "MB", 1 / 1024)
        row(f"tray: resident memory at {IDLE:g} s, with its child processes", rss["Brisel"],
            [(n, rss[n]) for n in refs], "MB", 1 / 1024)
        row(f"tray: private memory at {IDLE:g} s, the process", private["Brisel"],
            [(n, private[n]) for n in refs], "MB", 1 / 1024)


# --- --ask -----------------------------------------------------------------------------

def event(data):
    return b"event: " + data["type"].encode() + b"\ndata: " + json.dumps(data).encode() + b"\n\n"


def answer_stream():
    out = [event({"type": "message_start", "message": {"id": "msg_1", "role": "assistant"}}),
           event({"type": "content_block_start", "index": 0, "content_block": {"type": "text", "text": ""}})]
    for i in range(TOKENS):
        out.append(event({"type": "content_block_delta", "index": 0,
                          "delta": {"type": "text_delta", "text": "There" if i == 0 else " are"}}))
    out.append(event({"type": "content_block_stop", "index": 0}))
    out.append(event({"type": "message_delta", "delta": {"stop_reason": "end_turn"},
                      "usage": {"output_tokens": TOKENS}}))
    out.append(event({"type": "message_stop"}))
    return out


class Messages(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    first = None
    stream = answer_stream()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("content-length", "0")))
        if Messages.first is None:
            Messages.first = (dict(self.headers.items()), body)
        self.send_response(200)
        self.send_header("content-type", "text/event-stream")
        self.send_header("connection", "close")
        self.end_headers()
        # Streamed in pieces of 25 tokens, as a server sends what the model has written.
        for i in range(0, len(Messages.stream), 25):
            self.wfile.write(b"".join(Messages.stream[i:i + 25]))
            self.wfile.flush()
        self.close_connection = True

    def log_message(self, *args):
        pass


def ask():
    server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Messages)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}"
    home = os.path.join(tmp, "ask-home")
    config = os.path.join(tmp, "ask-config")
    os.makedirs(os.path.join(home, ".local", "bin"), exist_ok=True)
    os.makedirs(config, exist_ok=True)
    shutil.copy(os.path.join(os.path.dirname(__file__), "..", "tests", "app", "tools", "ant"),
                os.path.join(home, ".local", "bin", "ant"))
    with open(os.path.join(config, "settings.json"), "w") as f:
        json.dump({"messagesHost": url, "aiProvider": "apiKey"}, f)
    text = os.path.join(tmp, "ask-input")
    with open(text, "w") as f:
        f.write("Their is two new mockup for you to reviews.")
    env = {k: v for k, v in os.environ.items() if k not in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY")}
    env.update(HOME=home, BRISEL_CONFIG_DIR=config, PATH="/usr/bin:/bin")
    brisel = [EXE, "--ask", "aiFix"]
    out = subprocess.run(brisel, stdin=open(text, "rb"), env=env, capture_output=True, text=True).stdout
    if not out.startswith("There are are"):
        sys.exit(f"brisel --ask did not answer: {out[:200]!r}")
    headers, body = Messages.first
    with open(os.path.join(tmp, "ask-body"), "wb") as f:
        f.write(body)

    def curl_of(headers, body_file):
        argv = ["curl", "-sS", "-N", "-o", "/dev/null", "-X", "POST", url + "/v1/messages"]
        for key in ("content-type", "anthropic-version", "anthropic-beta", "authorization", "x-api-key"):
            for k, v in headers.items():
                if k.lower() == key:
                    argv += ["-H", f"{key}: {v}"]
        return argv + ["--data-binary", "@" + body_file]

    curl = curl_of(headers, os.path.join(tmp, "ask-body"))
    # The other road to a credential: the API key in the desktop's keyring (the test desktop's
    # unlocked gnome-keyring), read over the session bus; no sign-in tool in that home.
    keyring_home = os.path.join(tmp, "ask-keyring-home")
    os.makedirs(keyring_home, exist_ok=True)
    subprocess.run(["secret-tool", "store", "--label=Brisel", "user", "anthropic-api-key", "server", "Brisel",
                    "type", "plaintext"], input="sk-ant-api03-footprint-bench-0000000000000000", text=True,
                   check=True)
    keyring_env = dict(env, HOME=keyring_home, DBUS_SESSION_BUS_ADDRESS=os.environ["DBUS_SESSION_BUS_ADDRESS"])
    Messages.first = None
    out = subprocess.run(brisel, stdin=open(text, "rb"), env=keyring_env, capture_output=True, text=True).stdout
    if not out.startswith("There are are"):
        sys.exit(f"brisel --ask with the key in the keyring did not answer: {out[:200]!r}")
    keyring_headers, keyring_body = Messages.first
    if "x-api-key" not in {k.lower() for k in keyring_headers}:
        sys.exit("brisel --ask did not send the keyring's key")
    with open(os.path.join(tmp, "ask-keyring-body"), "wb") as f:
        f.write(keyring_body)
    curl_key = curl_of(keyring_headers, os.path.join(tmp, "ask-keyring-body"))
    # The keyring's own floor: libsecret's command-line lookup of the same item.
    lookup = ["secret-tool", "lookup", "user", "anthropic-api-key", "server", "Brisel"]
    # Brisel runs the sign-in tool for its credential; curl is handed the token.
    ant = [os.path.join(home, ".local", "bin", "ant"), "auth", "print-credentials", "--access-token"]
    runs = (("Brisel", brisel, text, env), ("curl", curl, None, env), ("ant", ant, None, env),
            ("Brisel, keyring", brisel, text, keyring_env), ("curl, key", curl_key, None, env),
            ("lookup", lookup, None, keyring_env))
    if OTHER:
        runs += (("other", [OTHER, "--ask", "aiFix"], text, env), ("other, keyring", [OTHER, "--ask", "aiFix"], text,
                                                                  keyring_env))
    times = {name: [] for name, _, _, _ in runs}
    peaks = {name: [] for name, _, _, _ in runs}
    for warm in (True,) + (False,) * PAIRS:
        for name, argv, stdin, run_env in runs:
            elapsed, peak = run_measured(argv, stdin, run_env)
            if not warm:
                times[name].append(elapsed)
                peaks[name].append(peak)
    server.shutdown()
    both = [c + a for c, a in zip(times["curl"], times["ant"])]
    other = lambda name, values: [("other Brisel build", values[name])] if OTHER else []
    row("--ask aiFix, 300-token stream: wall time", times["Brisel"],
        [("curl -N", times["curl"]), ("curl -N + one run of the sign-in tool", both)] + other("other", times),
        "ms", 1e-6)
    row("--ask aiFix: peak memory", peaks["Brisel"], [("curl -N", peaks["curl"])] + other("other", peaks), "MB",
        1 / 1024)
    with_lookup = [c + k for c, k in zip(times["curl, key"], times["lookup"])]
    row("--ask aiFix, the key in the keyring: wall time", times["Brisel, keyring"],
        [("curl -N with the key", times["curl, key"]), ("curl -N + one secret-tool lookup", with_lookup)]
        + other("other, keyring", times), "ms", 1e-6)
    row("--ask aiFix, the key in the keyring: peak memory", peaks["Brisel, keyring"],
        [("curl -N with the key", peaks["curl, key"])] + other("other, keyring", peaks), "MB", 1 / 1024)


# --- --hook ----------------------------------------------------------------------------

def hook():
    # The hook hands its event only to a server of the socket that runs its own program: the
    # stand-in and the hook name the same AppImage, as two runs of one image do. Both live in
    # a runtime folder of their own.
    runtime = os.path.join(tmp, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    image = dict(os.environ, APPIMAGE=os.path.join(tmp, "Brisel.AppImage"), XDG_RUNTIME_DIR=runtime)
    standin = subprocess.Popen([os.path.join(HELPERS, "standin")], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               text=True, env=image)
    assert standin.stdout.readline().strip() == "ready"
    notification = os.path.join(tmp, "hook-event")
    with open(notification, "w") as f:
        json.dump({"hook_event_name": "Notification", "session_id": "5e2c1a9b-bench", "cwd": tmp,
                   "message": "Claude needs your permission to use Bash"}, f)
    config = os.path.join(tmp, "hook-config")
    os.makedirs(config, exist_ok=True)
    env = dict(image, BRISEL_CONFIG_DIR=config)
    runs = [("Brisel", [EXE, "--hook"]), ("C", [os.path.join(HELPERS, "hook")])]
    if OTHER:
        runs.append(("other Brisel build", [OTHER, "--hook"]))
    times = {name: [] for name, _ in runs}
    peaks = {name: [] for name, _ in runs}
    rounds = (True,) + (False,) * PAIRS
    for warm in rounds:
        for name, argv in runs:
            elapsed, peak = run_measured(argv, notification, env)
            if not warm:
                times[name].append(elapsed)
                peaks[name].append(peak)
    standin.stdin.close()
    taken = int(standin.stdout.readline())
    standin.wait()
    # A hook that found no application would be timed too, and would be faster: no figure then.
    expected = len(rounds) * len(runs)
    if taken != expected:
        sys.exit(f"--hook: the stand-in took {taken} of {expected} events; the figures would time no delivery")
    refs = [("minimal C hook", "C")] + ([("other Brisel build", "other Brisel build")] if OTHER else [])
    row("--hook, one Notification: wall time", times["Brisel"], [(n, times[k]) for n, k in refs], "ms", 1e-6)
    row("--hook: peak memory", peaks["Brisel"], [(n, peaks[k]) for n, k in refs], "MB", 1 / 1024)


try:
    for part in ONLY:
        {"tray": tray, "ask": ask, "hook": hook}[part]()
    report()
finally:
    shutil.rmtree(tmp, ignore_errors=True)
