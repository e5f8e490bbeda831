/*
 * Answers that the Windows build's own libcurl (static, Schannel, zlib, as
 * sga.dll links it) must take as Debian's libcurl does on Linux.
 *
 * A folded first header line (it begins with a blank, so it continues a
 * header that this answer does not have), on a handle that carried one
 * transfer after another: it must end as it does on a fresh handle,
 * whatever the handle's previous answer had. libcurl's header store once
 * kept its last record across transfers, so that line was appended to a
 * freed record of the previous answer. Every case runs once with a fresh
 * easy handle per request and once with one handle for all, and the
 * outcomes must agree; run under cmake/wine-run, whose heap checks fail the
 * run on a use of freed memory even when the outcomes agree.
 *
 * Bodies in a Content-Encoding (gzip, deflate): decoded through zlib.
 *
 * A server thread answers each request with the next answer of a case, on
 * whatever connection asks. Prints one line a case; exit status 1 when a
 * case goes otherwise.
 */
#include <winsock2.h>
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <curl/curl.h>

struct answer {
    const char *bytes;
    int length;
};
#define ANSWER(text) {text, (int)sizeof text - 1}

static const struct answer normal_answer = ANSWER("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
static const struct answer folded_answer = ANSWER("HTTP/1.1 200 OK\r\n folded: x\r\nContent-Length: 2\r\n\r\n{}");
/* {"errCode":0}, compressed by gzip and by zlib's deflate. */
static const char decoded_body[] = "{\"errCode\":0}";
static const struct answer gzip_answer = ANSWER(
    "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 33\r\n\r\n"
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xab\x56\x4a\x2d\x2a\x72\xce\x4f\x49\x55\xb2\x32\xa8\x05\x00\xbc\x34"
    "\x47\x61\x0d\x00\x00\x00");
static const struct answer deflate_answer = ANSWER(
    "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\nContent-Length: 21\r\n\r\n"
    "\x78\x9c\xab\x56\x4a\x2d\x2a\x72\xce\x4f\x49\x55\xb2\x32\xa8\x05\x00\x20\x36\x04\x6b");

#define MAX_ANSWERS 4

struct server {
    SOCKET listener;
    const struct answer *answers[MAX_ANSWERS];
    int count;
};

/* Reads one request head; 0 when the peer closed or failed first. */
static int read_request(SOCKET peer) {
    char head[4096];
    size_t used = 0;
    while (used < sizeof head - 1) {
        int got = recv(peer, head + used, (int)(sizeof head - 1 - used), 0);
        if (got <= 0) return 0;
        used += (size_t)got;
        head[used] = '\0';
        if (strstr(head, "\r\n\r\n") != NULL) return 1;
    }
    return 0;
}

static DWORD WINAPI serve(void *argument) {
    struct server *server = argument;
    int next = 0;
    while (next < server->count) {
        SOCKET peer = accept(server->listener, NULL, NULL);
        if (peer == INVALID_SOCKET) return 0; /* the listener was closed */
        while (next < server->count && read_request(peer)) {
            const struct answer *answer = server->answers[next++];
            send(peer, answer->bytes, answer->length, 0);
        }
        /* The last answer's connection stays open until the client ends it. */
        if (next == server->count) read_request(peer);
        closesocket(peer);
    }
    return 0;
}

/* The body of the last answer, cut to what fits. */
static char body[256];
static size_t body_length;

static size_t keep(char *data, size_t size, size_t count, void *unused) {
    size_t n = size * count;
    (void)unused;
    if (n > sizeof body - 1 - body_length) n = sizeof body - 1 - body_length;
    memcpy(body + body_length, data, n);
    body_length += n;
    body[body_length] = '\0';
    return size * count;
}

static CURLcode fetch(CURL *handle, const char *url, long *connects) {
    CURLcode result;
    curl_easy_reset(handle);
    curl_easy_setopt(handle, CURLOPT_URL, url);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 10000L);
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, keep);
    body_length = 0;
    body[0] = '\0';
    result = curl_easy_perform(handle);
    *connects = 0;
    curl_easy_getinfo(handle, CURLINFO_NUM_CONNECTS, connects);
    return result;
}

