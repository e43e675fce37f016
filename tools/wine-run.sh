#!/usr/bin/env bash
# Runs one Windows program under wine in a wine prefix made for this run
# alone, so that it neither shares a prefix with another wine program nor
# meets a prefix that is still being set up.
set -euo pipefail
source "$(dirname "$0")/wine-prefix.sh" drav-wine-run
wine "$@" </dev/null
