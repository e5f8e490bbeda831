/*
 * A Windows application's view of sga.dll: the exports and both callback
 * types are __stdcall (SGA_CALL in sga.h), texts are wchar_t (SGA_WCHAR),
 * and every answer arrives on a delivery thread of the library. Initialises
 * the library against a platform, logs a user in, reads the account and
 * logs out, printing each answer. Waiting for the answers is left to the
 * helpers of the reference's examples (examples/sga_example.h, whose Windows
 * branch this builds).
 *
 *   session.exe BASE_URL USER PASSWORD     e.g. http://127.0.0.1:8600 alice secret
 *
 * Build with mingw-w64 against the import library:
 *   i686-w64-mingw32-gcc -std=c99 session.c -I include -I examples -L build -lsga -o session.exe
 */
#include "sga_example.h"

static volatile LONG progress_calls = 0;

/* The application's own text to the library's: the system's ANSI code page to UTF-16. */
static SGA_WCHAR *to_wide(const char *text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, NULL, 0);
    SGA_WCHAR *wide_text = malloc((size_t)n * sizeof *wide_text);
    check(wide_text != NULL);
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide_text, n);
    return wide_text;
}

/* Four arguments, three of them doubles: a caller and a callee that disagreed
   on the calling convention would leave the delivery thread's stack unbalanced here. */
static void SGA_CALL on_progress(double total, double received, double speed, int kind) {
    (void)total;
    (void)received;
    (void)speed;
    (void)kind;
    InterlockedIncrement(&progress_calls);
}

int main(int argc, char **argv) {
    SGA_WCHAR *user, *password;
    if (argc != 4) {
        fprintf(stderr, "usage: %s BASE_URL USER PASSWORD\n", argv[0]);
        return 2;
    }
    SGA_setDownCallBack(on_progress);
    example_start(argc, argv); /* the result callback, SGA_SetInitUrl(BASE_URL, 3), SGA_Init */
    user = to_wide(argv[2]);
    password = to_wide(argv[3]);
    check(SGA_Login(user, password, 0) == SGA_OK);
    wait_answer(SGA_EVENT_LOGIN);
    check(SGA_GetSelfInfo() == SGA_OK);
    wait_answer(SGA_EVENT_GET_SELF_INFO);
    printf("logged in: %d\n", SGA_IsLogin());
    /* Synchronous exports answer at once; their results come back unchanged. */
    check(SGA_SetCallbackEventID(20000) == 0);
    check(SGA_StopDown(0) == 0);
    check(SGA_SetInitUrl(L"x", 7) == SGA_NO_SUCH_KIND);
    check(SGA_SetCallbackEventID(0) == 0);
    check(SGA_Logout() == SGA_OK);
    wait_answer(SGA_EVENT_LOGOUT);
    printf("logged in after logout: %d\n", SGA_IsLogin());
    free(user);
    free(password);
    return 0;
}
