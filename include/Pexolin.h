/*
 * Pexolin: host interface of the Holter ECG recorder library.
 *
 * Every function is a C function with the cdecl calling convention and plain
 * C types. Paths and texts the host passes are wide-character texts
 * (PexolinText): UTF-16 on Windows, UTF-32 on Linux, so that a host's L"..."
 * literals work on both systems. The library converts them once, where they
 * come in. Buffers passed in belong to the caller; the library copies its
 * answers into them and never hands out memory of its own.
 *
 * The library keeps a log file, Logs/Pexolin.log, in the folder of the host
 * executable (on Linux, when that folder cannot be written, in
 * $XDG_STATE_HOME/Pexolin/Logs or ~/.local/state/Pexolin/Logs).
 */
#ifndef PEXOLIN_H
#define PEXOLIN_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#if defined(_WIN32)
#  define PEXOLIN_CALL __cdecl
#  if defined(PEXOLIN_BUILDING)
#    define PEXOLIN_API __declspec(dllexport)
#  else
#    define PEXOLIN_API __declspec(dllimport)
#  endif
#else
#  define PEXOLIN_CALL
#  if defined(PEXOLIN_BUILDING)
#    define PEXOLIN_API __attribute__((visibility("default")))
#  else
#    define PEXOLIN_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The text type of every path and text argument: a zero-terminated wide
 * text (UTF-16 on Windows, UTF-32 on Linux). */
typedef wchar_t PexolinChar;
typedef const PexolinChar* PexolinText;

/* Codes the host window receives as wParam of its registered message. */
enum {
    PexolinDeviceArrived = 0, /* a recorder was plugged in */
    PexolinDeviceRemoved = 1, /* a recorder was removed */
    PexolinReadCompleted = 2  /* a read ended, or opening the recorder failed late */
};

#ifdef __cplusplus
}
#endif

#endif
