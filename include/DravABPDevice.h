/*
 * DravABPDevice: host interface of the ambulatory blood-pressure recorder
 * library.
 *
 * Every function is a C function with the cdecl calling convention and plain
 * C types. Buffers passed in belong to the caller; the library copies its
 * answers into them and never hands out memory of its own. The host calls
 * one function at a time.
 */
#ifndef DRAVABPDEVICE_H
#define DRAVABPDEVICE_H

#include <stdint.h>

#if defined(_WIN32)
#  define DRAVABP_CALL __cdecl
#  if defined(DRAVABP_BUILDING)
#    define DRAVABP_API __declspec(dllexport)
#  else
#    define DRAVABP_API __declspec(dllimport)
#  endif
#else
#  define DRAVABP_CALL
#  if defined(DRAVABP_BUILDING)
#    define DRAVABP_API __attribute__((visibility("default")))
#  else
#    define DRAVABP_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Links over which a recorder is reached (DravABP_OpenDevice, DravABP_EnumDevice). */
enum {
    TransportSerial = 0,     /* plain serial port */
    TransportVirtualCom = 1, /* USB virtual COM port */
    TransportInfrared = 2,   /* infrared adapter on a USB serial port */
    TransportBluetooth = 3,  /* Bluetooth serial port */
    TransportHid = 4         /* USB HID recorder; the port number is ignored */
};

/* Patient and sampling fields of the recorder's system information (62 bytes). */
typedef struct SystemInfo {
    uint16_t RecordCount;       /*  0: measurements stored in the recorder */
    uint8_t  InitTime[6];       /*  2: year-2000, month, day, hour, minute, second */
    char     PatientName[16];   /*  8 */
    char     PatientID[16];     /* 24 */
    uint8_t  PatientSex;        /* 40: 0 male, 1 female, 2 not given */
    uint8_t  PatientAge;        /* 41 */
    uint16_t PatientValue;      /* 42 */
    uint16_t PatientValue2;     /* 44 */
    uint8_t  SampleMode;        /* 46: 0, 1, 2, 3 or 8 */
    uint8_t  SampleInterval;    /* 47 */
    uint16_t DayStart;          /* 48: minutes after midnight */
    uint16_t DayEnd;            /* 50: minutes after midnight */
    uint8_t  SampleConfig[10];  /* 52 */
} SystemInfo;

/* The result of one measurement as the recorder keeps it (20 bytes). */
typedef struct ResultRecord {
    uint8_t Time[6];     /*  0: year-2000, month, day, hour, minute, second */
    int16_t SBP;         /*  6: systolic pressure, mmHg */
    int16_t DBP;         /*  8: diastolic pressure, mmHg */
    int16_t MBP;         /* 10: mean pressure, mmHg */
    int16_t PR;          /* 12: pulse rate */
    uint8_t Voltage;     /* 14 */
    uint8_t Quality;     /* 15 */
    uint8_t Code;        /* 16: bits 6-0 result code (0 valid), bit 7 a flag */
    uint8_t Extra;       /* 17 */
    uint8_t Unused[2];   /* 18 */
} ResultRecord;

/* One reachable recorder (8 bytes). */
typedef struct DeviceEntry {
    int32_t Port;        /* n of COMn; 0 for the HID recorder */
    int32_t Type;        /* TransportVirtualCom .. TransportHid */
} DeviceEntry;

/* Thresholds and day window of the assessment (144 bytes). */
typedef struct DiagnoseSettings {
    int32_t DayStart;           /*  0: minutes after midnight, default 420 */
    int32_t DayEnd;             /*  4: minutes after midnight, default 1320 */
    int32_t SurgeReference;     /*  8: mmHg, default 35 */
    float   IndexReference;     /* 12: default 0.55 */
    int32_t Unused[32];         /* 16 */
} DiagnoseSettings;

