/* The floor of a printer status query: a process that makes N Get-Printer-Attributes requests (default
 * 1), each one asking afresh for the state of one queue of the scheduler that libcups picks (CUPS_SERVER),
 * on one connection, and exits with 1 when the queue is idle, 2 when it is stopped, 0 when there is no
 * answer. Nothing less can ask a scheduler about a queue N times: one process start, one connection,
 * N round trips.
 *
 * Built three ways (bench/CMakeLists.txt): linked with libcups (ipp_floor); with IPP_FLOOR_LATE, loading
 * libcups by dlopen (bound lazily, kept local) only when it first asks, as the library does
 * (ipp_floor_late); and the same carrying libtavutils, which it never calls (ipp_floor_carrying).
 *
 *   ipp_floor QUEUE [N]
 */
#include <cups/cups.h>
#include <stdio.h>
#include <stdlib.h>
#ifdef IPP_FLOOR_LATE
#include <dlfcn.h>
#endif

/* The libcups functions it calls, through pointers either way. */
#define FUNCTIONS(X)                                                                                     \
  X(cupsServer) X(ippPort) X(cupsEncryption) X(httpConnect2) X(httpAssembleURIf) X(ippNewRequest)       \
  X(ippAddString) X(cupsDoRequest) X(ippFindAttribute) X(ippGetInteger) X(ippDelete) X(httpClose)
#define DECLARE(name) static __typeof__(&name) p_##name;
FUNCTIONS(DECLARE)

/* Finds the functions: looked up by name in libcups loaded now, or those linked in. */
static int Load(void) {
#ifdef IPP_FLOOR_LATE
  void *library = dlopen("libcups.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!library) return 0;
  int all = 1;
#define FIND(name)                             \
  *(void **)&p_##name = dlsym(library, #name); \
  all = all && p_##name != NULL;
  FUNCTIONS(FIND)
  return all;
#else
#define TAKE(name) p_##name = &name;
  FUNCTIONS(TAKE)
  return 1;
#endif
}

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: %s QUEUE [N]\n", argv[0]);
    return 3;
  }
  const int requests = argc == 3 ? atoi(argv[2]) : 1;
  if (requests < 1) {
    fprintf(stderr, "%s: N must be a positive number\n", argv[0]);
    return 3;
  }
  if (!Load()) return 0;
  http_t *http = p_httpConnect2(p_cupsServer(), p_ippPort(), NULL, AF_UNSPEC, p_cupsEncryption(), 1, 5000, NULL);
  if (!http) return 0;
  char uri[1024];
  p_httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", NULL, "localhost", p_ippPort(), "/printers/%s",
                     argv[1]);
  int result = 0;
  for (int i = 0; i < requests; i++) {
    ipp_t *request = p_ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    p_ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", NULL, uri);
    p_ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", NULL, "printer-state");
    ipp_t *response = p_cupsDoRequest(http, request, "/");
    ipp_attribute_t *state = response ? p_ippFindAttribute(response, "printer-state", IPP_TAG_ENUM) : NULL;
    result = state ? (p_ippGetInteger(state, 0) == IPP_PSTATE_STOPPED ? 2 : 1) : 0;
    p_ippDelete(response);
    if (!result) break;
  }
  p_httpClose(http);
  return result;
}
