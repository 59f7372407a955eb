#!/usr/bin/env bash
# The page's end-to-end run in the real agent: WebKitWebDriver on a virtual
# display, no session bus, and the test portal on the fixed port that the test
# build's page enrols against. It runs in a network namespace of its own (a
# private loopback), so that port meets no other program on the machine.
# usage: run-agent-e2e.sh <orvexia-agent> <artifact folder> <portal port> <enrol URL>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export ORVEXIA_AGENT=$1
export ORVEXIA_TEST_ARTIFACTS=$2
export ORVEXIA_E2E_PORTAL_PORT=$3
export ORVEXIA_PAGE_ENROLL_URL=$4
for tool in node WebKitWebDriver xvfb-run xauth openssl; do
  if ! command -v "$tool" >/dev/null; then
    echo "[e2e] $tool is missing: run ./scripts/setup" >&2
    exit 1
  fi
done
unset DBUS_SESSION_BUS_ADDRESS

if [[ ${ORVEXIA_E2E_IN_NAMESPACE:-} != 1 ]]; then
  export ORVEXIA_E2E_IN_NAMESPACE=1
  # As root a plain network namespace; otherwise one inside a user namespace.
  for unshare_args in "--net" "--net --map-root-user"; do
    # shellcheck disable=SC2086
    if unshare $unshare_args true 2>/dev/null; then
      # shellcheck disable=SC2086
      exec unshare $unshare_args -- bash -c 'ip link set lo up && exec "$0" "$@"' "$0" "$@"
    fi
  done
  echo "[e2e] no network namespace available: the test portal takes port $3 on the shared loopback" >&2
fi

echo "[e2e] screenshots: $ORVEXIA_TEST_ARTIFACTS/page-agent-*.png"
# Always a display of its own, so a developer's desktop is left alone.
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
  node --test --test-concurrency=1 "$here"/agent/*.e2e.mjs
