#!/usr/bin/env bash
# Whether the package check may install and remove the system-wide brisel package here:
# in CI (CI=true) always; elsewhere only when no brisel package is on this computer (in any
# state dpkg keeps) and no /usr/bin/brisel runs, so that a user's own copy and their running
# Brisel are left alone. Exits 0 when it may; otherwise prints why not and exits 1.
set -euo pipefail
[ "${CI:-}" = true ] && exit 0
status=$(dpkg-query -W -f='${db:Status-Abbrev}' brisel 2>/dev/null || true)
if [ -n "${status// /}" ] && [ "${status:0:2}" != "un" ]; then
  echo "a brisel package is on this computer (dpkg: ${status% }); it would be replaced and removed"
  exit 1
fi
for p in /proc/[0-9]*; do
  exe=$(readlink "$p/exe" 2>/dev/null) || exe=""
  line=$({ tr '\0' ' ' <"$p/cmdline"; } 2>/dev/null) || line=""
  case "$exe|$line" in
    /usr/bin/brisel\|* | *\|/usr/bin/brisel | *\|"/usr/bin/brisel "*)
      echo "/usr/bin/brisel runs (process ${p#/proc/})"
      exit 1
      ;;
  esac
done
exit 0
