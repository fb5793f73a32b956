// SpoolPeek's run: banner, usage, the two status queries and the exit code.
#ifndef TOOL_SPOOLPEEK_H
#define TOOL_SPOOLPEEK_H

// Runs the tool on the process's arguments and returns its exit code: 0 no such printer or server,
// 1 ready, 2 paused, 3 no usable argument.
int SpoolPeekMain(int argc, char **argv);

#endif  // TOOL_SPOOLPEEK_H
