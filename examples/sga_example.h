/*
 * sga_example.h: the helpers of the examples in libsga's reference
 * (reference.md), in one header of C99 for Linux and Windows. Include it in
 * place of <sga.h>, which it includes:
 *
 *   #include "sga_example.h"
 *
 *   cc -std=c11 example.c -I/usr/share/doc/libsga-dev/examples \
 *      $(pkg-config --cflags --libs sga) -pthread
 *
 * Texts:    sga_utf8_to_utf16, sga_utf16_to_utf8 (each a new copy, free it),
 *           wide (a UTF-16 copy kept until the program ends).
 * Session:  example_start (example_register: the helpers' result callback;
 *           example_platform: the platform's address, the first argument;
 *           SGA_SetInitUrl, SGA_Init), example_login.
 * Outcomes: wait_answer, wait_outcome, wait_late; answer_int, answer_text.
 * Files:    example_path, example_folder, example_file, sample_pdf,
 *           SAMPLE_PNG_BASE64.
 * check(condition) ends the program with status 1 when condition is false.
 *
 * Waiting. The library hands every outcome to the callback that was current
 * when its request was made; a callback learns nothing else about the
 * request. These helpers therefore keep a few result callbacks, each
 * registered under an id of its own, and one of them is current. A wait
 * that runs out abandons the current callback and makes the next one
 * current: an outcome that reaches an abandoned callback later is late (an
 * answer to a request that was given up), and wait_answer never takes it
 * for the answer of a later request. Requests made from several threads at
 * once need more than this: see "Late callbacks" in the reference.
 */
#ifndef SGA_EXAMPLE_H
#define SGA_EXAMPLE_H

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#ifndef _POSIX_C_SOURCE
#define _POSIX_C_SOURCE 200809L
#endif
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#endif
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sga.h>

/* ---- UTF-8 and UTF-16 ------------------------------------------------- */

/* UTF-8 to UTF-16 in a new buffer (free it); NULL for NULL. A byte that does
   not begin or continue a well-formed sequence becomes U+FFFD. */
static inline SGA_WCHAR *sga_utf8_to_utf16(const char *utf8) {
    const unsigned char *in = (const unsigned char *)utf8;
    SGA_WCHAR *out, *at;
    if (utf8 == NULL) return NULL;
    /* Never more code units than bytes. */
    out = (SGA_WCHAR *)malloc((strlen(utf8) + 1) * sizeof *out);
    if (out == NULL) return NULL;
    at = out;
    while (*in) {
        unsigned long c = *in;
        int more = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
        int i;
        if (more < 0) {
            *at++ = 0xFFFD;
            ++in;
            continue;
        }
        c &= more == 0 ? 0x7F : more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07;
        for (i = 1; i <= more; ++i) {
            if ((in[i] & 0xC0) != 0x80) break;
            c = (c << 6) | (in[i] & 0x3F);
        }
        /* Cut sequences, overlong forms, surrogates and values past U+10FFFF. */
        if (i <= more || (more == 2 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) ||
            (more == 3 && (c < 0x10000 || c > 0x10FFFF))) {
            *at++ = 0xFFFD;
            in += i;
            continue;
        }
        in += more + 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            *at++ = (SGA_WCHAR)(0xD800 + (c >> 10));
            *at++ = (SGA_WCHAR)(0xDC00 + (c & 0x3FF));
        } else {
            *at++ = (SGA_WCHAR)c;
        }
    }
    *at = 0;
    return out;
}

/* UTF-16 to UTF-8 in a new buffer (free it); NULL for NULL. An unpaired
   surrogate becomes U+FFFD. */
