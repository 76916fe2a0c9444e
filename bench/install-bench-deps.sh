#!/usr/bin/env bash
# Tools the benchmarks need beyond the project's own: the mpv and VLC
# players to compare against (VLC's command-line binary with its base and
# video-output plugins), and GNU time. Not for CI.
set -euo pipefail
exec bash "$(dirname "$0")/../scripts/install-deps.sh" mpv vlc-bin vlc-plugin-base vlc-plugin-video-output time
