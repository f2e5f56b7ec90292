// A host built with any compiler and standard library (MSVC, clang with libc++, GCC): the
// example linked_host with two changes, the include and the namespace. It links the C
// interface library, and tessal/portable.hpp gives it the adapter's own functions.
// A stock's closes over a window, then an option chain.
// Usage: portable_host [CODE]   (vendor account and password from TESSAL_ACCOUNT and
// TESSAL_PASSWORD; the simulated market takes any)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tessal/portable.hpp>

using namespace tessal::portable;

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string code = argc > 1 ? argv[1] : "600000.SH";
    const std::string account = environment("TESSAL_ACCOUNT");
    const std::string password = environment("TESSAL_PASSWORD");
    std::printf("TessalDataAPI %d.%d.%d\n", TESSAL_VERSION_MAJOR, TESSAL_VERSION_MINOR,
                TESSAL_VERSION_PATCH);

    // The adapter prints its own progress lines to standard output as well.
    std::vector<Date> dates;
    std::vector<double> closes;
    int status = get_EquityCloseData_FromChoice(account, password, "2024-03-01", "2024-03-15", code,
                                                dates, closes);
    if (status != tessal::kOk) {
        std::fprintf(stderr, "closes of %s: status %d\n", code.c_str(), status);
        return 1;
    }
    for (std::size_t i = 0; i < dates.size(); ++i)
        std::printf("close %s %04d-%02d-%02d %.2f\n", code.c_str(), dates[i].year, dates[i].month,
                    dates[i].day, closes[i]);

    std::vector<double> underlying;  // St, 2.5, 0.0, volatility %, S0
    std::vector<std::vector<double>> options;
    status = get_OptionData_FromChoice(account, password, "2024-02-15", "2024-03-15", "510050.SH",
                                       "", underlying, options);
    if (status != tessal::kOk) {
        std::fprintf(stderr, "option chain: status %d\n", status);
        return 1;
    }
    int calls = 0;
    for (const std::vector<double>& row : options) calls += row[4] > 0 ? 1 : 0;  // +1 call, -1 put
    std::printf("options 510050.SH 2024-03-15: close %.3f, volatility %.2f %%, %zu options, "
                "%d calls\n",
                underlying[0], underlying[3], options.size(), calls);
    return 0;
}
