#!/usr/bin/env bash
# The tray's end-to-end suite: the real agent on a virtual display of its own,
# first without a notification area, then with an XEmbed tray (trayer) that the
# suite starts, driven with xdotool and seen through WebKitWebDriver.
# usage: run-tray-e2e.sh <orvexia-agent> <artifact folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export ORVEXIA_AGENT=$1
export ORVEXIA_TEST_ARTIFACTS=$2
for tool in node WebKitWebDriver xvfb-run xauth trayer xdotool xwininfo import; do
  if ! command -v "$tool" >/dev/null; then
    echo "[tray-e2e] $tool is missing: run ./scripts/setup" >&2
    exit 1
  fi
done
unset DBUS_SESSION_BUS_ADDRESS
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" node --test "$here/tray.e2e.mjs"
