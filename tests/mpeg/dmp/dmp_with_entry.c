/* A stand-in for the hardware encoder's library: its dispatcher writes each call it gets to
   the file named by ZT_DMP_LOG. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int32_t DigMPDispatcher(uint32_t command, uint32_t selector, void* parameter)
{
    const char* log = getenv("ZT_DMP_LOG");
    FILE* f = log ? fopen(log, "a") : NULL;
    if (f) {
        fprintf(f, "%c%c%c%c %u %d\n", (char)(command >> 24), (char)(command >> 16), (char)(command >> 8),
                (char)command, selector, parameter ? *(int32_t*)parameter : -1);
        fclose(f);
    }
    return 0;
}
