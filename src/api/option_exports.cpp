/*
 * Fetches an underlying's data and its option rows, with or without a server-list directory for
 * the login. Both exports cut their texts at the first NUL and run getOptionData inside a frame,
 * differing in credentials, frame and query set.
 */
#include "api/c_texts.h"
#include "api/call_frame.h"
#include "option/option_data.h"
#include "tessal/TessalDataAPI.h"

using tessal::api::endAtFirstNul;
using tessal::api::runDataExport;
using tessal::api::frames::kOptionData;
using tessal::api::frames::kOptionDataPath;
using tessal::binding::plainAsker;
using tessal::option::getOptionData;
using tessal::option::kOptionQueries;
using tessal::option::kOptionQueriesPath;

extern "C" {

TESSAL_API int get_OptionData_FromChoice(std::string account, std::string password,
                                         std::string startDate, std::string tradeDate,
                                         std::string underlying, std::string /*reserved*/,
                                         std::vector<double>& underlyingData,
                                         std::vector<std::vector<double>>& optionRows) {
    endAtFirstNul(startDate, tradeDate, underlying);
    return runDataExport<kOptionData>({account, password}, [&] {
        // The query set goes with the frame: kOptionQueries with kOptionData, kOptionQueriesPath
        // with kOptionDataPath. Session::optionChains picks the same pairs, so changing one
        // pairing here alone would make a session's results differ from the export's.
        return getOptionData(plainAsker(), kOptionQueries, startDate, tradeDate, underlying,
                             underlyingData, optionRows);
    });
}

TESSAL_API int get_OptionData_FromChoice_Path(std::string account, std::string password,
                                              std::string serverListDir, std::string startDate,
                                              std::string tradeDate, std::string underlying,
                                              std::string /*reserved*/,
                                              std::vector<double>& underlyingData,
                                              std::vector<std::vector<double>>& optionRows) {
    // The directory is cut along with the query texts, before it is copied into the credentials.
    endAtFirstNul(serverListDir, startDate, tradeDate, underlying);
    return runDataExport<kOptionDataPath>({account, password, serverListDir}, [&] {
        return getOptionData(plainAsker(), kOptionQueriesPath, startDate, tradeDate, underlying,
                             underlyingData, optionRows);
    });
}

}  // extern "C"