static inline char *sga_utf16_to_utf8(const SGA_WCHAR *utf16) {
    size_t n = 0;
    char *out, *at;
    if (utf16 == NULL) return NULL;
    while (utf16[n]) ++n;
    /* At most three bytes a code unit (four for a pair of two). */
    out = (char *)malloc(3 * n + 1);
    if (out == NULL) return NULL;
    at = out;
    for (; *utf16; ++utf16) {
        unsigned long c = (unsigned long)*utf16;
        if (c >= 0xD800 && c <= 0xDBFF && utf16[1] >= 0xDC00 && utf16[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + ((unsigned long)utf16[1] - 0xDC00);
            ++utf16;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            *at++ = (char)c;
        } else if (c < 0x800) {
            *at++ = (char)(0xC0 | (c >> 6));
            *at++ = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *at++ = (char)(0xE0 | (c >> 12));
            *at++ = (char)(0x80 | ((c >> 6) & 0x3F));
            *at++ = (char)(0x80 | (c & 0x3F));
        } else {
            *at++ = (char)(0xF0 | (c >> 18));
            *at++ = (char)(0x80 | ((c >> 12) & 0x3F));
            *at++ = (char)(0x80 | ((c >> 6) & 0x3F));
            *at++ = (char)(0x80 | (c & 0x3F));
        }
    }
    *at = '\0';
    return out;
}

/* ---- Failing --------------------------------------------------------- */

static inline void sga_example_fail(const char *what, const char *file, int line) {
    fprintf(stderr, "%s:%d: failed: %s\n", file, line, what);
    exit(1);
}
#define check(condition) ((condition) ? (void)0 : sga_example_fail(#condition, __FILE__, __LINE__))

/* ---- What the helpers keep -------------------------------------------- */

/* The result callbacks the helpers take turns with (see Waiting above). */
#define SGA_EXAMPLE_CALLBACKS 8

struct sga_outcome {
    int event;      /* the event number */
    int error_code; /* 0, or the transport's code */
    char *text;     /* the text as UTF-8, never NULL */
    int callback;   /* which of the helpers' callbacks it reached */
    struct sga_outcome *next;
};

/* A text of wide(), kept until the program ends. */
struct sga_kept {
    struct sga_kept *next;
    SGA_WCHAR text[];
};

struct sga_example_state {
#ifdef _WIN32
    SRWLOCK lock;
    CONDITION_VARIABLE arrived;
#else
    pthread_mutex_t lock;
    pthread_cond_t arrived;
#endif
    struct sga_outcome *first, *last; /* arrived, not yet taken, oldest first */
    struct sga_outcome *taken;        /* what the last wait returned */
    int ids[SGA_EXAMPLE_CALLBACKS];   /* callback id of each, 0 until registered */
    int current;                      /* the one requests are made with now */
    int registered;                   /* how many are registered */
    struct sga_kept *kept;            /* texts of wide() */
    int cleaning;                     /* the clean-up at exit is arranged */
    char folder[1024];                /* the folder of example_path, "" until made */
    char paths[16][1100];             /* files made there */
    int path_count;
};

static inline struct sga_example_state *sga_example_state(void) {
#ifdef _WIN32
    static struct sga_example_state state = {.lock = SRWLOCK_INIT, .arrived = CONDITION_VARIABLE_INIT};
#else
    static struct sga_example_state state = {.lock = PTHREAD_MUTEX_INITIALIZER, .arrived = PTHREAD_COND_INITIALIZER};
#endif
    return &state;
}

static inline void sga_example_lock(struct sga_example_state *s) {
#ifdef _WIN32
    AcquireSRWLockExclusive(&s->lock);
#else
    pthread_mutex_lock(&s->lock);
#endif
}

static inline void sga_example_unlock(struct sga_example_state *s) {
#ifdef _WIN32
    ReleaseSRWLockExclusive(&s->lock);
#else
    pthread_mutex_unlock(&s->lock);
#endif
}

/* Waits for a signal until the deadline (set by sga_example_deadline); 0 once it passed. */
#ifdef _WIN32
typedef ULONGLONG sga_example_time;
static inline sga_example_time sga_example_deadline(int milliseconds) { return GetTickCount64() + (ULONGLONG)milliseconds; }
static inline int sga_example_sleep_until(struct sga_example_state *s, sga_example_time deadline) {
    ULONGLONG now = GetTickCount64();
    if (now >= deadline) return 0;
    SleepConditionVariableSRW(&s->arrived, &s->lock, (DWORD)(deadline - now), 0);
    return 1;
}
#else
typedef struct timespec sga_example_time;
static inline sga_example_time sga_example_deadline(int milliseconds) {
    struct timespec at;
    clock_gettime(CLOCK_REALTIME, &at);
    at.tv_sec += milliseconds / 1000;
    at.tv_nsec += (long)(milliseconds % 1000) * 1000000L;
    if (at.tv_nsec >= 1000000000L) {
        at.tv_sec += 1;
        at.tv_nsec -= 1000000000L;
    }
    return at;
}
static inline int sga_example_sleep_until(struct sga_example_state *s, sga_example_time deadline) {
    return pthread_cond_timedwait(&s->arrived, &s->lock, &deadline) == 0;
}
#endif

static inline void sga_example_free_all(void) {
    struct sga_example_state *s = sga_example_state();
    int i;
    while (s->kept != NULL) {
        struct sga_kept *next = s->kept->next;
        free(s->kept);
        s->kept = next;
    }
    for (i = 0; i < s->path_count; ++i) remove(s->paths[i]);
#ifdef _WIN32
    if (s->folder[0]) RemoveDirectoryA(s->folder);
#else
    if (s->folder[0]) rmdir(s->folder);
#endif
}

/* A UTF-16 copy of a UTF-8 text, kept until the program ends. */
static inline const SGA_WCHAR *wide(const char *utf8) {
    struct sga_example_state *s = sga_example_state();
    SGA_WCHAR *converted = sga_utf8_to_utf16(utf8 != NULL ? utf8 : "");
    size_t n = 0;
    struct sga_kept *kept;
    check(converted != NULL);
    while (converted[n]) ++n;
    kept = (struct sga_kept *)malloc(sizeof *kept + (n + 1) * sizeof(SGA_WCHAR));
    check(kept != NULL);
    memcpy(kept->text, converted, (n + 1) * sizeof(SGA_WCHAR));
    free(converted);
    sga_example_lock(s);
    if (!s->cleaning) s->cleaning = atexit(sga_example_free_all) == 0;
    kept->next = s->kept;
    s->kept = kept;
    sga_example_unlock(s);
    return kept->text;
}

/* ---- The result callbacks --------------------------------------------- */

/* Runs on one of the library's delivery threads: copies the outcome (the
   text lives only during the call) and wakes the waiting thread. */
static inline void sga_example_arrived(int callback, int event, int error_code, const SGA_WCHAR *text) {
    struct sga_example_state *s = sga_example_state();
    struct sga_outcome *outcome = (struct sga_outcome *)malloc(sizeof *outcome);
    char *utf8 = sga_utf16_to_utf8(text);
    if (outcome == NULL) return;
    outcome->event = event;
    outcome->error_code = error_code;
    outcome->text = utf8 != NULL ? utf8 : (char *)calloc(1, 1);
    outcome->callback = callback;
    outcome->next = NULL;
    sga_example_lock(s);
    if (s->last != NULL) {
        s->last->next = outcome;
    } else {
        s->first = outcome;
    }
    s->last = outcome;
#ifdef _WIN32
    WakeAllConditionVariable(&s->arrived);
#else
    pthread_cond_broadcast(&s->arrived);
#endif
    sga_example_unlock(s);
}

/* One function per callback: the function is what tells them apart. */
#define SGA_EXAMPLE_CALLBACK(n) \
    static inline void SGA_CALL sga_example_callback_##n(int event, int error_code, const SGA_WCHAR *text) { \
        sga_example_arrived(n, event, error_code, text);                                                 \
    }
