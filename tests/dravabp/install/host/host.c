/* A host application in C built against the installed library: it calls
 * exports that need no recorder and prints what they return. */
#include <DravABPDevice.h>
#include <DravBsl.h>
#include <stdio.h>

int main(void) {
    char answer[256];
    int n = DravABP_ReadZpkInfo_json("", answer, sizeof answer);
    printf("version %d opened %d summary %.*s\n", DravABP_GetVersionCode(), DravABP_IsDeviceOpened(),
           n > 0 ? n : 0, answer);
    /* No bootloader is open, so its buffer size is not known. */
    printf("bootloader buffer %d\n", BSL_TX_BufferSize());
    return DravABP_IsDeviceOpened() == 0 ? 0 : 1;
}
