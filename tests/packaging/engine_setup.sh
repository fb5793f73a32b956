# Shared by the tests of check_printer under a monitoring engine (monitoring_engine.sh, icinga2_engine.sh), after
# common.sh: the engine's user, two private schedulers (one ready, with the queues of cups_scheduler.sh; one that
# accepts connections and never answers), check_printer staged as installed, and the cleanup that stops all of
# it however the test ends. Expects build, source_dir and programdir; sets user, group, engine (the engine's
# folder), ready_server, silent_server and plugin. start_engine COMMAND... starts the engine in a session of its
# own, which goes with this script even when the script is killed.

# As root the engine runs the checks as the unprivileged user nagios (the Debian packages of both engines create
# it), the way the engines are meant to run: they drop to it themselves. As anyone else they run as that user.
if [ "$(id -u)" -eq 0 ]; then
  user=nagios group=nagios
  id nagios >/dev/null 2>&1 || fail "the user nagios is missing: reinstall the engine's Debian package"
  chmod 0755 "$packaging_temp"
else
  user=$(id -un) group=$(id -gn)
fi
scheduler=$source_dir/tests/support/cups_scheduler.sh

ready=$(make_temp) silent=$(make_temp) engine=$(make_temp)
chmod 0755 "$engine"
engine_pid=""
cleanup() {
  set +e
  # The engine and its check workers form one process group of their own.
  [ -n "$engine_pid" ] && kill -TERM -- "-$engine_pid" 2>/dev/null
  [ -f "$silent/pid" ] && kill -CONT "$(cat "$silent/pid")" 2>/dev/null
  bash "$scheduler" stop "$ready" >/dev/null 2>&1
  bash "$scheduler" stop "$silent" >/dev/null 2>&1
  [ -n "$engine_pid" ] && kill -KILL -- "-$engine_pid" 2>/dev/null
  rm -rf "$packaging_temp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

bash "$scheduler" start "$ready" >/dev/null || fail "the private scheduler did not start"
bash "$scheduler" start "$silent" --demo >/dev/null || fail "the second private scheduler did not start"
# Stopped, its cupsd still holds the listening socket: connections are accepted and never answered.
kill -STOP "$(cat "$silent/pid")"
ready_server=127.0.0.1:$(cat "$ready/port")
silent_server=127.0.0.1:$(cat "$silent/port")

# check_printer as installed.
stage=$(stage_install "$build" /usr)
chmod -R a+rX "$stage"
plugin=$stage/usr/$programdir/check_printer

start_engine() {
  setsid "$@" >"$engine/stdout.log" 2>&1 </dev/null &
  engine_pid=$!
  # Should this script itself be killed (a ctest time-out), the engine goes too, and the stopped scheduler is
  # let run again: the schedulers stop on their own once their owner, this script, is gone.
  local test_pid=$$ silent_pid
  silent_pid=$(cat "$silent/pid")
  (while [ -e "/proc/$test_pid" ]; do sleep 1; done; kill -KILL -- "-$engine_pid"; kill -CONT "$silent_pid") \
    </dev/null >/dev/null 2>&1 &
}
