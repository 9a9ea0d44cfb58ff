#!/usr/bin/env bash
# Starts a desktop test on the desktop ctest gave it. scripts/test.sh runs the desktop tests
# on several private desktops side by side: BRISEL_DESKTOP_ENVS names the folder holding each
# desktop's environment (<id>.env), and ctest names the one this test holds in
# CTEST_RESOURCE_GROUP_0_DESKTOPS ("id:1,slots:1"). Otherwise the test runs where it is.
set -euo pipefail
if [ -n "${BRISEL_DESKTOP_ENVS:-}" ] && [ -n "${CTEST_RESOURCE_GROUP_0_DESKTOPS:-}" ]; then
  id=${CTEST_RESOURCE_GROUP_0_DESKTOPS#id:}
  id=${id%%,*}
  # shellcheck source=/dev/null
  . "$BRISEL_DESKTOP_ENVS/$id.env"
fi
exec "$@"
