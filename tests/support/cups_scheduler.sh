#!/usr/bin/env bash
# A private CUPS scheduler on a free loopback port, for the end-to-end tests, the demo of ./run.sh and
# the benchmarks. It never touches the host's own scheduler, its queues or its settings: everything it
# writes lives in the state folder it is given.
#
#   cups_scheduler.sh start DIR [--demo] [--owner PID] [--local-socket]
#       Writes cupsd.conf and cups-files.conf under DIR (emptied first), starts cupsd, waits until it
#       answers and creates the queues:
#         ready    idle and accepting, device file:///dev/null, comment "The ready queue", location
#                  "Room 1"
#         paused   disabled with cupsdisable (printer-state stopped, reason paused)
#         jobs     idle, holding three queued jobs (held, so they never print); its device URI carries a
#                  user name and a password, which a description must never show
#         locked   under the policy "refuse": Pause-Printer, Resume-Printer, Purge-Jobs, Cancel-Jobs and
#                  the other administrative operations need user "spoolpeek-nobody", who does not exist
#         private  under the policy "private": even reading the queue's attributes needs that user
#       With --demo only ready and paused are made. With --local-socket the scheduler also listens on
#       the local domain socket DIR/socket, where it knows each client's user from the socket itself,
#       and one more queue is made:
#         system   under the policy "system": the administrative operations need a member of the
#                  system group (root when run as root, else the caller's own group) On success DIR/env holds the line
#       CUPS_SERVER=127.0.0.1:PORT and DIR/port the port. The scheduler stops on its own once the owner
#       process (default: the caller of this script, e.g. ctest) is gone, so it never outlives an
#       interrupted run.
#   cups_scheduler.sh stop DIR
#       Stops the scheduler of DIR (if one runs) and removes DIR.
#
# Use from an end-to-end suite: register its tests with FIXTURES_REQUIRED cups_scheduler (see
# tests/e2e/CMakeLists.txt) and attach with tavtest::CupsScheduler (tests/support/cups_scheduler.h),
# which reads DIR/port. A test that changes a queue's state makes a queue of its own for that with
# CupsScheduler::AddQueue, so tests that run at the same time never see each other's changes.
#
# Runs as root (the scheduler then drops to user lp, as it requires) and as a normal user (it then runs
# as that user). Fails, naming the Debian package, when cupsd or the client programs are missing.
set -euo pipefail

die() {
  echo "cups_scheduler: $*" >&2
  exit 1
}

