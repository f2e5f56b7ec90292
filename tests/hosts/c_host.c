/* The calls of export_host.cpp made by a host in plain C on the C interface: its standard
 * output must be the same bytes as that of the host calling the adapter's exports. Each
 * output starts as the host's own memory, so that what the library keeps, resizes, appends
 * to or empties shows; the library's results are freed at the end of each call. */

#include <string.h>

#include <tessal/tessal_c.h>

#include "host_print.h"

/* Expands to two arguments, the text and its length without the terminator: TEXT("acct") passes
   "acct", 4 and TEXT("") passes a length of 0. It needs a literal or a char array. On a pointer,
   sizeof would give the pointer's size, which is why underlying and date are passed with strlen
   instead. */
#define TEXT(literal) literal, sizeof(literal) - 1

/* Must stay an array, not a pointer, for TEXT(kServers) to pass the 17 characters of the path. */
static const char kServers[] = "C:\\Vendor\\servers";

/* An empty list may have a null values pointer: with count 0 the shared printer reads no element. */
static void printNumbers(const char* label, const tessal_numbers* numbers) {
    printNumberList(label, numbers->values, numbers->count);
}

static void printRows(const char* label, const tessal_number_rows* rows) {
    size_t i;
    printf("%s rows %u\n", label, (unsigned)rows->count);
    for (i = 0; i < rows->count; ++i)
        printNumberList(" ", rows->rows[i].values, rows->rows[i].count);
}

/* Prints each row on one line by stated sizes, not up to a terminator, so the three bytes a, zero,
   b come out as "a\x00b". */
static void printTextRows(const tessal_text_rows* rows) {
    size_t i, j;
    printf("texts rows %u\n", (unsigned)rows->count);
    for (i = 0; i < rows->count; ++i) {
        printf(" [%u]", (unsigned)rows->rows[i].count);
        for (j = 0; j < rows->rows[i].count; ++j)
            printText(rows->rows[i].items[j].data, rows->rows[i].items[j].size);
        printf("\n");
    }
}

/* Takes a pointer and a count rather than a tessal_dates, because closesOn prints its plain
   request array through it too. */
static void printDates(const tessal_date* dates, size_t count) {
    size_t i;
    printf("dates[%u]", (unsigned)count);
    for (i = 0; i < count; ++i)
        printDate(dates[i].year, dates[i].month, dates[i].day, dates[i].serial);
    printf("\n");
}

/* Sets up both outputs on the stack, calls one of the two entry points, then prints before
   freeing. With path set the call takes one more text, the servers directory; everything else is
   the same, so the two forms can be compared directly. */
static void options(const char* underlying, int path) {
    /* These starting values must equal those of options in export_host.cpp: whatever a call leaves
       in place is printed, and a difference here would show as a difference between the hosts. */
    double data[7] = {9.25, 9.25, 9.25, 9.25, 9.25, 9.25, 9.25};
    double row0[8] = {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5};
    double row1[1] = {-1.0};
    tessal_number_row rowList[2];
    tessal_numbers underlyingData;
    tessal_number_rows optionRows;
    int status;
    rowList[0].values = row0;
    rowList[0].count = 8;
    rowList[1].values = row1;
    rowList[1].count = 1;
    underlyingData.values = data;
    underlyingData.count = 7;
    /* The values are this function's own array, so storage starts null; the other preset lists and
       rows are set up the same way. */
    underlyingData.storage = NULL;
    optionRows.rows = rowList;
    optionRows.count = 2;
    optionRows.storage = NULL;
    if (path)
        status = tessal_get_OptionData_FromChoice_Path(
            TEXT("acct"), TEXT("secret"), TEXT(kServers), TEXT("2024-02-15"), TEXT("2024-03-15"),
            underlying, strlen(underlying), TEXT(""), &underlyingData, &optionRows);
    else
        status = tessal_get_OptionData_FromChoice(
            TEXT("acct"), TEXT("secret"), TEXT("2024-02-15"), TEXT("2024-03-15"), underlying,
            strlen(underlying), TEXT(""), &underlyingData, &optionRows);
    printStatus(path ? "get_OptionData_FromChoice_Path" : "get_OptionData_FromChoice", status);
    printNumbers("underlyingData", &underlyingData);
    printRows("optionRows", &optionRows);
    tessal_free_numbers(&underlyingData);
    tessal_free_number_rows(&optionRows);
}

