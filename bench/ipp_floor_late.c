/* The floor of a printer status query by a program that loads libcups only when it first asks, as the
 * library does (never at a program's start): the same N Get-Printer-Attributes requests as ipp_floor, on one
 * connection, with libcups opened by dlopen (bound lazily, kept local) and its functions looked up first.
 * Exits with 1 when the queue is idle, 2 when it is stopped, 0 when there is no answer or no libcups.
 *
 *   ipp_floor_late QUEUE [N]
 */
#include <cups/cups.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

/* The functions asked for, looked up by name in the loaded library. */
#define FUNCTIONS(X)                                                                                     \
  X(cupsServer) X(ippPort) X(cupsEncryption) X(httpConnect2) X(httpAssembleURIf) X(ippNewRequest)       \
  X(ippAddString) X(cupsDoRequest) X(ippFindAttribute) X(ippGetInteger) X(ippDelete) X(httpClose)
#define DECLARE(name) static __typeof__(&name) p_##name;
FUNCTIONS(DECLARE)

static int Load(void) {
  void *library = dlopen("libcups.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!library) return 0;
  int all = 1;
#define FIND(name)                                  \
  *(void **)&p_##name = dlsym(library, #name);      \
  all = all && p_##name != NULL;
  FUNCTIONS(FIND)
  return all;
}

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: ipp_floor_late QUEUE [N]\n");
    return 3;
  }
  const int requests = argc == 3 ? atoi(argv[2]) : 1;
  if (requests < 1) {
    fprintf(stderr, "ipp_floor_late: N must be a positive number\n");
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
