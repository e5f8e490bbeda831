/*
 * Initialises the library against a platform, logs a user in and reads the
 * account information, printing each answer.
 *
 *   account_info BASE_URL USER PASSWORD     e.g. http://127.0.0.1:8600 alice secret
 *
 * The helpers (waiting for an answer, UTF-8 to UTF-16) are those of the
 * reference's examples, sga_example.h beside this folder:
 *   cc -std=c99 account_info.c -I.. $(pkg-config --cflags --libs sga) -pthread
 */
#include "sga_example.h"

int main(int argc, char **argv) {
    char name[256];
    if (argc != 4) {
        fprintf(stderr, "usage: %s BASE_URL USER PASSWORD\n", argv[0]);
        return 2;
    }
    example_start(argc, argv); /* the result callback, SGA_SetInitUrl(BASE_URL, 3), SGA_Init */
    example_login(argv[2], argv[3]);
    check(SGA_GetSelfInfo() == SGA_OK);
    answer_text(wait_answer(SGA_EVENT_GET_SELF_INFO), "name", name, sizeof name);
    printf("logged in as %s: %d\n", name, SGA_IsLogin());
    return 0;
}
