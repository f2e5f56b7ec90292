// A host that calls all eleven functions against the simulated market, with outputs that
// already hold rows, and prints each status and every output. Built two ways from this one
// source: on the adapter's exports (TessalDataAPI.h), and with TESSAL_HOST_PORTABLE on the
// C++ face over the C interface, as a host of another compiler or standard library builds
// it; the two programs' standard output, the adapter's own lines included, must be the same
// bytes. The difference between the two is the include and the namespace.

#include <string>
#include <vector>

#if defined(TESSAL_HOST_PORTABLE)
#include <tessal/portable.hpp>
using namespace tessal::portable;
using tessal::portable::makeDate;
#else
#include <tessal/TessalDataAPI.h>
using tessal::makeDate;
#endif

#include "host_print.h"

namespace {

// The account and password must be the texts the C host passes, so that both hosts make the same
// calls.
const std::string account = "acct";
const std::string password = "secret";

// Hands the vector over as pointer and count, the form the printer shared with the C host takes;
// an empty vector prints "[0]" after its label.
void printNumbers(const char* label, const std::vector<double>& values) {
    printNumberList(label, values.data(), values.size());
}

void printRows(const char* label, const std::vector<std::vector<double>>& rows) {
    std::printf("%s rows %u\n", label, static_cast<unsigned>(rows.size()));
    for (const std::vector<double>& row : rows) printNumbers(" ", row);
}

// Passes each text's size along, so a zero byte inside it is printed as \x00 and does not end it.
void printTextRows(const std::vector<std::vector<std::string>>& rows) {
    std::printf("texts rows %u\n", static_cast<unsigned>(rows.size()));
    for (const std::vector<std::string>& row : rows) {
        std::printf(" [%u]", static_cast<unsigned>(row.size()));
        for (const std::string& text : row) printText(text.data(), text.size());
        std::printf("\n");
    }
}

void printDates(const std::vector<Date>& dates) {
    std::printf("dates[%u]", static_cast<unsigned>(dates.size()));
    for (const Date& d : dates) printDate(d.year, d.month, d.day, d.serial);
    std::printf("\n");
}

// The outputs are passed by reference and already hold values, so the print shows whether a call
// kept, replaced or extended them. The conditional makes only the call that path selects.
void options(const char* underlying, bool path) {
    std::vector<double> data(7, 9.25);
    // Rows of unequal length, eight values and one, so that a kept row can be told from a resized
    // one.
    std::vector<std::vector<double>> rows{{1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5}, {-1.0}};
    const int status = path ? get_OptionData_FromChoice_Path(
                                  account, password, "C:\\Vendor\\servers", "2024-02-15",
                                  "2024-03-15", underlying, "", data, rows)
                            : get_OptionData_FromChoice(account, password, "2024-02-15",
                                                        "2024-03-15", underlying, "", data, rows);
    printStatus(path ? "get_OptionData_FromChoice_Path" : "get_OptionData_FromChoice", status);
    printNumbers("underlyingData", data);
    printRows("optionRows", rows);
}

void bonds(const char* date, bool path) {
    double preset = -4.0;
    std::vector<std::vector<double>> terms{{11.0, 12.0}, {}, {13.0}};
    // The length of 3 is needed: built from the literal alone, the string would end at the zero
    // byte and hold just "a".
    std::vector<std::vector<std::string>> info{{"kept", std::string("a\0b", 3)}, {"x"}};
    const int status =
        path ? get_ConvertibleBondData_FromChoice_Path(account, password, "C:\\Vendor\\servers",
                                                       date, "", preset, terms, info)
             : get_ConvertibleBondData_FromChoice(account, password, date, "", preset, terms, info);
    printStatus(
        path ? "get_ConvertibleBondData_FromChoice_Path" : "get_ConvertibleBondData_FromChoice",
        status);
    printNumberList("presetValue", &preset, 1);
    printRows("bondTerms", terms);
    printTextRows(info);
}

void bondHistory(const char* date, bool path) {
    std::vector<std::vector<double>> rows{{1.0, 2.0, 3.0}};
    // A value easy to recognise: if the call does not write the yield, the line reads
    // "dividendYield[1] 42".
    double yield = 42.0;
    const int status =
        path ? update_EachConvertibleBond_FromChoice_Path(account, password, "C:\\Vendor\\servers",
                                                          date, "600000.SH", rows, yield)
             : update_EachConvertibleBond_FromChoice(account, password, date, "600000.SH", rows,
                                                     yield);
    printStatus(path ? "update_EachConvertibleBond_FromChoice_Path"
                     : "update_EachConvertibleBond_FromChoice",
                status);
    printRows("priceRows", rows);
    printNumberList("dividendYield", &yield, 1);
}

// Starts with one date and two closes, so the lists differ in length before the call and each
// shows separately what became of it.
void closes(const char* code) {
    // If this date is kept it must print as 2020-1-2#43832, the serial the C host writes by hand.
    std::vector<Date> dates{makeDate(2020, 1, 2)};
    std::vector<double> values{1.25, 2.5};
    const int status = get_EquityCloseData_FromChoice(account, password, "2024-03-01", "2024-03-15",
                                                      code, dates, values);
    printStatus("get_EquityCloseData_FromChoice", status);
    printDates(dates);
    printNumbers("closes", values);
}

// Asks for closes on chosen dates, out of order and one of them before the start date. The dates
// are const and printed after the call beside the closes, which start with six values for four
// dates.
void closesOn(const char* code) {
    const std::vector<Date> requested{makeDate(2024, 2, 10), makeDate(2024, 3, 15),
                                      makeDate(2023, 1, 1), makeDate(2024, 3, 9)};
    std::vector<double> values{7.0, 8.0, 9.0, 10.0, 11.0, 12.0};
    const int status = get_SpecificEquityCloseData_FromChoice(
        account, password, "2024-02-01", "2024-03-15", code, requested, values);
    printStatus("get_SpecificEquityCloseData_FromChoice", status);
    printDates(requested);
    printNumbers("closes", values);
}

}  // namespace

int main() {
    // A call added, removed or moved here needs the same change in main of c_host.c, or the
    // outputs no longer match.
    options("510050.SH", false);
    options("510300.SH", true);
    options("999999.XX", false);  // no option chain: the rows stay as they were
    bonds("2024-03-15", false);
    bonds("2024-03-15", true);
    bondHistory("2024-03-15", false);
    bondHistory("2024/3/15", true);
    bondHistory("not a date", false);  // the catch-all
    closes("600000.SH");
    closesOn("600000.SH");
    // The call runs before printStatus prints, so lines the library writes during it come ahead of
    // the status line, as in the C host.
    printStatus("get_FXData_FromChoice", get_FXData_FromChoice("a", "b", "c", "d", "e"));
    printStatus("get_FXData_FromChoice_Path",
                get_FXData_FromChoice_Path("a", "b", "c", "d", "e", "f"));
    // Starts with a text while the C host's string starts empty, so the outputs agree only if the
    // call replaces the content and does not append to it.
    std::string directory = "replaced";
    // Compares addresses, not texts: the function must return a reference to the string it was
    // given, and printStatus then shows 0.
    const bool same = &test_cwd(directory) == &directory;
    printStatus("test_cwd", same ? 0 : 1);
    std::printf("directory");
    printText(directory.data(), directory.size());
    std::printf("\n");
    return 0;
}
