/* A minimal host: one MRXT call converting INPUT to DOCUMENT, then the
 * status and, with --rss, the peak resident memory of the process. */
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>

#include "mrxt/mrxt.h"

static int16_t keepGoing(int16_t percent) {
    (void)percent;
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s INPUT DOCUMENT [--rss]\n", argv[0]);
        return 64;
    }
    int16_t status = MRXT(argv[1], argv[2], "1.0", "", keepGoing);
    if (argc > 3 && strcmp(argv[3], "--rss") == 0) {
        struct rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        printf("%ld\n", usage.ru_maxrss); /* KiB */
    }
    return status == 0 || status == 12 ? 0 : status;
}
