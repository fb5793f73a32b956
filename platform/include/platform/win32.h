// The one header through which library code reaches the host system.
//
// Every service is reached qualified, under the platform's own name (win::OpenPrinterA, win::GetLastError,
// win::fopen), with the platform's structures, fields and constants. On Windows the names are the real
// system API; elsewhere they are declared by the project's own POSIX layer (platform/posix/), which gives
// each of them the platform's documented behaviour as far as the library relies on it.
#ifndef PLATFORM_WIN32_H
#define PLATFORM_WIN32_H

#if defined(_WIN32)
#include "platform/windows/win32.h"
#else
#include "platform/posix/types.h"
#include "platform/posix/errors.h"
#include "platform/posix/console.h"
#include "platform/posix/spooler.h"
#include "platform/posix/crt.h"
#include "platform/posix/files.h"
#include "platform/posix/search.h"
#include "platform/posix/streams.h"
#include "platform/posix/profile.h"
#include "platform/posix/messages.h"
#include "platform/posix/ui.h"
#include "platform/posix/shell.h"
#include "platform/posix/system.h"
#include "platform/posix/sync.h"
#endif

#endif  // PLATFORM_WIN32_H
