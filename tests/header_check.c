/* Compiled as strict C99: the public header must be usable from C. */
#include "sga.h"

static void SGA_CALL on_result(int eventNumber, int errorCode, const SGA_WCHAR *text) {
    (void)eventNumber;
    (void)errorCode;
    (void)text;
}

int sga_header_check(void);
int sga_header_check(void) {
    ResultCallback callback = on_result;
    return callback != 0 && SGA_MISSING_ARGUMENT == 5100 && SGA_EVENT_UPLOAD_PRINT_CTRL_INFO_BY_SN == 41 &&
           SGA_EVENT_CUSTOM_FIRST < SGA_EVENT_CUSTOM_LAST;
}
