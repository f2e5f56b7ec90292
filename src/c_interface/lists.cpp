/*
 * Turns a session call's results into the caller's C list, one item for each result. The macro
 * stamps out a handOver() for each list, which sends every result through makeList() to the
 * fillItem() overload for its item type. Each overload runs twice, first on a scratch item to add
 * up sizes, so its layOut() calls must come in the same order both times.
 */
#include "c_interface/lists.h"

#include "c_interface/outputs.h"

namespace tessal::c_interface {
namespace {

// Each list's item: its fields, and its parts laid out in the list's block.
void fillItem(Block& block, tessal_option_chain& item, const api::OptionChain& chain) {
    item.status = chain.status;
    layOut(block, item.underlyingData, chain.underlyingData);
    layOut(block, item.optionRows, chain.optionRows);
}

void fillItem(Block& block, tessal_bond_update& item, const api::BondUpdate& update) {
    item.status = update.status;
    item.dividendYield = update.dividendYield;
    layOut(block, item.priceRows, update.priceRows);
}

void fillItem(Block& block, tessal_close_history& item, const api::CloseHistory& history) {
    item.status = history.status;
    layOut(block, item.dates, history.dates);
    layOut(block, item.closes, history.closes);
}

void fillItem(Block& block, tessal_closes_on_dates& item, const api::ClosesOnDates& each) {
    item.status = each.status;
    layOut(block, item.closes, each.closes);
}

}  // namespace

// The caller's list changes only at commit(): if the allocation throws, `prepared` frees its block
// and the earlier list stays. Empty results commit a null `items` with a count of 0.
#define TESSAL_SESSION_LIST(list, result)                                                   \
    void handOver(tessal_##list* out, const std::vector<api::result>& results) {            \
        Prepared<tessal_##list> prepared(out);                                              \
        makeList(prepared, results, [](Block& block, auto& item, const api::result& each) { \
            fillItem(block, item, each);                                                    \
        });                                                                                 \
        prepared.commit();                                                                  \
    }
#include "api/session_calls.def"

}  // namespace tessal::c_interface
