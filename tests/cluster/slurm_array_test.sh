#!/usr/bin/env bash
# Renders a series as a job array on a real, single-node Slurm started here
# (munged, slurmctld and slurmd as children in the foreground, configuration
# in a temporary folder, no systemd) and checks that the array's pictures
# together are byte for byte those of one local `torvisk series`. Every
# daemon started here is stopped on the way out, also on failure.
#
# Usage: slurm_array_test.sh TORVISK JOB_SCRIPT
# Exit 77 (skipped) when not root, the Slurm programs are missing, or no
# cgroup file system is mounted (this Slurm's slurmd will not start without one).
set -euo pipefail
torvisk="$(realpath "$1")"
job_script="$(realpath "$2")"
timeout_s="${TORVISK_CLUSTER_TIMEOUT:-180}"
tasks=4
series_args="--from 0.2 --to 0.8 --count 13 --size 48x40 --format png"

for p in munged slurmctld slurmd sbatch squeue scontrol sinfo scancel; do
  command -v "$p" >/dev/null || { echo "skipped: $p is not installed"; exit 77; }
done
[[ $(id -u) -eq 0 ]] || { echo "skipped: the daemons run as root here"; exit 77; }
# slurmd loads its cgroup plugin whatever the configuration asks for, and
# refuses to start where nothing is mounted on /sys/fs/cgroup (as in a bare
# chroot): that is the scheduler's limit, not ours.
case "$(stat -f -c %T /sys/fs/cgroup 2>/dev/null || echo none)" in
  cgroup2fs|tmpfs|cgroupfs) ;;
  *) echo "skipped: no cgroup file system on /sys/fs/cgroup, which slurmd needs"; exit 77 ;;
esac

tmp="$(mktemp -d /tmp/torvisk-cluster-XXXXXX)"
chmod 755 "$tmp"
pids=()
job=""
cleanup() {
  local rc=$?
  set +e
  if [[ -n "$job" ]]; then scancel "$job" 2>/dev/null; fi
  # Last started, first stopped; a daemon that ignores TERM gets KILL.
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if ((rc != 0)); then
    for f in "$tmp"/*.log "$tmp"/logs/*; do
      [[ -f "$f" ]] && { echo "== $f"; tail -n 20 "$f"; }
    done
  fi
  rm -rf "$tmp"
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() { echo "FAIL: $*" >&2; exit 1; }

# Should this script be killed outright (a harness's timeout), the daemons
# get TERM from the kernel instead of living on.
guard=()
if setpriv --pdeathsig TERM true 2>/dev/null; then guard=(setpriv --pdeathsig TERM); fi

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# munge: its socket's folder must be 755 and the key 0600.
mkdir -m 755 "$tmp/munge"
head -c 1024 /dev/urandom >"$tmp/munge.key"
chmod 600 "$tmp/munge.key"
socket="$tmp/munge/munge.socket.2"
"${guard[@]}" munged -F --force --socket="$socket" --key-file="$tmp/munge.key" --pid-file="$tmp/munged.pid" \
  --log-file="$tmp/munged.log" --seed-file="$tmp/munged.seed" &
pids+=($!)
for _ in $(seq 100); do [[ -S "$socket" ]] && break; sleep 0.05; done
[[ -S "$socket" ]] || fail "munged did not start"

host="$(hostname -s)"
ctl_port="$(free_port)"
node_port="$(free_port)"
mkdir -p "$tmp/state" "$tmp/spool" "$tmp/logs" "$tmp/array" "$tmp/local"
cat >"$tmp/slurm.conf" <<CONF
ClusterName=torvisk
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctl_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
# No cgroups: processes are tracked by their parents, tasks not confined.
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SwitchType=switch/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
SlurmdTimeout=60
MinJobAge=600
NodeName=tvnode NodeHostname=$host NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=tv Nodes=tvnode Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$tmp/slurm.conf"

"${guard[@]}" slurmctld -D -f "$SLURM_CONF" >"$tmp/slurmctld.out" 2>&1 &
pids+=($!)
"${guard[@]}" slurmd -D -f "$SLURM_CONF" -N tvnode >"$tmp/slurmd.out" 2>&1 &
pids+=($!)

deadline=$((SECONDS + timeout_s))
until [[ "$(sinfo -h -n tvnode -o %T 2>/dev/null)" == idle* ]]; do
  ((SECONDS < deadline)) || fail "the node did not come up within ${timeout_s}s"
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || fail "a daemon ended early (pid $pid)"; done
  sleep 0.2
done

# The example job script exactly as it ships: every task takes its part
# from the array with --slice auto.
script="$job_script"

export TORVISK="$torvisk" SERIES_DIR="$tmp/array" SERIES_ARGS="$series_args"
job="$(sbatch --parsable --array=0-$((tasks - 1)) --cpus-per-task=1 --chdir="$tmp" \
  --output="$tmp/logs/%A_%a.log" "$script")"
job="${job%%;*}"
[[ "$job" =~ ^[0-9]+$ ]] || fail "sbatch said '$job'"

# Polling the queue is quicker than sbatch --wait.
while [[ -n "$(squeue -h -j "$job" -o %i 2>/dev/null)" ]]; do
  ((SECONDS < deadline)) || fail "the array did not finish within ${timeout_s}s"
  sleep 0.2
done
states="$(scontrol -o show job "$job" | grep -o 'JobState=[A-Z_]*' | sort | uniq -c)"
echo "array tasks: $states"
[[ "$(scontrol -o show job "$job" | grep -c 'JobState=COMPLETED')" -eq $tasks ]] || fail "not every task completed"
for log in "$tmp"/logs/*.log; do
  grep -q -- "--slice auto: part [0-9]*/$tasks (Slurm array task" "$log" || fail "no --slice auto line in $log"
done

# shellcheck disable=SC2086
EGL_PLATFORM=surfaceless "$torvisk" series $series_args --dir "$tmp/local" --jobs 2 >/dev/null 2>&1 ||
  fail "the local series failed"
local_files="$(cd "$tmp/local" && ls)"
array_files="$(cd "$tmp/array" && ls)"
[[ -n "$local_files" ]] || fail "the local series made no pictures"
[[ "$local_files" == "$array_files" ]] || fail "different pictures: local [$local_files] array [$array_files]"
for f in $local_files; do
  cmp -s "$tmp/local/$f" "$tmp/array/$f" || fail "$f differs"
done
echo "ok: $(echo "$local_files" | wc -l) pictures from $tasks array tasks match the local series byte for byte"
