/* The smallest program that shows the receive problem: opens a COM port overlapped, as Qt
   Serial Port does, waits for EV_RXCHAR with WaitCommEvent and reports what came back. */
#include <windows.h>
#include <stdio.h>

/* Opens the port named by the first argument, else COM5, then runs three rounds of waiting for a
   received byte and reading what is there. */
int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "\\\\.\\COM5";
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, NULL);
    if (h == INVALID_HANDLE_VALUE) { printf("open failed %lu\n", GetLastError()); return 1; }
    /* A MAXDWORD interval with zero multiplier and constant makes ReadFile return at once with
       whatever is buffered, even nothing. */
    COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 0};
    SetCommTimeouts(h, &t);
    if (!SetCommMask(h, EV_RXCHAR)) printf("SetCommMask failed %lu\n", GetLastError());
    DWORD modem = 0;
    /* Shows whether the modem lines can be read on this port. */
    printf("GetCommModemStatus: %d (error %lu)\n", GetCommModemStatus(h, &modem), GetLastError());
    for (int round = 0; round < 3; ++round) {
        OVERLAPPED ov = {0};
        ov.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
        DWORD mask = 0, n = 0;
        BOOL ok = WaitCommEvent(h, &mask, &ov);
        DWORD err = GetLastError();
        printf("WaitCommEvent: %d err %lu mask 0x%lx\n", ok, ok ? 0 : err, mask);
        /* A pending wait gets 3000 ms; on time-out w is WAIT_TIMEOUT, and the non-blocking
           GetOverlappedResult reports the still-pending operation's error. */
        if (!ok && err == ERROR_IO_PENDING) {
            DWORD w = WaitForSingleObject(ov.hEvent, 3000);
            BOOL r = GetOverlappedResult(h, &ov, &n, FALSE);
            printf("  wait %lu, result %d err %lu mask 0x%lx\n", w, r, r ? 0 : GetLastError(), mask);
        }
        char buf[64];
        OVERLAPPED rov = {0};
        rov.hEvent = CreateEventA(NULL, TRUE, FALSE, NULL);
        /* Takes up to 64 buffered bytes; waiting on the result only lasts until this immediate
           read completes. */
        if (ReadFile(h, buf, sizeof buf, NULL, &rov) || GetLastError() == ERROR_IO_PENDING) {
            GetOverlappedResult(h, &rov, &n, TRUE);
            printf("  read %lu bytes\n", n);
        }
        /* Flushing makes each round visible at once when output goes to a pipe. */
        fflush(stdout);
    }
    return 0;
}
