#!/usr/bin/env bash
# The desktop host's end-to-end suite: the real agent on a virtual display,
# driven through WebKitWebDriver, with no session bus at start.
# usage: run-e2e.sh <orvexia-agent> <artifact folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export ORVEXIA_AGENT=$1
export ORVEXIA_TEST_ARTIFACTS=$2
for tool in node WebKitWebDriver xvfb-run xauth; do
  if ! command -v "$tool" >/dev/null; then
    echo "[e2e] $tool is missing: run ./scripts/setup" >&2
    exit 1
  fi
done
unset DBUS_SESSION_BUS_ADDRESS
# Always a display of its own, so a developer's desktop is left alone.
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
  node --test --test-concurrency=1 "$here/desktop_host.e2e.mjs" "$here/teardown.e2e.mjs"
