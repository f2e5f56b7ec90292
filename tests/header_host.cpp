// A host translation unit that includes only the public header: compiled as C++14 to
// show the header asks no more, and with libstdc++'s old string ABI to show it refuses.

#include <tessal/TessalDataAPI.h>

#include <type_traits>

static_assert(sizeof(Date) == 16, "Date is four 32-bit fields");
static_assert(std::is_same<tessal::get_EquityCloseData_FromChoice_fn,
                           int (*)(std::string, std::string, std::string, std::string, std::string,
                                   std::vector<Date>&, std::vector<double>&)>::value,
              "the function-pointer types are the exports' own");

int main() { return TESSAL_VERSION_MAJOR > 0 ? 0 : 1; }
