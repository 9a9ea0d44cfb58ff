#!/usr/bin/env bash
# The package check leaves a user's own brisel alone: an installed package (in any state
# dpkg keeps) or a running /usr/bin/brisel stops it, CI lets it run. dpkg-query is a fake
# on PATH; the running program is a process of this test's own named /usr/bin/brisel.
set -uo pipefail
guard=$1
fakes=$(mktemp -d)
sleeper=""
trap '[ -n "$sleeper" ] && kill "$sleeper" 2>/dev/null; rm -rf "$fakes"' EXIT
failed=0
# expect NAME WANT(0 may, 1 may not) DPKG-STATUS [CI]
expect() {
  local name=$1 want=$2 status=$3 ci=${4:-}
  printf '#!/bin/sh\nprintf "%%s" "%s"\n[ -n "%s" ]\n' "$status" "$status" >"$fakes/dpkg-query"
  chmod +x "$fakes/dpkg-query"
  local said got
  said=$(PATH="$fakes:$PATH" CI="$ci" bash "$guard")
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAILED: $name: exit $got, wanted $want ($said)"
    failed=1
  fi
}
expect "nothing installed" 0 ""
expect "removed and purged" 0 "un "
expect "installed" 1 "ii "
expect "removed, its configuration kept" 1 "rc "
expect "half installed" 1 "iH "
expect "installed, in CI" 0 "ii " true

# A running /usr/bin/brisel, as its command line shows it.
bash -c 'exec -a /usr/bin/brisel sleep 30' &
sleeper=$!
for _ in $(seq 1 50); do
  tr '\0' ' ' <"/proc/$sleeper/cmdline" 2>/dev/null | grep -q '^/usr/bin/brisel ' && break
  sleep 0.1
done
expect "running" 1 ""
expect "running, in CI" 0 "" true
said=$(PATH="$fakes:$PATH" CI= bash "$guard")
case "$said" in
  *"process $sleeper"*) ;;
  *) echo "FAILED: the reason names another process: $said"; failed=1 ;;
esac
exit "$failed"
