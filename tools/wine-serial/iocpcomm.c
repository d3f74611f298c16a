/* Like waitcomm.c, but learns of the wait's end through an I/O completion port, as Qt Serial
   Port does (QWinOverlappedIoNotifier). */
#include <windows.h>
#include <stdio.h>
int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "\\\\.\\COM5";
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, NULL);
    if (h == INVALID_HANDLE_VALUE) { printf("open failed %lu\n", GetLastError()); return 1; }
    /* A MAXDWORD read interval with zero total timeouts makes ReadFile return at once with
       whatever bytes are buffered, even none. */
    COMMTIMEOUTS t = {MAXDWORD, 0, 0, 0, 0};
    SetCommTimeouts(h, &t);
    SetCommMask(h, EV_RXCHAR);
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, NULL, 0, 0);
    /* Completion key 1 ties the serial handle to the port, so both the wait and the reads below
       complete through it. */
    if (!CreateIoCompletionPort(h, port, 1, 0)) printf("associate failed %lu\n", GetLastError());
    for (int round = 0; round < 3; ++round) {
        OVERLAPPED ov = {0};
        DWORD mask = 0, n = 0;
        BOOL ok = WaitCommEvent(h, &mask, &ov);
        printf("WaitCommEvent: %d err %lu\n", ok, ok ? 0 : GetLastError());
        ULONG_PTR key = 0; OVERLAPPED* done = NULL;
        /* Waits up to 3 s for the WaitCommEvent completion, then reports whether the OVERLAPPED
           taken off the port is this round's. */
        BOOL r = GetQueuedCompletionStatus(port, &n, &key, &done, 3000);
        printf("  completion: %d err %lu overlapped %s mask 0x%lx\n", r, r ? 0 : GetLastError(), done == &ov ? "ours" : "none", mask);
        char buf[64]; OVERLAPPED rov = {0};
        /* The read is issued even if nothing has arrived, and its completion is taken from the
           same port. */
        if (ReadFile(h, buf, sizeof buf, NULL, &rov) || GetLastError() == ERROR_IO_PENDING) {
            r = GetQueuedCompletionStatus(port, &n, &key, &done, 3000);
            printf("  read %d: %lu bytes\n", r, n);
        }
        fflush(stdout);
    }
    return 0;
}