# The path of program $1, which Debian package $2 provides; /usr/sbin may be missing from PATH.
find_program() {
  local name=$1 package=$2 dir
  for dir in ${PATH//:/ } /usr/sbin /usr/bin /sbin; do
    if [ -x "$dir/$name" ]; then
      echo "$dir/$name"
      return 0
    fi
  done
  die "$name is missing: install the Debian package $package (apt-get install $package)"
}

# True when some socket on this host listens on TCP port $1 (any address).
port_in_use() {
  local hex
  hex=$(printf '%04X' "$1")
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null |
    awk -v p=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { found = 1 } END { exit !found }'
}

# True when process $1 itself holds the socket listening on 127.0.0.1:$2, so that the scheduler that
# answers there is ours and not another run's that happened to pick the same port.
owns_port() {
  local pid=$1 port=$2 inode
  inode=$(awk -v p="0100007F:$(printf '%04X' "$port")" '$4 == "0A" && $2 == p { print $10 }' /proc/net/tcp)
  [ -n "$inode" ] || return 1
  ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF "socket:[$inode]"
}

# Policy $1: the operations $4... need authentication of type $2 as user $3 (or as a member of group
# @NAME); every other operation is open to all.
policy() {
  local name=$1 auth=$2 who=$3
  shift 3
  cat <<EOF
<Policy $name>
  <Limit $*>
    AuthType $auth
    Require user $who
    Order deny,allow
  </Limit>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
}

# The administrative operations on a queue.
admin_operations="Pause-Printer Resume-Printer Purge-Jobs Cancel-Jobs Enable-Printer Disable-Printer Hold-New-Jobs
  Release-Held-New-Jobs CUPS-Accept-Jobs CUPS-Reject-Jobs Set-Printer-Attributes"

write_config() {
  local dir=$1 port=$2 local_socket=$3 user group system_group
  if [ "$(id -u)" -eq 0 ]; then
    # The scheduler refuses to run its helpers as root.
    user=lp
    group=lp
    system_group=root
  else
    user=$(id -un)
    group=$(id -gn)
    system_group=$(id -gn)
  fi
  cat >"$dir/cups-files.conf" <<EOF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
User $user
Group $group
SystemGroup $system_group
FileDevice Yes
Sandboxing Relaxed
EOF
  if [ -n "$local_socket" ]; then
    echo "Listen $dir/socket" >"$dir/cupsd.conf"
  else
    : >"$dir/cupsd.conf"
  fi
  cat >>"$dir/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
LogLevel warn
Browsing No
BrowseLocalProtocols none
WebInterface No
DefaultEncryption Never
DefaultAuthType Basic
DefaultPolicy default
MaxLogSize 0
<Location />
  Order deny,allow
  Deny from all
  Allow from 127.0.0.1
</Location>
<Location /admin>
  Order deny,allow
  Deny from all
  Allow from 127.0.0.1
</Location>
# Everything is allowed to a loopback client, without credentials: the tests administer queues.
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
# Anyone may read the queue and submit jobs, but the administrative operations need a user who does
# not exist. (Host rules alone would not refuse a local root client.)
$(policy refuse Basic spoolpeek-nobody $admin_operations)
# The administrative operations need a member of the system group; over the local socket the scheduler
# knows each client's user from the socket itself.
$(policy system Default @SYSTEM $admin_operations)
# Reading the queue needs credentials already, which nobody can give.
$(policy private Basic spoolpeek-nobody Get-Printer-Attributes)
EOF
}

start() {
  local dir=$1 demo=$2 owner=$3 local_socket=$4
  local cupsd lpadmin cupsdisable lp
  cupsd=$(find_program cupsd cups-daemon)
  lpadmin=$(find_program lpadmin cups-client)
  cupsdisable=$(find_program cupsdisable cups-client)
  lp=$(find_program lp cups-client)

  stop "$dir"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  # A local domain socket's path, with its NUL, fits in 108 bytes.
  [ -z "$local_socket" ] || [ ${#dir} -le 100 ] || die "$dir is too long a path for a local socket"
  mkdir -p "$dir"/{etc,spool/tmp,cache,state,log}
  # The scheduler's own user (lp, as root) must reach its folders.
  chmod 755 "$dir" "$dir"/{etc,spool,cache,state,log}
  chmod 1777 "$dir/spool/tmp"
  printf 'SpoolPeek test page\n' >"$dir/page.txt"
  chmod 644 "$dir/page.txt"

  local attempt port pid="" i
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
    port_in_use "$port" && continue
    write_config "$dir" "$port" "$local_socket"
    # In a session of its own and with no link to the caller's output, so a caller that waits for
    # its output to close (ctest) is not held up by the scheduler.
    setsid "$cupsd" -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >>"$dir/log/cupsd.out" 2>&1 &
    pid=$!
    echo "$pid" >"$dir/pid"
    for i in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      owns_port "$pid" "$port" && break
      sleep 0.05
    done
    if kill -0 "$pid" 2>/dev/null && owns_port "$pid" "$port"; then
      break
    fi
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  done
  [ -n "$pid" ] || die "cupsd did not start; see $dir/log/error_log"
  # A step that fails from here on stops the scheduler before the script ends.
  trap 'stop_scheduler "$dir"; echo "cups_scheduler: setting up the queues failed; see $dir/log" >&2' ERR

  # Stops the scheduler once its owner is gone, however the owner ended.
  # (The owner is looked for in /proc: kill -0 cannot probe another user's process.)
  setsid bash -c 'while [ -e "/proc/$1" ] && kill -0 "$2" 2>/dev/null; do sleep 1; done
                  kill -TERM "$2" 2>/dev/null' watcher "$owner" "$pid" </dev/null >/dev/null 2>&1 &
  echo $! >"$dir/watcher"

  export CUPS_SERVER=127.0.0.1:$port
  # The scheduler listens before it serves IPP; the first queue also proves that it answers.
  local ok=""
  for i in $(seq 1 100); do
    if "$lpadmin" -p ready -E -v file:///dev/null -D "The ready queue" -L "Room 1" 2>>"$dir/log/client.err"; then
      ok=1
      break
    fi
    sleep 0.05
  done
  if [ -z "$ok" ]; then
    stop_scheduler "$dir"
    die "cupsd does not answer on 127.0.0.1:$port; see $dir/log/error_log"
  fi
  "$lpadmin" -p paused -E -v file:///dev/null -D "The paused queue" 2>>"$dir/log/client.err"
  "$cupsdisable" paused
  if [ -z "$demo" ]; then
    "$lpadmin" -p jobs -E -v "ipp://alice:secret@127.0.0.1:9/printers/remote" -D "Three held jobs" \
      2>>"$dir/log/client.err"
    for i in 1 2 3; do
      "$lp" -d jobs -H hold -t "held $i" "$dir/page.txt" >/dev/null
    done
    "$lpadmin" -p locked -E -v file:///dev/null -D "Administration refused" -o printer-op-policy=refuse \
      2>>"$dir/log/client.err"
    "$lpadmin" -p private -E -v file:///dev/null -D "Reading refused" -o printer-op-policy=private \
      2>>"$dir/log/client.err"
  fi
  if [ -n "$local_socket" ]; then
    "$lpadmin" -p system -E -v file:///dev/null -D "Administration for the system group" \
      -o printer-op-policy=system 2>>"$dir/log/client.err"
  fi
  # Written last: a reader that finds the port finds every queue made.
  echo "CUPS_SERVER=127.0.0.1:$port" >"$dir/env"
  echo "$port" >"$dir/port"
}

# Stops the scheduler of folder $1 (absolute) and its watcher, and leaves the folder.
stop_scheduler() {
  local dir=$1 pid i
  if [ -f "$dir/watcher" ]; then
    kill "$(cat "$dir/watcher")" 2>/dev/null || true
  fi
  if [ -f "$dir/pid" ]; then
    pid=$(cat "$dir/pid")
    # Only the cupsd started for this folder is stopped.
    if kill -0 "$pid" 2>/dev/null && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "$dir/cupsd.conf"; then
      kill -TERM "$pid" 2>/dev/null || true
      for i in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
      done
      kill -KILL "$pid" 2>/dev/null || true
    fi
  fi
}

stop() {
  local dir=$1
  [ -d "$dir" ] || return 0
  dir=$(cd "$dir" && pwd)
  stop_scheduler "$dir"
  rm -rf "$dir"
}

command=${1:-}
dir=${2:-}
[ -n "$command" ] && [ -n "$dir" ] || die "usage: cups_scheduler.sh start|stop DIR [--demo] [--owner PID] [--local-socket]"
shift 2
demo=""
local_socket=""
owner=$PPID
while [ $# -gt 0 ]; do
  case $1 in
    --demo) demo=1 ;;
    --local-socket) local_socket=1 ;;
    --owner)
      owner=${2:?--owner needs a process id}
      shift
      ;;
    *) die "unknown option $1" ;;
  esac
  shift
done
case $command in
  start) start "$dir" "$demo" "$owner" "$local_socket" ;;
  stop) stop "$dir" ;;
  *) die "unknown command $command" ;;
esac
