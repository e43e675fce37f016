/*
 * DravBsl: host side of the MSP430 USB bootloader (BSL), exported by
 * DravABPDevice for hosts that drive the bootloader themselves.
 *
 * The bootloader is a USB HID device (vendor 0x2047, product 0x0200). Its
 * reports are 64 bytes: id 0x3F, a length byte, then one bootloader command
 * or reply. Replies are 0x3B with a status byte (0 = success) or 0x3A with
 * data. The ROM bootloader serves only the password, the unanswered fast
 * write and load PC; the RAM bootloader loaded through it serves the rest.
 *
 * Status results (unsigned char, and the int results of initialisation and
 * the TI-TXT files): 0 success; 0x01 to 0x08 the bootloader's own status
 * (0x04 locked, 0x05 password wrong, 0x07 unknown command); the BSL_ codes
 * below for what failed on this side. The host calls one function at a
 * time; buffers and strings returned stay valid until the next call.
 */
#ifndef DRAVBSL_H
#define DRAVBSL_H

#include <stdint.h>

#include "DravABPDevice.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    BSL_NOT_ERASED = 0xF8,      /* BSL_eraseCheck: the range is not erased */
    BSL_NOT_SERVED = 0xF9,      /* the USB bootloader has no such function */
    BSL_BAD_ARGUMENT = 0xFA,    /* an argument out of range or missing */
    BSL_NOT_OPEN = 0xFB,        /* no bootloader is open */
    BSL_TRANSPORT_FAILED = 0xFC,/* the device took no report (unplugged) */
    BSL_NO_REPLY = 0xFD,        /* no reply in time */
    BSL_BAD_REPLY = 0xFE,       /* a reply of the wrong kind or length */
    BSL_FILE_FAILED = 0xFF      /* a TI-TXT file could not be read, parsed or written */
};

/* One block of bootloader memory (264 bytes): numberOfBytes (0 to 256) data
 * bytes at startAddr. numberOfBytes 0 means no block. Addresses have 24
 * bits: every call that takes an address refuses, with BSL_BAD_ARGUMENT, an
 * address or a range that passes 0xFFFFFF. */
typedef struct DataBlock {
    uint8_t  data[256];
    uint32_t numberOfBytes;
    uint32_t startAddr;
} DataBlock;

/* The last reply of the bootloader (309 bytes): size bytes, the reply's
 * response byte (0x3A or 0x3B) first. */
typedef struct dataBuffer {
    uint32_t size;
    uint8_t  data[305];
} dataBuffer;

/* Set-up and connection. Only family 3 (MSP430F5xx/F6xx) and com 2 (USB
 * HID) are served. deviceString: "PID=0x200,VID=0x2047,DEVICEINDEX=0"
 * (hexadecimal ids, 0-based index among the matching devices). 0 opened,
 * 1 no such device (or a string that names none). */
DRAVABP_API void DRAVABP_CALL BSL_setFamily(unsigned int family);
DRAVABP_API void DRAVABP_CALL BSL_setCom(unsigned int com);
DRAVABP_API int  DRAVABP_CALL BSL_initialize_BSL(unsigned char* deviceString);
DRAVABP_API void DRAVABP_CALL BSL_close_BSL(void);
/* Non-zero: each command and reply is printed to standard output in hex. */
DRAVABP_API void DRAVABP_CALL BSL_SetVerbose(unsigned int verbose);

/* TI-TXT text ("@ADDR" lines, lines of hexadecimal bytes, "q" at the end;
 * CR and trailing blanks are allowed). A block holds at most `bytes` (1 to
 * 256) consecutive bytes of one section. BSL_readTI_Text gives the first
 * block of the text; the file functions walk a file block by block. */
DRAVABP_API DataBlock DRAVABP_CALL BSL_readTI_Text(char* text, int bytes);
DRAVABP_API DataBlock DRAVABP_CALL BSL_getDefaultPass(void);
DRAVABP_API int       DRAVABP_CALL BSL_openTI_TextForRead(char* fileName);
DRAVABP_API DataBlock DRAVABP_CALL BSL_readTI_TextFile(int bytes);
DRAVABP_API int       DRAVABP_CALL BSL_moreDataToRead_TextFile(void);
DRAVABP_API void      DRAVABP_CALL BSL_closeTI_Text(void);

/* Transfers to the device. fast: non-zero writes without replies. The
 * TI-TXT results are 0 when every block was sent (and, without fast,
 * accepted), else the status of the first failure. */
DRAVABP_API unsigned char DRAVABP_CALL BSL_RX_Password(DataBlock password);
DRAVABP_API unsigned char DRAVABP_CALL BSL_RX_DataBlock(DataBlock block);
DRAVABP_API unsigned char DRAVABP_CALL BSL_RX_DataBlock_Fast(DataBlock block);
DRAVABP_API unsigned int  DRAVABP_CALL BSL_RX_TXT(char* text, unsigned char fast);
DRAVABP_API unsigned int  DRAVABP_CALL BSL_RX_TXT_File(char* fileName, unsigned char fast);
/* Reads length bytes from address into a TI-TXT file. */
DRAVABP_API unsigned int  DRAVABP_CALL BSL_TX_TXT_File(char* fileName, unsigned int address, unsigned int length);

/* Commands. BSL_eraseCheck compares the CRC of the range with that of
 * erased memory. BSL_eraseMainOrInfo, BSL_setMemOffset and
 * BSL_changeBaudRate belong to other bootloaders: BSL_NOT_SERVED. */
DRAVABP_API unsigned char DRAVABP_CALL BSL_LoadPC(uint32_t address);
DRAVABP_API unsigned char DRAVABP_CALL BSL_eraseSegment(uint32_t address);
DRAVABP_API unsigned char DRAVABP_CALL BSL_eraseMainOrInfo(uint32_t address);
DRAVABP_API unsigned char DRAVABP_CALL BSL_eraseCheck(uint32_t address, uint32_t length);
DRAVABP_API unsigned char DRAVABP_CALL BSL_setMemOffset(uint32_t offset);
DRAVABP_API unsigned char DRAVABP_CALL BSL_CRC_Check(uint32_t address, uint32_t length);
DRAVABP_API unsigned char DRAVABP_CALL BSL_massErase(void);
DRAVABP_API unsigned char DRAVABP_CALL BSL_toggleInfo(void);
DRAVABP_API unsigned char DRAVABP_CALL BSL_changeBaudRate(unsigned int rate);

/* The bootloader's buffer size, or -1. The version text
 * "Vendor:[xx],CI:[xx],API:[xx],PI:[xx]" (hexadecimal fields), or "ERROR". */
DRAVABP_API int            DRAVABP_CALL BSL_TX_BufferSize(void);
DRAVABP_API unsigned char* DRAVABP_CALL BSL_TX_BSL_Version_String(void);
DRAVABP_API dataBuffer     DRAVABP_CALL BSL_get_RX_Buffer(void);

/* Number of present HID devices with the ids. The notifications tell the
 * window of bootloader arrivals and removals; 0 registered, 1 failed (always
 * 1 where the system has no such notifications). */
DRAVABP_API int DRAVABP_CALL BSL_NumOfUSBDevices(unsigned short vid, unsigned short pid);
DRAVABP_API int DRAVABP_CALL BSL_RegisterUSBDeviceNotification(void* window);
DRAVABP_API int DRAVABP_CALL BSL_UnRegisterUSBDeviceNotification(void);

#ifdef __cplusplus
}
#endif

#endif /* DRAVBSL_H */
