#!/bin/sh
# The snippet road's figures on a private test desktop: from the last key of a trigger to the
# expanded text in another process's field, and to the user's clipboard given back (p50 and
# p95 over the runs, and how many failed).
# Usage: bench/snippet_road.sh [runs]   (after building brisel and brisel_desktop_tests)
set -eu
cd "$(dirname "$0")/.."
BRISEL_SNIPPET_RUNS="${1:-30}" exec bash scripts/with-desktop.sh \
    build/tests/desktop/brisel_desktop_tests --gtest_filter='SnippetRoad.Figures'
