/* The floor of a printer status query: a process that makes N Get-Printer-Attributes requests (default
 * 1), each one asking afresh for the state of one queue of the scheduler that libcups picks (CUPS_SERVER),
 * on one connection, and exits with 1 when the queue is idle, 2 when it is stopped, 0 when there is no
 * answer. Nothing less can ask a scheduler about a queue N times: one process start, one connection,
 * N round trips.
 *
 *   ipp_floor QUEUE [N]
 */
#include <cups/cups.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: ipp_floor QUEUE [N]\n");
    return 3;
  }
  const int requests = argc == 3 ? atoi(argv[2]) : 1;
  if (requests < 1) {
    fprintf(stderr, "ipp_floor: N must be a positive number\n");
    return 3;
  }
  http_t *http = httpConnect2(cupsServer(), ippPort(), NULL, AF_UNSPEC, cupsEncryption(), 1, 5000, NULL);
  if (!http) return 0;
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", NULL, "localhost", ippPort(), "/printers/%s",
                   argv[1]);
  int result = 0;
  for (int i = 0; i < requests; i++) {
    ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", NULL, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", NULL, "printer-state");
    ipp_t *response = cupsDoRequest(http, request, "/");
    ipp_attribute_t *state = response ? ippFindAttribute(response, "printer-state", IPP_TAG_ENUM) : NULL;
    result = state ? (ippGetInteger(state, 0) == IPP_PSTATE_STOPPED ? 2 : 1) : 0;
    ippDelete(response);
    if (!result) break;
  }
  httpClose(http);
  return result;
}
