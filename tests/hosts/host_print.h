/* What the test hosts print of each call, one format for the C and the C++ hosts, so that
 * their standard output can be compared byte for byte: numbers to 17 digits, texts with
 * every byte outside printable ASCII as \xNN. Valid C99 and C++. */
#ifndef TESSAL_TESTS_HOST_PRINT_H
#define TESSAL_TESTS_HOST_PRINT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

static void printStatus(const char* name, int status) { printf("\n== %s: %d\n", name, status); }

static void printNumberList(const char* label, const double* values, size_t count) {
    size_t i;
    printf("%s[%u]", label, (unsigned)count);
    for (i = 0; i < count; ++i) printf(" %.17g", values[i]);
    printf("\n");
}

static void printText(const char* data, size_t size) {
    size_t i;
    printf(" \"");
    for (i = 0; i < size; ++i) {
        unsigned char byte = (unsigned char)data[i];
        if (byte < 0x20 || byte >= 0x7f || byte == '"' || byte == '\\')
            printf("\\x%02X", byte);
        else
            printf("%c", byte);
    }
    printf("\"");
}

static void printDate(int32_t year, int32_t month, int32_t day, int32_t serial) {
    printf(" %d-%d-%d#%d", (int)year, (int)month, (int)day, (int)serial);
}

#endif
