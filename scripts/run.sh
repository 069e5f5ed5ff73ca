#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated driver on its own virtual serial
# port (COM1 in a port folder of the build) and starts TVK-Program-Modbus, which lists it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
BUILD=${BUILD:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C "$BUILD" TVK-Program-Modbus $( [ -f tests/sim/tvk-sim.cpp ] && echo tvk-sim )

export TVK_PORTS_DIR="$PWD/$BUILD/ports"
mkdir -p "$TVK_PORTS_DIR"
SIM_PID=""
if [ -x "$BUILD/tests/sim/tvk-sim" ]; then
  # shellcheck disable=SC2086 # TVK_SIM_ARGS holds several options
  "$BUILD/tests/sim/tvk-sim" --port 1 --model "${TVK_SIM_MODEL:-KOVA-Tovi ver.3}" ${TVK_SIM_ARGS:---motion 1} &
  SIM_PID=$!
  trap '[ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true' EXIT
  trap 'exit 130' INT TERM
  sleep 0.5
fi

APP="$BUILD/app/ui/TVK-Program-Modbus"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting the application under a virtual X server (xvfb-run)."
  xvfb-run -a "$APP"
else
  "$APP"
fi
