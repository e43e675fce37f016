/* Wine 8's crash at exit, without any of our code: the process returns from
 * main while the threads it has just created are still starting, and now
 * and then dies by SIGSEGV inside wine's signal handling, after all its
 * output. It is why tools/wine-test.py runs a test program once more when,
 * and only when, wine died by SIGSEGV after the program's complete summary
 * of a passed run. About 1 run in 100 crashes with six at a time:
 *
 *   i686-w64-mingw32-gcc-posix -O2 tools/wine-exit-race.c -o race.exe
 *   seq 600 | xargs -P 6 -I{} sh -c 'wine ./race.exe >/dev/null 2>&1; echo $?' | sort | uniq -c
 *
 * (0 for a clean exit, 139 for the crash). Once wine no longer crashes
 * here, the rerun in tools/wine-test.py can go. */
#include <stdio.h>
#include <windows.h>

static DWORD WINAPI starting(LPVOID arg)
{
    (void)arg;
    return 0;
}

int main(void)
{
    for (int i = 0; i < 4; ++i) CreateThread(NULL, 0, starting, NULL, 0, NULL);
    puts("complete");
    return 0;
}