/* Numbers behind the assessment text (64 bytes, the same on 32 and 64 bits). */
#pragma pack(push, 4)
typedef struct DiagnoseResults {
    float   ArteriosclerosisIndex; /*  0 */
    int32_t RiseFound;             /*  4: 1 when start and end of the rise were found */
    int64_t RiseTime;              /*  8: seconds since 1970-01-01 UTC */
    int64_t RiseStart;             /* 16 */
    int64_t RiseEnd;               /* 24 */
    int32_t RiseMinutes;           /* 32 */
    int32_t Reserved36;            /* 36 */
    double  RiseSize;              /* 40: mmHg */
    int32_t MorningSurge;          /* 48: mmHg */
    int32_t MorningSystolic;       /* 52: mmHg */
    int32_t MorningDiastolic;      /* 56: mmHg */
    int32_t Reserved60;            /* 60 */
} DiagnoseResults;
#pragma pack(pop)

/* Connection */
DRAVABP_API int  DRAVABP_CALL DravABP_OpenDevice(int port, int type);
DRAVABP_API void DRAVABP_CALL DravABP_CloseDevice(void);
DRAVABP_API int  DRAVABP_CALL DravABP_IsDeviceOpened(void);
DRAVABP_API int  DRAVABP_CALL DravABP_EnumDevice(DeviceEntry* entries, int maxCount, int typeFilter);

/* Control and system information */
DRAVABP_API int  DRAVABP_CALL DravABP_Reboot(void);
DRAVABP_API int  DRAVABP_CALL DravABP_SyncTime(void);
DRAVABP_API int  DRAVABP_CALL DravABP_RecordStart(void);
DRAVABP_API int  DRAVABP_CALL DravABP_Init(const SystemInfo* info, unsigned int flags);
DRAVABP_API int  DRAVABP_CALL DravABP_GetSystemInfo(SystemInfo* info);
DRAVABP_API int  DRAVABP_CALL DravABP_GetOemInfo(char* buffer, int length);
DRAVABP_API void DRAVABP_CALL DravABP_SetFlag(int type, int on);
DRAVABP_API int  DRAVABP_CALL DravABP_GetFlag(int type);
DRAVABP_API int  DRAVABP_CALL DravABP_GetVersionCode(void);
DRAVABP_API int  DRAVABP_CALL DravABP_GetQualityCode(int quality);

/* Results and pressure pages */
DRAVABP_API int  DRAVABP_CALL DravABP_GetResultInfo(ResultRecord* result, int record);
DRAVABP_API int  DRAVABP_CALL DravABP_GetResultData(int16_t* values, int length, int record);

/* Assessment */
DRAVABP_API int  DRAVABP_CALL DravABP_GetDiagnoseString(const ResultRecord* measurements, int count,
                                                        char* text, int textLength,
                                                        DiagnoseResults* results,
                                                        const DiagnoseSettings* settings);

/* Firmware update through the recorder's USB bootloader. Paths are UTF-8.
 * DravABP_GetFirmwareVer: (major * 100 + minor) * 10000 + build mod 9999 of
 * the file, or with a null path of the open recorder's firmware; 0 unknown.
 * DravABP_GetFirmwarePercent copies at most length bytes of the current
 * progress message (UTF-8, no terminator) and returns the percent; it may be
 * called from another thread while DravABP_DownloadFirmware runs. */
DRAVABP_API int  DRAVABP_CALL DravABP_GetFirmwareVer(const char* path);
DRAVABP_API int  DRAVABP_CALL DravABP_IsDeviceReady(void);
DRAVABP_API int  DRAVABP_CALL DravABP_ReadyToUpgrade(const char* accessCode);
DRAVABP_API int  DRAVABP_CALL DravABP_DownloadFirmware(const char* path);
DRAVABP_API int  DRAVABP_CALL DravABP_GetFirmwarePercent(char* message, int length);

/* JSON functions */
DRAVABP_API int  DRAVABP_CALL DravABP_Init_json(const char* request, int reserved, char* answer, unsigned int answerLength);
DRAVABP_API int  DRAVABP_CALL DravABP_GetSystemInfo_json(char* answer, unsigned int answerLength);
DRAVABP_API int  DRAVABP_CALL DravABP_ReadData_json(const char* request, int reserved, char* answer, unsigned int answerLength);
DRAVABP_API int  DRAVABP_CALL DravABP_ReadZpkInfo_json(const char* path, char* answer, unsigned int answerLength);

#ifdef __cplusplus
}
#endif

#endif /* DRAVABPDEVICE_H */
