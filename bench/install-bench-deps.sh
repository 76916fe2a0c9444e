#!/usr/bin/env bash
# Tools the benchmarks need beyond the project's own: the mpv player to
# compare against, and GNU time for CPU and peak memory. Not for CI.
set -euo pipefail
exec bash "$(dirname "$0")/../scripts/install-deps.sh" mpv time
