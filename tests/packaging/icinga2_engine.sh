#!/usr/bin/env bash
# check_printer under Debian's Icinga 2, as monitoring_engine.sh runs it under Nagios 4: the daemon with a private
# configuration and private state in a temporary folder (never the machine's own configuration, never its
# service), README.md's CheckCommand and its apply rules as they stand (only the plugin's path is the staged one,
# and the rules check every 2 s instead of waiting for their first turn), hosts whose queues are those of the
# private schedulers, and one service that names a remote queue in Icinga's own quoting. The checks' states,
# lines and performance data are read from the daemon's performance data files. Everything the test starts is
# stopped however it ends.
# Usage: icinga2_engine.sh BUILD_DIR SOURCE_DIR PROGRAMDIR
source "$(dirname "$0")/common.sh"
build=$1 source_dir=$2 programdir=$3
icinga2=/usr/sbin/icinga2
[ -x "$icinga2" ] || fail "icinga2 is missing: install the Debian package icinga2-bin (scripts/setup.sh does)"
source "$(dirname "$0")/engine_setup.sh"

mkdir -p "$engine"/{data,log,cache,spool,run,perfdata}
# The daemon's folders are its own, not the package's.
folders=()
for f in DataDir:data LogDir:log CacheDir:cache SpoolDir:spool InitRunDir:run; do
  folders+=("-DConfiguration.${f%%:*}=$engine/${f#*:}")
done
folders+=("-DConfiguration.RunAsUser=$user" "-DConfiguration.RunAsGroup=$group")

{
  cat <<CONF
object CheckerComponent "checker" { }
object PerfdataWriter "perfdata" {
  host_perfdata_path = "$engine/perfdata/host"
  host_temp_path = "$engine/perfdata/host.tmp"
  service_perfdata_path = "$engine/perfdata/service"
  service_temp_path = "$engine/perfdata/service.tmp"
  service_format_template = "\$host.name\$!\$service.name\$|\$service.state_id\$|\$service.output\$|\$service.perfdata\$"
  rotation_interval = 1s
}
object CheckCommand "nothing" { command = [ "/bin/true" ] }
CONF
  readme_stanzas "$source_dir" '^object CheckCommand' | sed "s|/usr/lib/spoolpeek/check_printer|$plugin|"
  readme_stanzas "$source_dir" '^apply Service' | sed 's|^\(apply Service.*\)$|\1\n  check_interval = 2s|'
  cat <<CONF
object Host "printhost" {
  check_command = "nothing"
  enable_active_checks = false
  address = "$ready_server"
  vars.printer_queues = [ "ready", "paused", "jobs", "missing" ]
}
object Host "silenthost" {
  check_command = "nothing"
  enable_active_checks = false
  address = "$silent_server"
  vars.printer_queues = [ "ready" ]
}
object Service "remote" {
  host_name = "printhost"
  check_command = "printer"
  check_interval = 2s
  vars.printer_queues = [ "\\\\\\\\$ready_server\\\\paused" ]
}
CONF
} >"$engine/icinga2.conf"
[ "$(id -u)" -eq 0 ] && chown -R "$user:$group" "$engine"

"$icinga2" daemon -C -c "$engine/icinga2.conf" "${folders[@]}" >"$engine/verify.log" 2>&1 ||
  fail "icinga2 rejects the configuration: $(cat "$engine/verify.log")"
start_engine "$icinga2" daemon -c "$engine/icinga2.conf" "${folders[@]}"

# HOST!SERVICE|STATE|OUTPUT|PERFORMANCE DATA, the latest of each service, from the rotated files.
results() {
  cat "$engine"/perfdata/service.[0-9]* 2>/dev/null |
    awk -F'|' '{ last[$1] = $0 } END { for (s in last) print last[s] }' | sort || true
}

services=8
deadline=$((SECONDS + 90))
while :; do
  kill -0 "$engine_pid" 2>/dev/null || fail "icinga2 ended: $(cat "$engine/stdout.log")"
  report=$(results)
  [ "$(grep -c . <<<"$report" || true)" -eq $services ] && break
  [ $SECONDS -lt $deadline ] || fail "icinga2 did not run the $services checks in time: $report"
  sleep 1
done

expect() { # HOST!SERVICE STATE OUTPUT PERFORMANCE_DATA
  local line state output perf
  line=$(grep -F "$1|" <<<"$report") || fail "no result for $1"
  IFS='|' read -r _ state output perf <<<"$line"
  # Icinga keeps the blank the plugin writes before the bar of its performance data.
  output=${output% }
  [ "$state" = "$2" ] || fail "$1: state $state ($output), not $2"
  [ "$output" = "$3" ] || fail "$1: output '$output', not '$3'"
  [ "$perf" = "$4" ] || fail "$1: performance data '$perf', not '$4'"
}
expect 'printhost!printer-ready' 0 "PRINTER OK - ready is ready" "jobs=0;;20;0"
expect 'printhost!printer-paused' 1 "PRINTER WARNING - paused is paused" "jobs=0;;20;0"
expect 'printhost!printer-jobs' 0 "PRINTER OK - jobs is ready (3 jobs)" "jobs=3;;20;0"
expect 'printhost!printer-missing' 2 "PRINTER CRITICAL - no such printer: missing" ""
expect 'printhost!printers' 2 \
  "PRINTER CRITICAL - 4 queues on $ready_server: no such printer: missing / paused is paused / 2 OK" \
  "ready=0;;;0 paused=0;;;0 jobs=3;;;0"
expect 'printhost!remote' 1 "PRINTER WARNING - \\\\$ready_server\\paused is paused" "jobs=0;;;0"
expect 'silenthost!printer-ready' 3 "PRINTER UNKNOWN - print server $silent_server cannot be reached" ""
expect 'silenthost!printers' 3 "PRINTER UNKNOWN - print server $silent_server cannot be reached" ""
echo "icinga2 OK: $(tr '\n' ';' <<<"$report")"
