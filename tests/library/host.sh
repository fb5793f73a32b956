#!/usr/bin/env bash
# Runs a host program of the library and checks how it ended: "SIGPIPE" (ended by that signal) or an exit
# code. Its standard error is shown either way.
# Usage: host.sh EXPECTED PROGRAM [ARGUMENT ...]
set -u
expected=$1
shift
"$@"
status=$?
if [ "$expected" = SIGPIPE ]; then
  want=$((128 + $(kill -l SIGPIPE)))
else
  want=$expected
fi
if [ "$status" -ne "$want" ]; then
  if [ "$status" -gt 128 ]; then
    echo "ended by signal $(kill -l $((status - 128))), not as $expected"
  else
    echo "ended with $status, not as $expected"
  fi
  exit 1
fi
echo "ended as $expected"
