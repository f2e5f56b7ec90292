/*
 * Fills the answer book with the queries a family's work makes, built by the family's own
 * functions so that the keys match. Option codes are known only once the lists are read, so
 * askOptionData asks the lists first, each kept whole, and the quotes after.
 */
#include "ahead/ask_ahead.h"

#include <utility>

#include "calendar/date.h"
#include "convertible/bond_update.h"
#include "equity/close_prices.h"
#include "option/underlying_table.h"

namespace tessal::ahead {

void askOptionData(AnswerBook& book, const option::OptionQueries& queries,
                   const std::string& startDate, const std::string& tradeDate,
                   const std::vector<std::string>& underlyings, std::size_t chunkSize) {
    std::vector<std::string> optionCodes;
    for (const std::string& underlying : underlyings) {
        const std::string sectorCode = option::get_OptionSectorCode(underlying);
        // Only the option list is skipped here; the underlying's closes and volatility are still
        // asked below.
        if (sectorCode.empty()) continue;
        const binding::Query listQuery = option::optionListQuery(sectorCode, tradeDate);
        book.askWhole(listQuery);
        const binding::Reply* list = book.kept(listQuery);
        // kept gives null when the connection was lost before this list was asked; a failed list
        // stays in the book but adds no codes.
        if (list == nullptr || !list->ok()) continue;
        for (std::string& code : option::listedCodes(*list->record))
            optionCodes.push_back(std::move(code));
    }
    book.askInChunks(option::optionQuotesQuery(queries, {}, tradeDate), optionCodes, chunkSize);
    book.askInChunks(option::closeQuery(queries, {}, tradeDate), underlyings, chunkSize);
    book.askInChunks(option::volatilityQuery(queries, {}, startDate, tradeDate), underlyings,
                     chunkSize);
    book.askInChunks(option::closeQuery(queries, {}, startDate), underlyings, chunkSize);
}

void askBondUpdates(AnswerBook& book, const std::string& valuationDate,
                    const std::vector<std::string>& stockCodes, std::size_t chunkSize) {
    // Parsed first, so a bad date throws before anything is asked.
    const Date valuation(valuationDate);
    book.askInChunks(convertible::stockHistoryQuery({}, valuation, valuationDate), stockCodes,
                     chunkSize);
    // For a 2024 valuation this asks 2023, then 2022, back to 2024 - kPayYears.
    for (int yearsBack = 1; yearsBack <= convertible::kPayYears; ++yearsBack)
        book.askInChunks(convertible::payYearQuery({}, valuation.year - yearsBack), stockCodes,
                         chunkSize);
}

void askCloses(AnswerBook& book, const std::string& startDate, const std::string& endDate,
               const std::vector<std::string>& codes, std::size_t chunkSize) {
    book.askInChunks(equity::closesQuery({}, startDate, endDate), codes, chunkSize);
}

}  // namespace tessal::ahead
