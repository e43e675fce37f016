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

/* Results of the dialog and device-information exports. */
enum {
    PexolinOk = 0,            /* done */
    PexolinNullPath = 1,      /* a path argument is null */
    PexolinDialogCancelled = 3, /* the dialog ended without a completed write or read */
    PexolinCannotOpen = 4,    /* the recorder cannot be opened */
    PexolinRejected = 5       /* its information cannot be read or is not accepted */
};

#if defined(_WIN32)
/* The host's window (HWND) for notifications. */
typedef void* PexolinWindow;
#else
/* On Linux the host's "window" is a record the host owns and keeps alive
 * while it is registered. The library calls post from its own threads (plug
 * and unplug notices) and from the host thread (code 2); post must only
 * queue the message, as posting does on Windows, and return at once. */
typedef struct PexolinHostWindow {
    void (*post)(void* context, uint32_t message, uintptr_t wParam, intptr_t lParam);
    void* context;
} PexolinHostWindow;
typedef PexolinHostWindow* PexolinWindow;
#endif

/* Reads the recorder's information and runs the data-import dialog, which
 * reads the recording into the data file (.kmx) and then writes the patient
 * XML file. The three filter types go into the data file's header (19, 12
 * and 2 switch the filters off). 0 after a completed read (the host window
 * also receives code 2), else a result above. */
PEXOLIN_API int PEXOLIN_CALL HolterReadDataDialog(PexolinText pStrKmxFileFullPath,
                                                  PexolinText pStrPatientInfoXmlFullPath,
                                                  int nBaselineType, int nLowPassType, int nNotchType);
/* Runs the initialisation dialog, which writes new patient data, the pace
 * detection, the rate and the time to the recorder and saves the patient
 * XML file. 0 after a completed write, else a result above. */
PEXOLIN_API int PEXOLIN_CALL HolterInitDialog(PexolinText pStrPatientInfoXmlFullPath);
/* Saves the recorder's information as the device-information XML file.
 * 0 (also when the file could not be written), 1, 4 or 5. */
PEXOLIN_API int PEXOLIN_CALL HolterGetDeviceInfo(PexolinText pStrDeviceInfoXmlFullPath);
/* 1 when a recorder is plugged in, else 0. */
PEXOLIN_API int PEXOLIN_CALL IsFoundHolterDevice(void);
/* Registers the window and message that receive the notification codes
 * (wParam; lParam 0). A null window returns 0 and keeps the earlier one. */
PEXOLIN_API int PEXOLIN_CALL HolterRegisterDeviceNotification(PexolinWindow hHostWnd, uint32_t nHostMsg);
/* Hands a data file to the running analysis program, or starts the program
 * (pStrExeFullPath) with it. 1 when handed or started, else 0. */
PEXOLIN_API int PEXOLIN_CALL HolterImportDataFile(PexolinText pStrExeFullPath, PexolinText pStrKmxFileFullPath);
/* The same for a patient XML file. */
PEXOLIN_API int PEXOLIN_CALL HolterReopenDataFile(PexolinText pStrExeFullPath,
                                                  PexolinText pStrPatientInfoXmlFullPath);

#ifdef __cplusplus
}
#endif

#endif
