#!/usr/bin/env bash
# check_printer under a real monitoring engine, as users run it across many queues and print servers: Debian's
# Nagios 4 with a private configuration in a temporary folder (never the machine's own configuration, never its
# service), with README.md's command definitions as they stand (only the plugin's path is the staged one). The
# services name queues of a private scheduler the way README.md writes them (\\SERVER\QUEUE in the object file,
# thresholds in the second argument), one service checks a server's queues in one run (-H), and one names a
# scheduler that accepts connections and never answers. The engine runs the checks; the states, lines and
# performance data are read from its own status file. Everything the test starts is stopped however it ends.
# Usage: monitoring_engine.sh BUILD_DIR SOURCE_DIR PROGRAMDIR
source "$(dirname "$0")/common.sh"
build=$1 source_dir=$2 programdir=$3
nagios=/usr/sbin/nagios4
[ -x "$nagios" ] || fail "nagios4 is missing: install the Debian package nagios4-core (scripts/setup.sh does)"
source "$(dirname "$0")/engine_setup.sh"

mkdir -p "$engine/checkresults"
cat >"$engine/nagios.cfg" <<CFG
log_file=$engine/nagios.log
cfg_file=$engine/objects.cfg
object_cache_file=$engine/objects.cache
precached_object_file=$engine/objects.precache
status_file=$engine/status.dat
status_update_interval=1
temp_file=$engine/nagios.tmp
temp_path=$engine
lock_file=$engine/nagios.lock
check_result_path=$engine/checkresults
state_retention_file=$engine/retention.dat
retain_state_information=0
check_external_commands=0
query_socket=$engine/nagios.qh
nagios_user=$user
nagios_group=$group
use_syslog=0
log_initial_states=1
interval_length=1
service_inter_check_delay_method=n
max_service_check_spread=1
service_check_timeout=40
check_workers=2
enable_notifications=0
enable_flap_detection=0
execute_host_checks=0
CFG
{
  cat <<OBJ
define timeperiod {
  timeperiod_name always
  alias           always
  sunday 00:00-24:00
  monday 00:00-24:00
  tuesday 00:00-24:00
  wednesday 00:00-24:00
  thursday 00:00-24:00
  friday 00:00-24:00
  saturday 00:00-24:00
}
define command {
  command_name true
  command_line /bin/true
}
$(readme_stanzas "$source_dir" '^define command' | sed "s|/usr/lib/spoolpeek/check_printer|$plugin|")
define contact {
  contact_name                  nobody
  host_notifications_enabled    0
  service_notifications_enabled 0
  host_notification_period      always
  service_notification_period   always
  host_notification_options     n
  service_notification_options  n
  host_notification_commands    true
  service_notification_commands true
}
define host {
  host_name             printhost
  address               $ready_server
  max_check_attempts    1
  check_period          always
  notification_period   always
  contacts              nobody
  active_checks_enabled 0
}
OBJ
  # SERVICE CHECK_COMMAND: the names as README.md writes them in an object file.
  while read -r name command; do
    cat <<OBJ
define service {
  host_name             printhost
  service_description   $name
  check_command         $command
  max_check_attempts    1
  check_interval        600
  retry_interval        600
  check_period          always
  notification_period   always
  contacts              nobody
}
OBJ
  done <<SERVICES
ready check_printer!\\\\$ready_server\\ready
paused check_printer!\\\\$ready_server\\paused
missing check_printer!\\\\$ready_server\\missing
jobs check_printer!\\\\$ready_server\\jobs!-w 2 -c 5
silent check_printer!\\\\$silent_server\\ready
server check_print_server!ready paused jobs!-c 5
SERVICES
} >"$engine/objects.cfg"
[ "$(id -u)" -eq 0 ] && chown -R "$user:$group" "$engine"

"$nagios" -v "$engine/nagios.cfg" >"$engine/verify.log" 2>&1 || fail "nagios rejects the configuration: $(cat "$engine/verify.log")"
start_engine "$nagios" "$engine/nagios.cfg"

# service|STATE|CHECKED|OUTPUT|PERFORMANCE DATA, one line per service, from the engine's status file.
states() {
  awk -F= '
    /^servicestatus \{/ { on = 1; name = ""; state = ""; checked = ""; output = ""; perf = ""; next }
    on && /^\t*\}/ { print name "|" state "|" checked "|" output "|" perf; on = 0; next }
    on { sub(/^\t+/, ""); key = $1; value = substr($0, length(key) + 2)
         if (key == "service_description") name = value
         else if (key == "current_state") state = value
         else if (key == "has_been_checked") checked = value
         else if (key == "plugin_output") output = value
         else if (key == "performance_data") perf = value }
  ' "$engine/status.dat" 2>/dev/null || true
}

services=6
deadline=$((SECONDS + 90))
while :; do
  kill -0 "$engine_pid" 2>/dev/null || fail "nagios ended: $(cat "$engine/stdout.log" "$engine/nagios.log" 2>/dev/null)"
  report=$(states)
  [ "$(grep -c '^[^|]*|[0-9]|1|' <<<"$report")" -eq $services ] && break
  [ $SECONDS -lt $deadline ] || fail "nagios did not run the $services checks in time: $report"
  sleep 1
done

expect() { # SERVICE STATE OUTPUT PERFORMANCE_DATA
  local line state output perf
  line=$(grep "^$1|" <<<"$report") || fail "no status for $1"
  IFS='|' read -r _ state _ output perf <<<"$line"
  [ "$state" = "$2" ] || fail "$1: state $state ($output), not $2"
  [ "$output" = "$3" ] || fail "$1: output '$output', not '$3'"
  [ "$perf" = "$4" ] || fail "$1: performance data '$perf', not '$4'"
}
remote=\\\\$ready_server\\
expect ready 0 "PRINTER OK - ${remote}ready is ready" "jobs=0;;;0"
expect paused 1 "PRINTER WARNING - ${remote}paused is paused" "jobs=0;;;0"
expect missing 2 "PRINTER CRITICAL - no such printer: ${remote}missing" ""
expect jobs 1 "PRINTER WARNING - ${remote}jobs is ready (3 jobs, outside the warning range 2)" "jobs=3;2;5;0"
expect silent 3 "PRINTER UNKNOWN - print server $silent_server cannot be reached" ""
expect server 1 "PRINTER WARNING - 3 queues on $ready_server: paused is paused / 2 OK" \
  "ready=0;;5;0 paused=0;;5;0 jobs=3;;5;0"
echo "monitoring engine OK: $(tr '\n' ';' <<<"$report")"
