/*
 * Initialises the library against a platform, logs a user in and reads the
 * account information, printing each answer.
 *
 *   account_info BASE_URL USER PASSWORD     e.g. http://127.0.0.1:8600 alice secret
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <sga.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t arrived = PTHREAD_COND_INITIALIZER;
static int last_event = 0;
static int last_code = 0;
static char last_text[8192];

/* UTF-16 to UTF-8, enough for printing. */
static void to_utf8(const SGA_WCHAR *in, char *out, size_t size) {
    size_t n = 0;
    for (; in && *in && n + 4 < size; ++in) {
        unsigned c = *in;
        if (c >= 0xD800 && c <= 0xDBFF && in[1] >= 0xDC00 && in[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[1] - 0xDC00);
            ++in;
        }
        if (c < 0x80) {
            out[n++] = (char)c;
        } else if (c < 0x800) {
            out[n++] = (char)(0xC0 | (c >> 6));
            out[n++] = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[n++] = (char)(0xE0 | (c >> 12));
            out[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[n++] = (char)(0x80 | (c & 0x3F));
        } else {
            out[n++] = (char)(0xF0 | (c >> 18));
            out[n++] = (char)(0x80 | ((c >> 12) & 0x3F));
            out[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[n++] = (char)(0x80 | (c & 0x3F));
        }
    }
    out[n] = '\0';
}

/* ASCII to UTF-16 (the arguments of this example are ASCII). */
static SGA_WCHAR *to_utf16(const char *in) {
    size_t n = strlen(in);
    SGA_WCHAR *out = malloc((n + 1) * sizeof *out);
    for (size_t i = 0; i <= n; ++i) out[i] = (SGA_WCHAR)(unsigned char)in[i];
    return out;
}

/* Runs on a worker thread of the library. */
static void SGA_CALL on_result(int event, int code, const SGA_WCHAR *text) {
    pthread_mutex_lock(&lock);
    last_event = event;
    last_code = code;
    to_utf8(text, last_text, sizeof last_text);
    pthread_cond_signal(&arrived);
    pthread_mutex_unlock(&lock);
}

/* True when the answer's "errCode" member is 0. */
static int err_code_is_zero(const char *text) {
    const char *at = strstr(text, "\"errCode\"");
    if (at == NULL) return 0;
    at += strlen("\"errCode\"");
    while (*at == ' ' || *at == ':') ++at;
    return at[0] == '0' && (at[1] < '0' || at[1] > '9');
}

/* Waits for the answer of one request; 0 on success. */
static int wait_for(int event) {
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 30;
    pthread_mutex_lock(&lock);
    while (last_event != event) {
        if (pthread_cond_timedwait(&arrived, &lock, &deadline) != 0) {
            pthread_mutex_unlock(&lock);
            fprintf(stderr, "no answer for event %d\n", event);
            return 1;
        }
    }
    printf("event %d, code %d: %s\n", last_event, last_code, last_text);
    int failed = last_code != 0 || !err_code_is_zero(last_text);
    last_event = 0;
    pthread_mutex_unlock(&lock);
    return failed;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s BASE_URL USER PASSWORD\n", argv[0]);
        return 2;
    }
    int id = 0;
    SGA_SetCallback(on_result, &id, 0, 0);
    SGA_WCHAR *base = to_utf16(argv[1]);
    SGA_WCHAR *user = to_utf16(argv[2]);
    SGA_WCHAR *password = to_utf16(argv[3]);
    static const SGA_WCHAR project[] = {'d', 'e', 'm', 'o', 0};
    int failed = 0;
    SGA_SetInitUrl(base, 3);
    if (SGA_Init(project, project) != 0 || wait_for(1)) failed = 1;
    if (!failed && (SGA_Login(user, password, 0) != 0 || wait_for(2))) failed = 1;
    if (!failed && (SGA_GetSelfInfo() != 0 || wait_for(5))) failed = 1;
    printf("logged in: %d\n", SGA_IsLogin());
    free(base);
    free(user);
    free(password);
    return failed;
}
