/*
 * tavutils: the utility library of the SpoolPeek printer status checker.
 *
 * Every function has C linkage and is exported under its exact name. Strings are NUL-terminated 8-bit
 * ANSI text; a "path" argument is a caller-supplied buffer of 256 bytes (TAVUTILS_PATH_SIZE). `char *`
 * marks a buffer the function writes or edits, `const char *` one it only reads. Every function runs
 * synchronously on the calling thread; the library is meant to be used from one thread.
 */
#ifndef TAVUTILS_H
#define TAVUTILS_H

#ifdef __cplusplus
#include <cstdint>
#include <cstdio>
#else
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#endif

#if defined(_WIN32)
#if defined(TAVUTILS_BUILDING)
#define TAVUTILS_API __declspec(dllexport)
#else
#define TAVUTILS_API __declspec(dllimport)
#endif
#else
#define TAVUTILS_API __attribute__((visibility("default")))
#endif

/* Size of every path buffer the library reads or writes, terminating NUL included. */
#define TAVUTILS_PATH_SIZE 256

#ifdef __cplusplus
extern "C" {
#endif

/* ---- printer status ---------------------------------------------------------------------------- */

/* Opens the printer (local name or \\SERVER\PRINTER), reads its description and classifies its status
 * word: 0 it cannot be opened or described, 1 paused exactly, 4 pending deletion exactly, 5 anything else. */
TAVUTILS_API int GetPrinterStatus(const char *printer);
/* Runs GetPrinterStatus afresh; true exactly when it gives 1 (the status word is the paused value alone). */
TAVUTILS_API bool IfPrinterPaused(const char *printer);

/* ---- printer control --------------------------------------------------------------------------- */

/* ---- default printer --------------------------------------------------------------------------- */

/* ---- error texts ------------------------------------------------------------------------------- */

/* ---- date stamps ------------------------------------------------------------------------------- */

/* ---- log files --------------------------------------------------------------------------------- */

/* ---- platform checks --------------------------------------------------------------------------- */

/* ---- path strings ------------------------------------------------------------------------------ */

/* ---- locations --------------------------------------------------------------------------------- */

/* ---- block copying ----------------------------------------------------------------------------- */

/* ---- text files -------------------------------------------------------------------------------- */

/* ---- file maintenance -------------------------------------------------------------------------- */

/* ---- long-path copy ---------------------------------------------------------------------------- */

/* ---- directory tree ---------------------------------------------------------------------------- */

/* ---- profile files ----------------------------------------------------------------------------- */

#ifdef __cplusplus
}
#endif

#endif /* TAVUTILS_H */
