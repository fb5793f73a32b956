/*
 * Passes the arguments to SpoolPeekMain, whose result becomes the process exit code.
 */
#include "spoolpeek.h"

int main(int argc, char **argv) { return SpoolPeekMain(argc, argv); }
