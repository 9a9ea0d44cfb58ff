#!/bin/sh
# The alert road's figures on a private test desktop: hook start to card mapped, and a real
# click on Allow to the hook's printed decision (p50 and p95 over the runs).
# Usage: bench/alert_road.sh [runs]   (after building brisel and brisel_desktop_tests)
set -eu
cd "$(dirname "$0")/.."
BRISEL_ALERT_RUNS="${1:-40}" exec bash scripts/with-desktop.sh \
    build/tests/desktop/brisel_desktop_tests --gtest_filter='AlertRoad.Figures'
