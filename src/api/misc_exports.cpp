// The exports that log in to no vendor: the FX placeholders and the working directory.

#include "platform/platform.h"
#include "tessal/TessalDataAPI.h"

extern "C" {

TESSAL_API int get_FXData_FromChoice(std::string, std::string, std::string, std::string,
                                     std::string) {
    return tessal::kNotProvided;
}

TESSAL_API int get_FXData_FromChoice_Path(std::string, std::string, std::string, std::string,
                                          std::string, std::string) {
    return tessal::kNotProvided;
}

TESSAL_API std::string& test_cwd(std::string& directory) {
    try {
        directory = tessal::platform::currentDirectory();
    } catch (...) {
        directory.clear();  // out of memory for the path: report it as unknown
    }
    return directory;
}

}  // extern "C"