SGA_EXAMPLE_CALLBACK(0)
SGA_EXAMPLE_CALLBACK(1)
SGA_EXAMPLE_CALLBACK(2)
SGA_EXAMPLE_CALLBACK(3)
SGA_EXAMPLE_CALLBACK(4)
SGA_EXAMPLE_CALLBACK(5)
SGA_EXAMPLE_CALLBACK(6)
SGA_EXAMPLE_CALLBACK(7)
#undef SGA_EXAMPLE_CALLBACK

/* Registers the next callback and makes it current; the caller holds the lock. */
static inline void sga_example_next_callback(struct sga_example_state *s) {
    static const ResultCallback callbacks[SGA_EXAMPLE_CALLBACKS] = {
        sga_example_callback_0, sga_example_callback_1, sga_example_callback_2, sga_example_callback_3,
        sga_example_callback_4, sga_example_callback_5, sga_example_callback_6, sga_example_callback_7};
    if (s->registered == SGA_EXAMPLE_CALLBACKS) {
        fprintf(stderr, "gave up on %d waits: no callback left for new requests\n", SGA_EXAMPLE_CALLBACKS);
        exit(1);
    }
    s->current = s->registered++;
    SGA_SetCallback(callbacks[s->current], &s->ids[s->current], 0, 0);
}

/* ---- Waiting for outcomes --------------------------------------------- */

/* Takes the first outcome that reached the current callback (of the given
   event, or of any when event is 0); the caller holds the lock. */