/* Covers outputs of three shapes in one call: a single number, rows of numbers with an empty one
   in the middle, and rows of texts. */
static void bonds(int path) {
    double preset = -4.0;
    double terms0[2] = {11.0, 12.0};
    double terms2[1] = {13.0};
    tessal_number_row termRows[3];
    char kept[] = "kept";
    /* Has no terminator and holds a zero byte, so only the size of 3 given below describes it;
       strlen would stop after 1. */
    char withNul[] = {'a', '\0', 'b'};
    char x[] = "x";
    tessal_text info0[2];
    tessal_text info1[1];
    tessal_text_row infoRows[2];
    tessal_number_rows bondTerms;
    tessal_text_rows bondInfo;
    int status;
    termRows[0].values = terms0;
    termRows[0].count = 2;
    /* The C form of the empty vector in the C++ host: a null pointer with count 0, printed as "
       [0]" if the row is kept. */
    termRows[1].values = NULL;
    termRows[1].count = 0;
    termRows[2].values = terms2;
    termRows[2].count = 1;
    info0[0].data = kept;
    /* Sizes leave out the terminator: the array kept has 5 bytes, its text 4. */
    info0[0].size = 4;
    info0[1].data = withNul;
    info0[1].size = 3;
    info1[0].data = x;
    info1[0].size = 1;
    infoRows[0].items = info0;
    infoRows[0].count = 2;
    infoRows[1].items = info1;
    infoRows[1].count = 1;
    bondTerms.rows = termRows;
    bondTerms.count = 3;
    bondTerms.storage = NULL;
    bondInfo.rows = infoRows;
    bondInfo.count = 2;
    bondInfo.storage = NULL;
    if (path)
        status = tessal_get_ConvertibleBondData_FromChoice_Path(
            TEXT("acct"), TEXT("secret"), TEXT(kServers), TEXT("2024-03-15"), TEXT(""), &preset,
            &bondTerms, &bondInfo);
    else
        status = tessal_get_ConvertibleBondData_FromChoice(TEXT("acct"), TEXT("secret"),
                                                           TEXT("2024-03-15"), TEXT(""), &preset,
                                                           &bondTerms, &bondInfo);
    printStatus(
        path ? "get_ConvertibleBondData_FromChoice_Path" : "get_ConvertibleBondData_FromChoice",
        status);
    /* A lone number is printed as a list of one, so an untouched preset reads "presetValue[1] -4". */
    printNumberList("presetValue", &preset, 1);
    printRows("bondTerms", &bondTerms);
    printTextRows(&bondInfo);
    tessal_free_number_rows(&bondTerms);
    tessal_free_text_rows(&bondInfo);
}

/* The date comes from main as a pointer, so it is passed with strlen. The row and the yield are
   preset, so a call that fails shows what it did to each. */
static void bondHistory(const char* date, int path) {
    double row0[3] = {1.0, 2.0, 3.0};
    tessal_number_row rowList[1];
    tessal_number_rows priceRows;
    double yield = 42.0;
    int status;
    rowList[0].values = row0;
    rowList[0].count = 3;
    priceRows.rows = rowList;
    priceRows.count = 1;
    priceRows.storage = NULL;
    if (path)
        status = tessal_update_EachConvertibleBond_FromChoice_Path(
            TEXT("acct"), TEXT("secret"), TEXT(kServers), date, strlen(date), TEXT("600000.SH"),
            &priceRows, &yield);
    else
        status = tessal_update_EachConvertibleBond_FromChoice(TEXT("acct"), TEXT("secret"), date,
                                                              strlen(date), TEXT("600000.SH"),
                                                              &priceRows, &yield);
    printStatus(path ? "update_EachConvertibleBond_FromChoice_Path"
                     : "update_EachConvertibleBond_FromChoice",
                status);
    printRows("priceRows", &priceRows);
    printNumberList("dividendYield", &yield, 1);
    tessal_free_number_rows(&priceRows);
}