/* Runs a case's requests against a server of its own; results[i] is the
   outcome of request i, reused_connections the requests that found a kept
   connection. 0 when the server could not be started. */
static int run(const struct answer *const *answers, int count, int one_handle, CURLcode *results, int *reused_connections) {
    struct server server;
    struct sockaddr_in address;
    int length = sizeof address;
    char url[64];
    HANDLE thread;
    CURL *kept = NULL;
    int i;

    server.count = count;
    for (i = 0; i < count; ++i) server.answers[i] = answers[i];
    server.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server.listener == INVALID_SOCKET || bind(server.listener, (struct sockaddr *)&address, sizeof address) != 0 ||
        listen(server.listener, 8) != 0 || getsockname(server.listener, (struct sockaddr *)&address, &length) != 0)
        return 0;
    snprintf(url, sizeof url, "http://127.0.0.1:%u/", (unsigned)ntohs(address.sin_port));
    thread = CreateThread(NULL, 0, serve, &server, 0, NULL);
    if (thread == NULL) return 0;

    *reused_connections = 0;
    if (one_handle) kept = curl_easy_init();
    for (i = 0; i < count; ++i) {
        CURL *handle = one_handle ? kept : curl_easy_init();
        long connects = 0;
        results[i] = fetch(handle, url, &connects);
        if (connects == 0) ++*reused_connections;
        if (!one_handle) curl_easy_cleanup(handle);
    }
    if (one_handle) curl_easy_cleanup(kept);
    closesocket(server.listener);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    return 1;
}

int main(void) {
    static const struct {
        const char *name;
        const struct answer *answers[MAX_ANSWERS];
        int count;
    } cases[] = {
        {"normal, then folded", {&normal_answer, &folded_answer}, 2},
        {"folded, normal, folded", {&folded_answer, &normal_answer, &folded_answer}, 3},
        {"normal, normal, folded", {&normal_answer, &normal_answer, &folded_answer}, 3},
    };
    static const struct {
        const char *name;
        const struct answer *answer;
    } encoded[] = {
        {"gzip", &gzip_answer},
        {"deflate", &deflate_answer},
    };
    int failed = 0;
    size_t c;
    int i;

    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) return 1;
    for (c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        CURLcode fresh[MAX_ANSWERS], reused[MAX_ANSWERS];
        int fresh_kept = 0, reused_kept = 0;
        int same = 1;
        if (!run(cases[c].answers, cases[c].count, 0, fresh, &fresh_kept) ||
            !run(cases[c].answers, cases[c].count, 1, reused, &reused_kept)) {
            fprintf(stderr, "the loopback server could not start\n");
            return 1;
        }
        for (i = 0; i < cases[c].count; ++i) same = same && fresh[i] == reused[i];
        printf("   %-24s fresh handles:", cases[c].name);
        for (i = 0; i < cases[c].count; ++i) printf(" %d", (int)fresh[i]);
        printf("  one handle:");
        for (i = 0; i < cases[c].count; ++i) printf(" %d", (int)reused[i]);
        printf("  (%d on a kept connection)  %s\n", reused_kept, same ? "same" : "DIFFERENT");
        if (!same) failed = 1;
    }
    for (c = 0; c < sizeof encoded / sizeof encoded[0]; ++c) {
        CURLcode result;
        int kept = 0;
        int decoded;
        if (!run(&encoded[c].answer, 1, 0, &result, &kept)) {
            fprintf(stderr, "the loopback server could not start\n");
            return 1;
        }
        decoded = result == CURLE_OK && strcmp(body, decoded_body) == 0;
        printf("   Content-Encoding: %-8s %d, %s\n", encoded[c].name, (int)result, decoded ? "decoded" : "NOT DECODED");
        if (!decoded) failed = 1;
    }
    curl_global_cleanup();
    return failed;
}