static inline struct sga_outcome *sga_example_take(struct sga_example_state *s, int event, int late) {
    struct sga_outcome **link = &s->first, *found = NULL;
    for (; *link != NULL; link = &(*link)->next) {
        struct sga_outcome *o = *link;
        if ((late ? o->callback != s->current : o->callback == s->current) && (event == 0 || o->event == event)) {
            found = o;
            *link = o->next;
            break;
        }
    }
    if (found == NULL) return NULL;
    if (s->last == found) {
        s->last = NULL;
        for (link = &s->first; *link != NULL; link = &(*link)->next) s->last = *link;
    }
    if (s->taken != NULL) {
        free(s->taken->text);
        free(s->taken);
    }
    s->taken = found;
    return found;
}

static inline const struct sga_outcome *sga_example_wait(int event, int milliseconds, int late) {
    struct sga_example_state *s = sga_example_state();
    sga_example_time deadline = sga_example_deadline(milliseconds);
    struct sga_outcome *found;
    sga_example_lock(s);
    while ((found = sga_example_take(s, event, late)) == NULL) {
        if (!sga_example_sleep_until(s, deadline)) {
            found = sga_example_take(s, event, late);
            break;
        }
    }
    /* Given up: outcomes that reach this callback from now on are late. */
    if (found == NULL && !late) sga_example_next_callback(s);
    sga_example_unlock(s);
    return found;
}

/* The next outcome of the requests made since the last wait that ran out,
   waiting up to milliseconds; NULL when none came (the requests' outcomes
   are then late). Valid until the next wait. */
static inline const struct sga_outcome *wait_outcome(int milliseconds) { return sga_example_wait(0, milliseconds, 0); }

/* An outcome that came late (for a request whose wait ran out), waiting up to
   milliseconds; NULL when none came. Valid until the next wait. */
static inline const struct sga_outcome *wait_late(int milliseconds) { return sga_example_wait(0, milliseconds, 1); }

/* True when the answer's "errCode" is 0 (as a number or a text). */
static inline int sga_example_err_code_is_zero(const char *text) {
    const char *at = strstr(text, "\"errCode\"");
    if (at == NULL) return 0;
    at += strlen("\"errCode\"");
    while (*at == ' ' || *at == ':' || *at == '"') ++at;
    return at[0] == '0' && (at[1] < '0' || at[1] > '9');
}

/* Waits up to 30 s for the answer of event, prints it, and ends the program
   unless it came with error code 0 and an "errCode" of 0. Returns the
   answer (UTF-8), valid until the next wait. */
static inline const char *wait_answer(int event) {
    const struct sga_outcome *outcome = sga_example_wait(event, 30000, 0);
    if (outcome == NULL) {
        fprintf(stderr, "no answer for event %d within 30 s\n", event);
        exit(1);
    }
    printf("event %d, error code %d: %s\n", outcome->event, outcome->error_code, outcome->text);
    fflush(stdout);
    check(outcome->error_code == 0);
    check(sga_example_err_code_is_zero(outcome->text));
    return outcome->text;
}

/* ---- Reading an answer ------------------------------------------------ */

/* Where the value of the first member called name begins; NULL without one. */
static inline const char *sga_example_member(const char *answer, const char *name) {
    size_t length = strlen(name);
    const char *at = answer;
    while ((at = strstr(at, "\"")) != NULL) {
        const char *after = at + 1 + length;
        if (strncmp(at + 1, name, length) == 0 && *after == '"') {
            ++after;
            while (*after == ' ') ++after;
            if (*after == ':') {
                ++after;
                while (*after == ' ') ++after;
                return after;
            }
        }
        ++at;
    }
    return NULL;
}

/* The first member called name, a number; ends the program without one. */
static inline long answer_int(const char *answer, const char *name) {
    const char *at = sga_example_member(answer, name);
    char *end;
    long value;
    if (at != NULL && *at == '"') ++at;
    check(at != NULL);
    value = strtol(at, &end, 10);
    check(end != at);
    return value;
}

/* The first member called name, a text, into buffer (cut to size, JSON
   escapes of quotes, backslashes and slashes undone); ends the program
   without one. */
static inline char *answer_text(const char *answer, const char *name, char *buffer, size_t size) {
    const char *at = sga_example_member(answer, name);
    size_t n = 0;
    check(at != NULL && *at == '"');
    for (++at; *at && *at != '"' && n + 1 < size; ++at) {
        if (*at == '\\' && (at[1] == '"' || at[1] == '\\' || at[1] == '/')) ++at;
        buffer[n++] = *at;
    }
    buffer[n] = '\0';
    return buffer;
}

