/* The floor of a printer status query: a process that makes one Get-Printer-Attributes request for the
 * state of one queue of the scheduler that libcups picks (CUPS_SERVER), and exits with 1 when the queue
 * is idle, 2 when it is stopped, 0 when there is no answer. Nothing less can ask a scheduler about a queue:
 * one process start, one connection, one round trip.
 *
 *   ipp_floor QUEUE
 */
#include <cups/cups.h>
#include <stdio.h>

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ipp_floor QUEUE\n");
    return 3;
  }
  http_t *http = httpConnect2(cupsServer(), ippPort(), NULL, AF_UNSPEC, cupsEncryption(), 1, 5000, NULL);
  if (!http) return 0;
  char uri[1024];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", NULL, "localhost", ippPort(), "/printers/%s",
                   argv[1]);
  ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", NULL, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", NULL, "printer-state");
  ipp_t *response = cupsDoRequest(http, request, "/");
  int result = 0;
  ipp_attribute_t *state = response ? ippFindAttribute(response, "printer-state", IPP_TAG_ENUM) : NULL;
  if (state) result = ippGetInteger(state, 0) == IPP_PSTATE_STOPPED ? 2 : 1;
  ippDelete(response);
  httpClose(http);
  return result;
}
