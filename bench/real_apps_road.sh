#!/bin/sh
# The selection roads' figures in Debian's own programs on a private test desktop: from a
# gesture's last input event (button release, or the hot key) to the bar mapped, p50 and
# p95 per program and gesture over the runs of the desktop table test.
# Usage: bench/real_apps_road.sh [runs]   (after building brisel and brisel_desktop_tests)
# BRISEL_ROAD_TEST names another test that records such times, e.g. xterm's gestures with an
# editor behind it running, then stopped (BRISEL_ROAD_ROUNDS rounds each in one run):
#   BRISEL_ROAD_TEST=RealAppsRoad.AnEditorStoppedBehindXtermLeavesEveryRoadInXtermOpen \
#   BRISEL_ROAD_ROUNDS=8 bench/real_apps_road.sh 3
set -eu
cd "$(dirname "$0")/.."
runs="${1:-5}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for i in $(seq 1 "$runs"); do
  bash scripts/with-desktop.sh build/tests/desktop/brisel_desktop_tests \
      --gtest_filter="${BRISEL_ROAD_TEST:-RealAppsRoad.EachProgramAndGestureOpensTheFittingBarAndLeavesClipboardAndProgramAlone}" \
      --gtest_output="json:$out/run$i.json" >/dev/null 2>&1 || true
done
python3 - "$out"/run*.json <<'PY'
import json, sys
gestures = ["double click", "drag address", "triple click", "Shift+arrows", "hot key", "hot key, nothing"]
times = {}
for path in sys.argv[1:]:
  for suite in json.load(open(path)).get("testsuites", []):
    for test in suite.get("testsuite", []):
        for key, value in test.items():
            if key.startswith("ms."):
                # ms.<program>.<gesture>[.<round>]
                times.setdefault(".".join(key.split(".")[:3]), []).append(int(value))
def rank(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))]
print(f"{'program':28} {'gesture':14} {'runs':>4} {'p50 ms':>7} {'p95 ms':>7}")
for key in sorted(times):
    _, program, gesture = key.split(".")
    v = times[key]
    print(f"{program.replace('_', ' '):28} {gestures[int(gesture)]:14} {len(v):4} {rank(v, .5):7} {rank(v, .95):7}")
PY