/* ---- A session --------------------------------------------------------- */

/* Registers the helpers' first result callback and makes it current (once). */
static inline void example_register(void) {
    struct sga_example_state *s = sga_example_state();
    sga_example_lock(s);
    if (s->registered == 0) sga_example_next_callback(s);
    sga_example_unlock(s);
}

/* The platform's address: the first argument of the program (for sga-sim
   the URL it prints); ends the program with status 2 without one. */
static inline const char *example_platform(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s PLATFORM_URL   (for example the URL sga-sim prints)\n", argc > 0 ? argv[0] : "example");
        exit(2);
    }
    return argv[1];
}

/* Registers the helpers' result callback, points discovery at the platform
   named by the first argument and initialises the library. */
static inline void example_start(int argc, char **argv) {
    const char *platform = example_platform(argc, argv);
    example_register();
    check(SGA_SetInitUrl(wide(platform), 3) == SGA_OK);
    check(SGA_Init(wide("demo-project"), wide("demo-secret")) == SGA_OK);
    wait_answer(SGA_EVENT_INIT);
}

/* An account login (type 0) that must succeed. */
static inline void example_login(const char *user, const char *password) {
    check(SGA_Login(wide(user), wide(password), 0) == SGA_OK);
    wait_answer(SGA_EVENT_LOGIN);
    check(SGA_IsLogin() == 1);
}

/* ---- Files ------------------------------------------------------------- */

/* Makes the private folder on first use; the caller holds the lock. */
static inline void sga_example_make_folder(struct sga_example_state *s) {
    if (s->folder[0] != '\0') return;
#ifdef _WIN32
    {
        char base[MAX_PATH];
        DWORD n = GetTempPathA(MAX_PATH, base);
        check(n > 0 && n < MAX_PATH);
        snprintf(s->folder, sizeof s->folder, "%ssga-example-%lu", base, (unsigned long)GetCurrentProcessId());
        check(CreateDirectoryA(s->folder, NULL));
    }
#else
    {
        const char *base = getenv("TMPDIR");
        snprintf(s->folder, sizeof s->folder, "%s/sga-example-XXXXXX", base != NULL && base[0] ? base : "/tmp");
        check(mkdtemp(s->folder) != NULL);
    }
#endif
    if (!s->cleaning) s->cleaning = atexit(sga_example_free_all) == 0;
}

#ifdef _WIN32
#define SGA_EXAMPLE_SEPARATOR "\\"
#else
#define SGA_EXAMPLE_SEPARATOR "/"
#endif

/* A path for name in a private folder made on first use; the folder and the
   files named there are removed when the program ends. */
static inline const char *example_path(const char *name) {
    struct sga_example_state *s = sga_example_state();
    char *path;
    sga_example_lock(s);
    sga_example_make_folder(s);
    check(s->path_count < 16);
    path = s->paths[s->path_count++];
    snprintf(path, sizeof s->paths[0], "%s" SGA_EXAMPLE_SEPARATOR "%s", s->folder, name);
    sga_example_unlock(s);
    return path;
}

/* The private folder of example_path, with a separator at its end. */
static inline const char *example_folder(void) {
    static char folder[1100];
    struct sga_example_state *s = sga_example_state();
    sga_example_lock(s);
    sga_example_make_folder(s);
    snprintf(folder, sizeof folder, "%s" SGA_EXAMPLE_SEPARATOR, s->folder);
    sga_example_unlock(s);
    return folder;
}

/* Writes content to name in the private folder; returns its path. */
static inline const char *example_file(const char *name, const char *content) {
    const char *path = example_path(name);
    FILE *file = fopen(path, "wb");
    check(file != NULL);
    check(fwrite(content, 1, strlen(content), file) == strlen(content));
    check(fclose(file) == 0);
    return path;
}

/* The path of a one-page PDF written for the examples. */
static inline const char *sample_pdf(void) {
    static const char pdf[] =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "trailer << /Root 1 0 R >>\n"
        "%%EOF\n";
    return example_file("sample.pdf", pdf);
}

/* A seal image: a 1x1 PNG as Base64 text. */
#define SAMPLE_PNG_BASE64 \
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="

#endif /* SGA_EXAMPLE_H */
