#!/usr/bin/env bash
# Runs a command on a private virtual display.
set -euo pipefail
# GTK settings stay in memory: the test session has no settings service.
export GSETTINGS_BACKEND=memory
exec xvfb-run --auto-servernum --server-args="-screen 0 1600x1200x24 -nolisten tcp" "$@"
