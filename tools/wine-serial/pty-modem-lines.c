/* Preloaded into Wine for the check under Wine: gives a pseudo-terminal the modem lines that
 * Wine asks of a real serial port.
 *
 * Wine completes an overlapped WaitCommEvent (Qt Serial Port's way of learning that bytes
 * have arrived) only after reading the modem lines with TIOCMGET; a pseudo-terminal refuses
 * that ioctl, and Wine then cancels the wait (ERROR_OPERATION_ABORTED, no event), so the
 * program never hears of the bytes. Here TIOCMGET on a pseudo-terminal's slave answers CTS,
 * DSR and DCD on, as a connected null-modem cable would. Nothing else changes.
 *
 * Build: gcc -shared -fPIC -O2 -o pty-modem-lines.so pty-modem-lines.c -ldl
 * Use:   LD_PRELOAD=/path/pty-modem-lines.so wine64 program.exe
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

/* Unix98 pseudo-terminal slaves (/dev/pts/N) have majors 136 to 143. */
static int is_pty_slave(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && major(st.st_rdev) >= 136 &&
           major(st.st_rdev) <= 143;
}

int ioctl(int fd, unsigned long request, ...) {
    static int (*real_ioctl)(int, unsigned long, ...);
    va_list args;
    void *arg;
    int result;

    if (!real_ioctl)
        real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_start(args, request);
    arg = va_arg(args, void *);
    va_end(args);
    result = real_ioctl(fd, request, arg);
    if (result == -1 && request == TIOCMGET && arg && is_pty_slave(fd)) {
        *(int *)arg = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR;
        errno = 0;
        return 0;
    }
    return result;
}
