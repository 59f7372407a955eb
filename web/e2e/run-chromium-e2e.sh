#!/usr/bin/env bash
# The page's end-to-end run in Chromium: the bundle of this build served from its
# asset table, the fake native door, Debian's browser through playwright-core.
# usage: run-chromium-e2e.sh <orvexia-asset-serve> <artifact folder> [<test portal port>]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export ORVEXIA_ASSET_SERVE=$1
export ORVEXIA_TEST_ARTIFACTS=$2
# The port the build's page names the portal at (its links are checked).
export ORVEXIA_E2E_PORTAL_PORT=${3:-29443}
for tool in node /usr/bin/chromium; do
  if ! command -v "$tool" >/dev/null; then
    echo "[e2e] $tool is missing: run ./scripts/setup" >&2
    exit 1
  fi
done
echo "[e2e] screenshots: $ORVEXIA_TEST_ARTIFACTS/page-chromium-*.png"
exec node --test --test-concurrency=1 "$here"/chromium/*.e2e.mjs
