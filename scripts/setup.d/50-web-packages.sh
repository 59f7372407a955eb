#!/usr/bin/env bash
# The page's npm packages, exactly as package-lock.json names them. Runs npm ci
# only when the installed set is missing or older than the lock file.
set -euo pipefail
cd "$(dirname "$0")/../../web"
marker=node_modules/.package-lock.json
if [[ -f $marker && ! package-lock.json -nt $marker ]]; then
  echo "[setup] web packages present"
  exit 0
fi
echo "[setup] installing web packages (npm ci)"
npm ci --no-audit --no-fund --loglevel=error
