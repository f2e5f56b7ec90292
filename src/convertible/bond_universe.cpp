#include "convertible/bond_universe.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "binding/record.h"
#include "binding/value_text.h"
#include "calendar/date.h"
#include "convertible/coupon_rates.h"
#include "platform/console.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::convertible {
namespace {

constexpr char kShanghaiBondList[] = "2001079160";
constexpr char kShenzhenBondList[] = "2001079227";

// Their order fixes where each value goes: the first two into the bond's texts, the last
// (the coupon explanation) into the coupon slots, the others into term slots 0 to 10.
constexpr char kBondIndicators[] =
    "CBFSTOCKCODE,CBSTOCKNAME,STKCLOSE,CBCONVPRICE,CBSDATE,CBCONVSDATE,CBCONDREDEMSDATE,"
    "CBCONDPUTBACKSDATE,CBMATURITYDATE,CBTRIGGERPROPORTION,CBREDENTRIGGERPROPORTION,"
    "CBREDEMPRICETM,CBTERM,CBCOUPONRATEEXPLAIN";

constexpr std::size_t kTermsPerBond = 17;
constexpr std::size_t kTextsPerBond = 4;
constexpr std::size_t kTermSlot = 10;
constexpr std::size_t kFirstCouponSlot = 11;
// Indicator positions 0 and 1 (the stock's code and name) fill texts 2 and 3, after the
// two texts of the sector list; the positions after them fill term slots from 0 on.
constexpr int kStockTextIndicators = 2;
constexpr std::size_t kSectorListTexts = 2;

// Bond i is codes[i] with names[i]; a bond whose list gave no name has an empty one.
struct BondList {
    std::vector<std::string> codes;
    std::vector<std::string> names;
};

// Appends a sector list's codes (its first indicator) and names (its second). False when
// the query failed.
bool appendSectorList(binding::Asker& asker, const char* sectorCode,
                      const std::string& valuationDate, BondList& bonds) {
    binding::Reply reply = asker.ask(binding::sectorQuery(sectorCode, valuationDate, nullptr));
    if (reply.status != 0) return false;
    if (reply.record) {
        const EQDATA& record = *reply.record;
        const binding::RecordValues values(record);
        // Without values its counts bound nothing: the walk could take 2^62 steps.
        for (int k = 0; values.holdsValues() && k < std::min(record.indicators.count, 2); ++k) {
            for (int c = 0; c < record.codes.count; ++c) {
                for (int d = 0; d < record.dates.count; ++d) {
                    const EQVARIENT* value = values.at(c, k, d);
                    if (value == nullptr) continue;
                    if (k == 0)
                        bonds.codes.push_back(binding::valueToText(value));
                    else
                        bonds.names.push_back(binding::valueToText(value));
                }
            }
        }
    }
    // A list with fewer names than codes leaves its last bonds without one, so that the
    // names of the next list still go with that list's own codes.
    bonds.names.resize(bonds.codes.size());
    return true;
}

// n codes with n-1 separators, empty codes included: the details answer is read by
// position, so every code must keep its place.
std::string joinedCodes(const std::vector<std::string>& codes) {
    std::string joined;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i > 0) joined += ',';
        joined += codes[i];
    }
    return joined;
}

// Writes a term slot as the value's type says: a double by its three-decimal text, a text
// as a date's serial, an empty value as 0.0; any other type leaves the slot as it is.
void storeTerm(const EQVARIENT& value, double& slot, std::string& scratch) {
    switch (value.type) {
        case binding::kEmpty: slot = 0.0; break;
        case binding::kDouble: slot = binding::valueToNumber(value); break;
        case binding::kText:
            slot = ParseBoundaryDate(binding::valueTextView(value, scratch)).serial;
            break;
        default: break;
    }
}

// `record` holds values (the caller checked), so its counts bound the walk.
void fillBondDetails(const EQDATA& record, std::vector<std::vector<double>>& bondTerms,
                     std::vector<std::vector<std::string>>& bondInfo) {
    const int indicatorCount = record.indicators.count;
    // Code position j is bond j; a record that lists more codes than were asked for has
    // no bond for the rest.
    const int bondCount = static_cast<int>(
        std::min<int64_t>(record.codes.count, static_cast<int64_t>(bondTerms.size())));
    const binding::RecordValues values(record);

    std::string scratch;  // the text of a value that is not a text, reused
    // Indicator outermost: every bond's term is stored before any coupon text is read.
    for (int p = 0; p < indicatorCount; ++p) {
        for (int j = 0; j < bondCount; ++j) {
            std::vector<double>& terms = bondTerms[static_cast<std::size_t>(j)];
            for (int d = 0; d < record.dates.count; ++d) {
                const EQVARIENT* value = values.at(j, p, d);
                if (value == nullptr) continue;
                if (p < kStockTextIndicators) {
                    // Assigned in place: the host's text keeps its storage when it fits.
                    bondInfo[static_cast<std::size_t>(j)]
                            [kSectorListTexts + static_cast<std::size_t>(p)]
                                .assign(binding::valueTextView(*value, scratch));
                } else if (p == indicatorCount - 1) {
                    const CouponRates rates = couponRatesFromExplanation(
                        binding::valueTextView(*value, scratch), terms[kTermSlot]);
                    std::copy(rates.begin(), rates.end(), terms.begin() + kFirstCouponSlot);
                } else {
                    // Only slots 0 to 10 take terms: an answer with surplus indicators
                    // must not write numbers or dates into the coupon slots.
                    const auto slot = static_cast<std::size_t>(p - kStockTextIndicators);
                    if (slot <= kTermSlot) storeTerm(*value, terms[slot], scratch);
                }
            }
        }
    }
}

}  // namespace

int getConvertibleBondData(binding::Asker& asker, const std::string& valuationDate,
                           std::vector<std::vector<double>>& bondTerms,
                           std::vector<std::vector<std::string>>& bondInfo) {
    BondList bonds;
    if (!appendSectorList(asker, kShanghaiBondList, valuationDate, bonds)) {
        platform::consolePrintf("fail in getting CB tickers in SH market");
        return kBondListShFailed;
    }
    if (!appendSectorList(asker, kShenzhenBondList, valuationDate, bonds)) {
        platform::consolePrintf("fail in getting CB tickers in SZ market");
        return kBondListSzFailed;
    }
    const std::size_t bondCount = bonds.codes.size();
    if (bondCount == 0) {
        platform::consolePrintf("No convertible bond find on valuatation day!");
        return kNoConvertibleBond;
    }

    bondTerms.resize(bondCount);
    bondInfo.resize(bondCount);
    for (std::size_t i = 0; i < bondCount; ++i) {
        bondTerms[i].resize(kTermsPerBond);
        bondInfo[i].resize(kTextsPerBond);
        bondInfo[i][0] = bonds.codes[i];
        bondInfo[i][1] = bonds.names[i];
    }

    binding::Reply details = asker.ask(binding::cssQuery(
        joinedCodes(bonds.codes), kBondIndicators, "TradeDate=" + valuationDate + ",AdjustFlag=1"));
    // An answer without a usable record (none, no values, or a value count that does not
    // match its lists) tells nothing of any bond: taken as success it would hand the host
    // every bond at a conversion price of zero.
    if (!details.ok() || !binding::RecordValues(*details.record).holdsValues()) {
        platform::consolePrintf("fail in getting basic info for all CB");
        return kBondDetailsFailed;
    }
    fillBondDetails(*details.record, bondTerms, bondInfo);
    return kOk;
}

}  // namespace tessal::convertible
