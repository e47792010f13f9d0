#!/bin/bash
# A picture series rendered as a Slurm job array: every task renders its own
# part of the series into the same folder, and together the tasks leave
# exactly the pictures one `torvisk series` would. Submit with
#
#   sbatch --array=0-15 examples/series.sbatch
#
# (any number of tasks; the ids must run without gaps from 0 or from 1).
#SBATCH --job-name=torvisk-series
#SBATCH --cpus-per-task=4
#SBATCH --output=torvisk-series-%A_%a.log
set -euo pipefail

# What to render; set these in the environment or edit them here.
TORVISK="${TORVISK:-torvisk}"
SERIES_DIR="${SERIES_DIR:-series}"      # on a file system all nodes share
SERIES_ARGS="${SERIES_ARGS:---from 0.05 --to 0.95 --count 200 --size 800x800 --format png}"

# No display on a compute node: render offscreen.
export EGL_PLATFORM="${EGL_PLATFORM:-surfaceless}"
mkdir -p "$SERIES_DIR"

# This task's part K/M comes from SLURM_ARRAY_TASK_ID and the array's bounds.
slice=auto
# shellcheck disable=SC2086  # SERIES_ARGS is a list of options
exec "$TORVISK" series $SERIES_ARGS --dir "$SERIES_DIR" --jobs "${SLURM_CPUS_PER_TASK:-1}" --slice "$slice"
