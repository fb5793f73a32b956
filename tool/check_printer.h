// check_printer's run: options, the description read of each queue, the plugin state and its one line.
#ifndef TOOL_CHECK_PRINTER_H
#define TOOL_CHECK_PRINTER_H

// Runs the plugin on the process's arguments: prints one line (or the help or version text) on standard
// output and returns the plugin state, 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN. A run that outlasts its time
// limit prints an UNKNOWN line and ends the process with exit code 3 from a watchdog thread.
int CheckPrinterMain(int argc, char **argv);

#endif  // TOOL_CHECK_PRINTER_H
