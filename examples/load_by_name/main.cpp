// A host that loads the adapter by file name and binds its exports by name, through the
// header's function-pointer types: the convertible-bond universe on one day.
// Usage: load_by_name [ADAPTER]   (default: the adapter's file name, found by the system's
// library search)

#include <cstdio>
#include <string>
#include <vector>

#include <tessal/TessalDataAPI.h>

#if defined(_WIN32)
#include <windows.h>
void* openLibrary(const char* file) { return LoadLibraryA(file); }
void* symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
const char* const kAdapter = sizeof(void*) == 8 ? "TessalDataAPI64.dll" : "TessalDataAPI.dll";
#else
#include <dlfcn.h>
void* openLibrary(const char* file) { return dlopen(file, RTLD_NOW | RTLD_LOCAL); }
void* symbol(void* library, const char* name) { return dlsym(library, name); }
const char* const kAdapter = sizeof(void*) == 8 ? "libTessalDataAPI64.so" : "libTessalDataAPI.so";
#endif

int main(int argc, char** argv) {
    const char* file = argc > 1 ? argv[1] : kAdapter;
    void* adapter = openLibrary(file);
    if (adapter == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", file);
        return 1;
    }
    const auto bonds = reinterpret_cast<tessal::get_ConvertibleBondData_FromChoice_fn>(
        symbol(adapter, "get_ConvertibleBondData_FromChoice"));
    if (bonds == nullptr) {
        std::fprintf(stderr, "%s has no get_ConvertibleBondData_FromChoice\n", file);
        return 1;
    }

    double presetValue = 0.0;
    std::vector<std::vector<double>> terms;      // 17 numbers per bond
    std::vector<std::vector<std::string>> info;  // code, name (GBK), stock code, stock name
    const int status = bonds("", "", "2024-03-15", "", presetValue, terms, info);
    if (status != tessal::kOk) {
        std::fprintf(stderr, "bond universe: status %d\n", status);
        return 1;
    }
    std::printf("\n%zu convertible bonds on 2024-03-15\n", terms.size());
    for (std::size_t i = 0; i < terms.size() && i < 5; ++i) {
        // Slot 6 is the maturity date's day serial, 10 the term, 11 the first coupon.
        std::printf("bond %s stock %s conversion price %.3f maturity serial %.0f term %.0f "
                    "first coupon %.4f\n",
                    info[i][0].c_str(), info[i][2].c_str(), terms[i][1], terms[i][6], terms[i][10],
                    terms[i][11]);
    }
    return 0;
}
