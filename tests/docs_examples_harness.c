/*
 * Runs the examples of docs/reference.md, in the order the document gives
 * them, as one session against the platform simulator. The examples are
 * pasted in as EXAMPLES (a file of blocks, each in braces) and use the
 * helpers below, which docs/reference.md describes.
 *
 *   docs_examples SIM_URL SAMPLE_PDF WORK_DIR
 */
#define _POSIX_C_SOURCE 200809L
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <sga.h>

#define check(condition)                                                                  \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            fprintf(stderr, "docs example failed: %s (line %d)\n", #condition, __LINE__); \
            exit(1);                                                                      \
        }                                                                                 \
    } while (0)

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t arrived = PTHREAD_COND_INITIALIZER;
static int answers = 0; /* outcomes received */
static int taken = 0;   /* outcomes waited for */
static int last_event, last_code;
static char last_text[65536];

/* What the examples share. */
static SGA_WCHAR *sim_url, *sample_pdf, *png_base64;
static char signed_pdf[1024], upload_url[1024];
static int doc_id, seal_id, handle;
static char url[1024], code[64], file_key[256], print_id[64];

static void to_utf8(const SGA_WCHAR *in, char *out, size_t size) {
    size_t n = 0;
    for (; in && *in && n + 5 < size; ++in) {
        unsigned long c = *in;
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

/* UTF-8 (ASCII in these examples) to UTF-16, in one of four buffers. */
static const SGA_WCHAR *wide(const char *text) {
    static SGA_WCHAR buffers[4][1024];
    static int next = 0;
    SGA_WCHAR *out = buffers[next++ % 4];
    size_t i = 0;
    for (; text[i] && i + 1 < 1024; ++i) out[i] = (unsigned char)text[i];
    out[i] = 0;
    return out;
}

static void on_result(int event, int error_code, const SGA_WCHAR *text) {
    pthread_mutex_lock(&lock);
    last_event = event;
    last_code = error_code;
    to_utf8(text, last_text, sizeof last_text);
    ++answers;
    pthread_cond_broadcast(&arrived);
    pthread_mutex_unlock(&lock);
}

static void on_progress(double total, double received, double rate, int kind) {
    (void)total, (void)received, (void)rate, (void)kind;
}

/* Waits up to 30 s for the next answer and checks that it is event's, with
   error code 0 and an "errCode" of 0. */
static void wait_answer(int event) {
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 30;
    pthread_mutex_lock(&lock);
    while (answers == taken) {
        if (pthread_cond_timedwait(&arrived, &lock, &until) != 0) break;
    }
    const int got = answers > taken;
    taken = answers;
    pthread_mutex_unlock(&lock);
    if (!got) {
        fprintf(stderr, "docs example failed: no answer for event %d within 30 s\n", event);
        exit(1);
    }
    printf("event %d, error code %d: %s\n", last_event, last_code, last_text);
    fflush(stdout);
    check(last_event == event);
    check(last_code == 0);
    check(strstr(last_text, "\"errCode\":0") != NULL);
}

/* The first member name of the last answer as an integer or as a text. */
static int answer_int(const char *name) {
    char pattern[128];
    snprintf(pattern, sizeof pattern, "\"%s\":", name);
    const char *at = strstr(last_text, pattern);
    check(at != NULL);
    return atoi(at + strlen(pattern));
}

static void answer_text(const char *name, char *out, size_t size) {
    char pattern[128];
    snprintf(pattern, sizeof pattern, "\"%s\":\"", name);
    const char *at = strstr(last_text, pattern);
    check(at != NULL);
    at += strlen(pattern);
    size_t n = 0;
    while (at[n] && at[n] != '"' && n + 1 < size) {
        out[n] = at[n];
        ++n;
    }
    out[n] = '\0';
}

int main(int argc, char **argv) {
    check(argc == 4);
    static SGA_WCHAR url_buffer[1024], sample_buffer[1024], png_buffer[256];
    memcpy(url_buffer, wide(argv[1]), sizeof url_buffer);
    memcpy(sample_buffer, wide(argv[2]), sizeof sample_buffer);
    memcpy(png_buffer,
           wide("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="),
           sizeof png_buffer);
    sim_url = url_buffer;
    sample_pdf = sample_buffer;
    png_base64 = png_buffer;
    snprintf(signed_pdf, sizeof signed_pdf, "%s/signed.pdf", argv[3]);
    snprintf(upload_url, sizeof upload_url, "%s/sim/upload", argv[1]);
    int examples = 0;
#include EXAMPLES
    printf("%d examples ran\n", examples);
    return 0;
}
