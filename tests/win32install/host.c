/* A Windows host application in C built with mingw-w64 against the
 * installed import libraries (X.dll.a): it calls exports of both DLLs that
 * need no recorder and prints what they return. */
#include <DravABPDevice.h>
#include <DravBsl.h>
#include <Pexolin.h>
#include <stdio.h>

int main(void)
{
    int opened = DravABP_IsDeviceOpened();
    int holter = IsFoundHolterDevice();
    printf("version %d opened %d bootloader buffer %d holter recorder %d\n", DravABP_GetVersionCode(), opened,
           BSL_TX_BufferSize(), holter);
    return opened == 0 && holter == 0 ? 0 : 1;
}
