#include "check_printer.h"

int main(int argc, char **argv) { return CheckPrinterMain(argc, argv); }
