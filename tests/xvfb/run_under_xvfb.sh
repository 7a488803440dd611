#!/bin/sh
# Runs a test program on a virtual X server with a screen larger than the
# window. Where no virtual X server is installed the test is skipped (77),
# not failed: the offscreen widget tests still cover the screens there.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "SKIPPED: xvfb-run is not installed (package xvfb; scripts/setup installs it)"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24" "$@"
