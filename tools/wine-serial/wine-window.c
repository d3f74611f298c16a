/* A Windows-side helper for the check under Wine, where the program's window lives inside
 * Wine's virtual desktop and cannot be found from X:
 *   wine-window wait TITLE SECONDS   waits for a top-level window whose caption contains TITLE
 *                                    and prints "found <unix ms> <caption>"; exit 1 on time-out
 *   wine-window close TITLE          asks it to close (WM_CLOSE, like its close button)
 *   wine-window now                  prints the unix time in ms
 * TITLE and the caption are compared as UTF-16; output is UTF-8.
 * Build: x86_64-w64-mingw32-gcc -municode -O2 -o wine-window.exe wine-window.c
 */
#include <windows.h>
#include <stdio.h>
#include <wchar.h>

static const wchar_t *wanted;
static HWND found;
static wchar_t caption[512];

static BOOL CALLBACK visit(HWND hwnd, LPARAM unused) {
    (void)unused;
    if (!IsWindowVisible(hwnd) || !GetWindowTextW(hwnd, caption, 512))
        return TRUE;
    if (wcsstr(caption, wanted)) {
        found = hwnd;
        return FALSE;
    }
    return TRUE;
}

static HWND find(const wchar_t *title) {
    wanted = title;
    found = NULL;
    EnumWindows(visit, 0);
    return found;
}

static long long unix_ms(void) {
    FILETIME ft;
    ULARGE_INTEGER t;
    GetSystemTimeAsFileTime(&ft);
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return (long long)(t.QuadPart / 10000ULL) - 11644473600000LL;
}

static void print_utf8(const wchar_t *text) {
    char out[2048];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, NULL, NULL);
    fputs(out, stdout);
}

int wmain(int argc, wchar_t **argv) {
    if (argc == 2 && !wcscmp(argv[1], L"now")) {
        printf("%lld\n", unix_ms());
        return 0;
    }
    if (argc < 3)
        return 2;
    if (!wcscmp(argv[1], L"wait")) {
        const long long deadline = unix_ms() + 1000LL * (argc > 3 ? _wtoi(argv[3]) : 60);
        while (!find(argv[2])) {
            if (unix_ms() > deadline)
                return 1;
            Sleep(20);
        }
        printf("found %lld ", unix_ms());
        print_utf8(caption);
        printf("\n");
        return 0;
    }
    HWND hwnd = find(argv[2]);
    if (!hwnd)
        return 1;
    if (!wcscmp(argv[1], L"close")) {
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return 0;
    }
    return 2;
}