static void closes(void) {
    /* The serial is written out by hand, while the C++ host gets it from makeDate; the two must
       agree, as printDate prints it. */
    tessal_date first[1] = {{2020, 1, 2, 43832}};
    double values[2] = {1.25, 2.5};
    tessal_dates dates;
    tessal_numbers closeList;
    int status;
    dates.values = first;
    dates.count = 1;
    dates.storage = NULL;
    closeList.values = values;
    closeList.count = 2;
    closeList.storage = NULL;
    status = tessal_get_EquityCloseData_FromChoice(TEXT("acct"), TEXT("secret"), TEXT("2024-03-01"),
                                                   TEXT("2024-03-15"), TEXT("600000.SH"), &dates,
                                                   &closeList);
    printStatus("get_EquityCloseData_FromChoice", status);
    printDates(dates.values, dates.count);
    printNumbers("closes", &closeList);
    tessal_free_dates(&dates);
    tessal_free_numbers(&closeList);
}

/* The requested dates are an input: they are const, passed with their count, and not freed. The
   list of closes starts with six values against four dates, so a leftover tail would show. */
static void closesOn(void) {
    /* Deliberately out of order: Saturday 10 February, Friday 15 March, a day in 2023 before the
       start date of the call, then Saturday 9 March. */
    const tessal_date requested[4] = {
        {2024, 2, 10, 45332}, {2024, 3, 15, 45366}, {2023, 1, 1, 44927}, {2024, 3, 9, 45360}};
    double values[6] = {7.0, 8.0, 9.0, 10.0, 11.0, 12.0};
    tessal_numbers closeList;
    int status;
    closeList.values = values;
    closeList.count = 6;
    closeList.storage = NULL;
    status = tessal_get_SpecificEquityCloseData_FromChoice(
        TEXT("acct"), TEXT("secret"), TEXT("2024-02-01"), TEXT("2024-03-15"), TEXT("600000.SH"),
        requested, 4, &closeList);
    printStatus("get_SpecificEquityCloseData_FromChoice", status);
    printDates(requested, 4);
    printNumbers("closes", &closeList);
    tessal_free_numbers(&closeList);
}

int main(void) {
    tessal_string directory;
    /* Checked before any call that passes a structure, since a library of another interface
       version might lay them out differently. On a mismatch the host prints both versions and
       returns 1. */
    if (tessal_interface_version() != TESSAL_C_INTERFACE_VERSION) {
        printf("interface version %d, header %d\n", tessal_interface_version(),
               TESSAL_C_INTERFACE_VERSION);
        return 1;
    }
    /* The calls and their order must match main in export_host.cpp, as the two outputs are
       compared byte for byte. */
    options("510050.SH", 0);
    options("510300.SH", 1);
    options("999999.XX", 0);
    bonds(0);
    bonds(1);
    bondHistory("2024-03-15", 0);
    bondHistory("2024/3/15", 1);
    bondHistory("not a date", 0);
    closes();
    closesOn();
    /* The function has no outputs to show, only a status. The call is an argument of printStatus,
       so it finishes before the status line is printed. */
    printStatus(
        "get_FXData_FromChoice",
        tessal_get_FXData_FromChoice(TEXT("a"), TEXT("b"), TEXT("c"), TEXT("d"), TEXT("e")));
    printStatus("get_FXData_FromChoice_Path",
                tessal_get_FXData_FromChoice_Path(TEXT("a"), TEXT("b"), TEXT("c"), TEXT("d"),
                                                  TEXT("e"), TEXT("f")));
    directory.data = NULL;
    directory.size = 0;
    directory.storage = NULL;
    /* The status here is the host's own: 0 if the function returns the very pointer it was given,
       1 if not. */
    printStatus("test_cwd", tessal_test_cwd(&directory) == &directory ? 0 : 1);
    printf("directory");
    printText(directory.data, directory.size);
    printf("\n");
    tessal_free_string(&directory);
    return 0;
}
