// The convertible-bond exports: the bond universe, and one bond's stock history and
// dividend yield; each with a variant that hands the vendor a server-list directory.

#include "api/c_texts.h"
#include "api/call_frame.h"
#include "convertible/bond_universe.h"
#include "convertible/bond_update.h"
#include "tessal/TessalDataAPI.h"

using tessal::kPresetValue;
using tessal::api::endAtFirstNul;
using tessal::api::runDataExport;
using tessal::api::frames::kConvertibleBondData;
using tessal::api::frames::kConvertibleBondDataPath;
using tessal::api::frames::kEachConvertibleBond;
using tessal::api::frames::kEachConvertibleBondPath;
using tessal::binding::plainAsker;
using tessal::convertible::getConvertibleBondData;
using tessal::convertible::ProgressLines;
using tessal::convertible::updateEachConvertibleBond;

extern "C" {

// The unnamed string is accepted and ignored, so whatever a caller passes there changes nothing.
// The remaining outputs are filled by the body alone.
TESSAL_API int get_ConvertibleBondData_FromChoice(std::string account, std::string password,
                                                  std::string valuationDate,
                                                  std::string /*reserved*/, double& presetValue,
                                                  std::vector<std::vector<double>>& bondTerms,
                                                  std::vector<std::vector<std::string>>& bondInfo) {
    // Set ahead of the frame, so the caller reads kPresetValue even when the login fails and the
    // body is not run.
    presetValue = kPresetValue;
    // A std::string can hold bytes past a NUL: a date of ten characters followed by two NULs has
    // size 12, and is cut to 10 here before it goes into a query.
    endAtFirstNul(valuationDate);
    // The body captures the parameters by reference, so it must finish before this function
    // returns.
    return runDataExport<kConvertibleBondData>({account, password}, [&] {
        return getConvertibleBondData(plainAsker(), valuationDate, bondTerms, bondInfo);
    });
}

TESSAL_API int get_ConvertibleBondData_FromChoice_Path(
    std::string account, std::string password, std::string serverListDir, std::string valuationDate,
    std::string /*reserved*/, double& presetValue, std::vector<std::vector<double>>& bondTerms,
    std::vector<std::vector<std::string>>& bondInfo) {
    presetValue = kPresetValue;
    // The cut has to come before the credentials are built on the next statement, because they
    // take the directory as it stands then.
    endAtFirstNul(serverListDir, valuationDate);
    return runDataExport<kConvertibleBondDataPath>({account, password, serverListDir}, [&] {
        // The same query as without a directory; only the credentials and the frame differ.
        return getConvertibleBondData(plainAsker(), valuationDate, bondTerms, bondInfo);
    });
}

TESSAL_API int update_EachConvertibleBond_FromChoice(std::string account, std::string password,
                                                     std::string valuationDate,
                                                     std::string stockCode,
                                                     std::vector<std::vector<double>>& priceRows,
                                                     double& dividendYield) {
    endAtFirstNul(valuationDate, stockCode);
    // The last argument is the frame's step for an exception out of the body. It puts the yield
    // back to 0.0, so a call that threw partway does not leave a half-made figure; priceRows is
    // not reset here.
    return runDataExport<kEachConvertibleBond>(
        {account, password},
        [&] {
            // Progress lines are written in this variant and omitted in the directory one.
            // Session::bondUpdates makes the same choice by whether it has a directory, so a
            // change here must be made there too.
            return updateEachConvertibleBond(plainAsker(), valuationDate, stockCode,
                                             ProgressLines::kWritten, priceRows, dividendYield);
        },
        [&] { dividendYield = 0.0; });
}

TESSAL_API int update_EachConvertibleBond_FromChoice_Path(
    std::string account, std::string password, std::string serverListDir, std::string valuationDate,
    std::string stockCode, std::vector<std::vector<double>>& priceRows, double& dividendYield) {
    endAtFirstNul(serverListDir, valuationDate, stockCode);
    return runDataExport<kEachConvertibleBondPath>(
        {account, password, serverListDir},
        [&] {
            return updateEachConvertibleBond(plainAsker(), valuationDate, stockCode,
                                             ProgressLines::kOmitted, priceRows, dividendYield);
        },
        [&] { dividendYield = 0.0; });
}

}  // extern "C"
