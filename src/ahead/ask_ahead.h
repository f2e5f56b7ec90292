#pragma once

// What a session's call asks ahead for a family's work, many codes per request, into the
// call's answer book: the family's own queries (the same functions build their texts), so
// that the work, run one code at a time, finds its answers there.

#include <cstddef>
#include <string>
#include <vector>

#include "ahead/answer_book.h"
#include "option/option_data.h"

namespace tessal::ahead {

// What option::getOptionData asks for each of `underlyings`: each underlying's option list,
// then every listed option's quotes and the underlyings' closes and volatility, up to
// `chunkSize` codes per request.
void askOptionData(AnswerBook& book, const option::OptionQueries& queries,
                   const std::string& startDate, const std::string& tradeDate,
                   const std::vector<std::string>& underlyings, std::size_t chunkSize);

// What convertible::updateEachConvertibleBond asks for each of `stockCodes`: the history,
// then each pay year's close and dividend, up to `chunkSize` codes per request. Throws
// DateError as it does.
void askBondUpdates(AnswerBook& book, const std::string& valuationDate,
                    const std::vector<std::string>& stockCodes, std::size_t chunkSize);

// The window's closes of each of `codes`, up to `chunkSize` codes per request: what both
// equity functions ask.
void askCloses(AnswerBook& book, const std::string& startDate, const std::string& endDate,
               const std::vector<std::string>& codes, std::size_t chunkSize);

}  // namespace tessal::ahead
