/*
 * A Windows application's view of sga.dll: the exports and both callback
 * types are __stdcall (SGA_CALL in sga.h), texts are wchar_t (SGA_WCHAR),
 * and every answer arrives on a worker thread of the library. Initialises
 * the library against a platform, logs a user in, reads the account and
 * logs out, printing each answer.
 *
 *   session.exe BASE_URL USER PASSWORD     e.g. http://127.0.0.1:8600 alice secret
 *
 * Build with mingw-w64 against the import library:
 *   i686-w64-mingw32-gcc -std=c99 session.c -I include -L build -lsga -o session.exe
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sga.h>

static CRITICAL_SECTION lock;
static CONDITION_VARIABLE arrived;
static int last_event = 0;
static int last_code = 0;
static char last_text[8192];
static double last_received = 0;

/* The application's own text to the library's: the system's ANSI code page to UTF-16. */
static SGA_WCHAR *to_wide(const char *text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    SGA_WCHAR *wide = malloc((size_t)n * sizeof *wide);
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, n);
    return wide;
}

/* Runs on a worker thread of the library; the text lives only during the call. */
static void SGA_CALL on_result(int event, int code, const SGA_WCHAR *text) {
    EnterCriticalSection(&lock);
    last_event = event;
    last_code = code;
    last_text[0] = '\0';
    if (text != NULL) WideCharToMultiByte(CP_UTF8, 0, text, -1, last_text, sizeof last_text, NULL, NULL);
    WakeAllConditionVariable(&arrived);
    LeaveCriticalSection(&lock);
}

/* Four arguments, three of them doubles: a caller and a callee that disagreed
   on the calling convention would leave the worker's stack unbalanced here. */
static void SGA_CALL on_progress(double total, double received, double speed, int kind) {
    (void)total;
    (void)speed;
    (void)kind;
    EnterCriticalSection(&lock);
    last_received = received;
    LeaveCriticalSection(&lock);
}

/* True when the answer's "errCode" member is 0. */
static int err_code_is_zero(const char *text) {
    const char *at = strstr(text, "\"errCode\"");
    if (at == NULL) return 0;
    at += strlen("\"errCode\"");
    while (*at == ' ' || *at == ':') ++at;
    return at[0] == '0' && (at[1] < '0' || at[1] > '9');
}

/* Waits up to 30 s for the answer of one request; 0 when it succeeded. */
static int wait_for(int event) {
    DWORD start = GetTickCount();
    int failed;
    EnterCriticalSection(&lock);
    while (last_event != event) {
        DWORD waited = GetTickCount() - start;
        if (waited >= 30000 || !SleepConditionVariableCS(&arrived, &lock, 30000 - waited)) {
            if (GetLastError() == ERROR_TIMEOUT || GetTickCount() - start >= 30000) {
                LeaveCriticalSection(&lock);
                fprintf(stderr, "no answer for event %d\n", event);
                return 1;
            }
        }
    }
    printf("event %d, code %d: %s\n", last_event, last_code, last_text);
    failed = last_code != 0 || !err_code_is_zero(last_text);
    last_event = 0;
    LeaveCriticalSection(&lock);
    return failed;
}

int main(int argc, char **argv) {
    int id = 0;
    int failed = 0;
    SGA_WCHAR *base, *user, *password;
    if (argc != 4) {
        fprintf(stderr, "usage: %s BASE_URL USER PASSWORD\n", argv[0]);
        return 2;
    }
    InitializeCriticalSection(&lock);
    InitializeConditionVariable(&arrived);
    SGA_SetCallback(on_result, &id, 0, 0);
    SGA_setDownCallBack(on_progress);
    base = to_wide(argv[1]);
    user = to_wide(argv[2]);
    password = to_wide(argv[3]);
    SGA_SetInitUrl(base, 3);
    if (SGA_Init(L"demo", L"demo") != 0 || wait_for(1)) failed = 1;
    if (!failed && (SGA_Login(user, password, 0) != 0 || wait_for(2))) failed = 1;
    if (!failed && (SGA_GetSelfInfo() != 0 || wait_for(5))) failed = 1;
    printf("logged in: %d\n", SGA_IsLogin());
    /* Synchronous exports answer at once; their results come back unchanged. */
    if (SGA_SetCallbackEventID(20000) != 0 || SGA_StopDown(0) != 0 || SGA_SetInitUrl(L"x", 7) != SGA_NO_SUCH_KIND) {
        fprintf(stderr, "a synchronous export answered wrongly\n");
        failed = 1;
    }
    if (!failed && (SGA_Logout() != 0 || wait_for(3))) failed = 1;
    printf("logged in after logout: %d\n", SGA_IsLogin());
    free(base);
    free(user);
    free(password);
    return failed;
}
