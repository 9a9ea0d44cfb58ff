#!/usr/bin/env bash
# Runs the fuzz targets one after another: run.sh [seconds per target] [target...]
# (all targets by default). New inputs go to a scratch corpus outside the repository and
# crashes, hangs and leaks to $BRISEL_FUZZ_FINDINGS; the seeds in corpus/ are only read.
# $BRISEL_FUZZ_FLAGS adds libFuzzer flags (say -len_control=0 to try long inputs at once).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${BRISEL_FUZZ_BUILD:-$here/../../build-fuzz}/tests/fuzz
work=${BRISEL_FUZZ_WORK:-${TMPDIR:-/tmp}/brisel-fuzz}
findings=${BRISEL_FUZZ_FINDINGS:-${TMPDIR:-/tmp}/fuzz-findings}
seconds=${1:-180}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=($(cd "$here/corpus" && ls))

# The longest input worth trying per target: selections may be long, lines and stored
# records are shorter.
max_len() {
    case $1 in
    fuzz_classifier) echo 102400 ;;
    fuzz_calc | fuzz_url) echo 1024 ;;
    fuzz_recognisers | fuzz_text) echo 4096 ;;
    *) echo 16384 ;;
    esac
}
# Memory: the classifier and the text helpers are bounded in what they copy (a selection is
# never converted whole), so their limits sit near what a run needs with AddressSanitizer's
# quarantine (about 550 MB), and no single allocation may pass 64 MB; the others keep room.
memory() {
    case $1 in
    fuzz_classifier | fuzz_text) echo "-rss_limit_mb=1024 -malloc_limit_mb=64" ;;
    *) echo "-rss_limit_mb=2048" ;;
    esac
}
dict() {
    case $1 in
    fuzz_stream | fuzz_ai_reply | fuzz_records | fuzz_transcript | fuzz_hook_input | fuzz_settings_file | fuzz_everyday)
        echo "-dict=$here/json.dict" ;;
    esac
}

mkdir -p "$findings"
status=0
for t in "${targets[@]}"; do
    mkdir -p "$work/$t"
    echo "== $t (${seconds}s)"
    "$build/$t" "$work/$t" "$here/corpus/$t" $(dict "$t") -max_len="$(max_len "$t")" \
        -max_total_time="$seconds" -timeout=2 $(memory "$t") -print_final_stats=1 \
        -artifact_prefix="$findings/$t-" ${BRISEL_FUZZ_FLAGS:-} || status=1
done
exit $status
