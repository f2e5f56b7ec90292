/*
 * Fetches closing prices between two dates, under a login made with the caller's account and
 * password. Both exports cut their query texts at the first NUL, then give the frame a body that
 * asks through the plain asker, and return the frame's status. One fills the dates beside the
 * closes; the other is given the dates and fills closes alone.
 */
#include "api/c_texts.h"
#include "api/call_frame.h"
#include "equity/close_prices.h"
#include "tessal/TessalDataAPI.h"

using tessal::api::endAtFirstNul;
using tessal::api::runDataExport;
using tessal::api::frames::kEquityCloseData;
using tessal::api::frames::kSpecificEquityCloseData;
using tessal::binding::plainAsker;

extern "C" {

TESSAL_API int get_EquityCloseData_FromChoice(std::string account, std::string password,
                                              std::string startDate, std::string endDate,
                                              std::string codes, std::vector<Date>& dates,
                                              std::vector<double>& closes) {
    endAtFirstNul(startDate, endDate, codes);
    return runDataExport<kEquityCloseData>({account, password}, [&] {
        return tessal::equity::getEquityCloseData(plainAsker(), startDate, endDate, codes, dates,
                                                  closes);
    });
}

TESSAL_API int get_SpecificEquityCloseData_FromChoice(std::string account, std::string password,
                                                      std::string startDate, std::string endDate,
                                                      std::string codes,
                                                      const std::vector<Date>& requestedDates,
                                                      std::vector<double>& closes) {
    endAtFirstNul(startDate, endDate, codes);
    return runDataExport<kSpecificEquityCloseData>({account, password}, [&] {
        // The codes go on as one string, not split here. Session::closesOn reaches the same
        // function with a single code each time, so its behaviour is shared by both routes.
        return tessal::equity::getSpecificEquityCloseData(plainAsker(), startDate, endDate, codes,
                                                          requestedDates, closes);
    });
}

}  // extern "C"
