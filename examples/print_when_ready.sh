#!/bin/sh
# print_when_ready.sh: prints a file on a CUPS queue only when SpoolPeek reports the queue ready.
#
#   print_when_ready.sh QUEUE FILE
#
# QUEUE is a queue of the scheduler that lp and SpoolPeek both use (CUPS_SERVER, client.conf). Exit code:
#   0  the file was handed to lp          2  no such queue, or no scheduler answers
#   1  the queue is paused: not printed   3  usage error, or SpoolPeek failed
# and lp's own exit code when lp fails. SPOOLPEEK names the program to run (default: SpoolPeek on PATH).
set -u

if [ $# -ne 2 ]; then
  echo "usage: $0 QUEUE FILE" >&2
  exit 3
fi
queue=$1
file=$2
if [ ! -r "$file" ]; then
  echo "$0: cannot read $file" >&2
  exit 3
fi

# SpoolPeek answers through its exit code; its console lines are not needed here.
"${SPOOLPEEK:-SpoolPeek}" "$queue" >/dev/null 2>&1 </dev/null
answer=$?
case $answer in
  1) lp -d "$queue" -- "$file" ;;
  2) echo "$queue is paused; $file was not printed" >&2; exit 1 ;;
  0) echo "no printer or scheduler answers for $queue; $file was not printed" >&2; exit 2 ;;
  *) echo "SpoolPeek could not check $queue (exit code $answer)" >&2; exit 3 ;;
esac
