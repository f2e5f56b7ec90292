/*
 * Builds text keys for queries and uses them to find replies obtained earlier. Asking fills two
 * stores: replies kept whole under a key that includes their codes, and parts, each pointing at
 * one code's position in an answer that answers_ owns. Serving looks for a whole reply first, then
 * joins parts into a new record. Either way the caller gets a borrowed record, so nothing is
 * removed from the stores while the book lives.
 */
#include "ahead/answer_book.h"

#include <cstring>
#include <set>
#include <stdexcept>
#include <string_view>

#include "binding/login.h"

namespace tessal::ahead {
namespace {

using binding::RecordValues;
using binding::textAt;

// A field is written as its length, a colon and its text: "ab" becomes 2:ab. Without lengths, the
// fields "ab", "c" and "a", "bc" would give one key.
void appendField(std::string& key, std::string_view field) {
    key += std::to_string(field.size());
    key += ':';
    key += field;
}

// Every text of a query but its codes, each with its length, so that no two queries share
// a key.
std::string shapeKey(const Query& query) {
    std::string key(1, static_cast<char>('0' + static_cast<int>(query.kind)));
    appendField(key, query.indicators);
    appendField(key, query.startDate);
    appendField(key, query.endDate);
    key += query.hasOptions ? '+' : '-';
    appendField(key, query.options);
    return key;
}

std::string wholeKey(const Query& query) {
    std::string key = shapeKey(query);
    appendField(key, query.codes);
    return key;
}

// An empty text gives one empty code and "A,,B" gives three, so the list is never empty; serve
// relies on that when it reads the first part.
std::vector<std::string> splitCodes(const std::string& codes) {
    std::vector<std::string> list;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = codes.find(',', start);
        // At the last code comma is npos, and the huge count makes substr take the rest.
        list.push_back(codes.substr(start, comma - start));
        if (comma == std::string::npos) return list;
        start = comma + 1;
    }
}

bool canStandInList(const std::string& code) {
    return !code.empty() && code.find(',') == std::string::npos;
}

bool sameTexts(const EQCHARARRAY& a, const EQCHARARRAY& b) {
    if (a.count != b.count) return false;
    for (int i = 0; i < a.count; ++i) {
        const char* x = textAt(a, i);
        const char* y = textAt(b, i);
        if ((x == nullptr) != (y == nullptr)) return false;
        if (x != nullptr && std::strcmp(x, y) != 0) return false;
    }
    return true;
}

// Whether an answer holds exactly `codes` in their order, some indicators, and for each
// code as many values as it has indicators times dates: a value for each, or none at all
// when there are no dates (a window without a trading day), which each code alone gets too.
bool fits(const Reply& reply, const std::vector<std::string>& codes) {
    if (!reply.ok()) return false;
    const EQDATA& record = *reply.record;
    if (record.codes.count != static_cast<int>(codes.size())) return false;
    for (int c = 0; c < record.codes.count; ++c) {
        const char* text = textAt(record.codes, c);
        if (text == nullptr || codes[static_cast<std::size_t>(c)] != text) return false;
    }
    if (record.indicators.items == nullptr) return false;
    if (record.dates.count == 0) return record.values.count == 0;
    // serve dereferences each value without a check, so an answer short of values has to be
    // dropped here.
    return record.dates.items != nullptr && RecordValues(record).holdsValues();
}

}  // namespace

void AnswerBook::askInChunks(const Query& shape, const std::vector<std::string>& codes,
                             std::size_t chunkSize) {
    std::vector<std::string> listed;
    std::set<std::string> seen;
    for (const std::string& code : codes)
        if (canStandInList(code) && seen.insert(code).second) listed.push_back(code);
    if (chunkSize == 0) throw std::invalid_argument("a chunk holds at least one code");
    // Five listed codes with a chunkSize of 2 go out as 2, 2 and 1. The flag is read before each
    // request, so a loss noted in one chunk stops the rest.
    for (std::size_t first = 0; first < listed.size() && !connectionGone_; first += chunkSize) {
        const std::vector<std::string> chunk(
            listed.begin() + static_cast<std::ptrdiff_t>(first),
            listed.begin() +
                static_cast<std::ptrdiff_t>(std::min(listed.size(), first + chunkSize)));
        Query query = shape;
        query.codes.clear();
        for (const std::string& code : chunk) {
            if (!query.codes.empty()) query.codes += ',';
            query.codes += code;
        }
        Reply reply = askNotingLoss(query);
        // An answer that does not fit is dropped: each of its codes is then asked alone.
        if (fits(reply, chunk)) keepParts(shape, chunk, std::move(reply));
    }
}

Reply AnswerBook::askNotingLoss(const Query& query) {
    Reply reply = source_.ask(query);
    // Nothing in the book sets this back, so one loss ends its asking for good.
    if (binding::connectionGone(reply.status)) connectionGone_ = true;
    return reply;
}

void AnswerBook::keepParts(const Query& shape, const std::vector<std::string>& codes, Reply reply) {
    // Taken before the move, which hands the record to answers_.
    const EQDATA* answer = reply.record.get();
    answers_.push_back(std::move(reply));
    const std::string key = shapeKey(shape);
    // fits has checked the order, so a code's place in the chunk is its place in the answer.
    // Asking the same shape and code again replaces only the part; the older answer stays for
    // records already served from it.
    for (std::size_t c = 0; c < codes.size(); ++c)
        parts_[{key, codes[c]}] = Part{answer, static_cast<int>(c)};
}

void AnswerBook::askWhole(const Query& query) {
    std::string key = wholeKey(query);
    if (connectionGone_ || whole_.count(key) != 0) return;
    // The reply that reveals the loss is still kept; only later asks are skipped.
    whole_.emplace(std::move(key), askNotingLoss(query));
}

const Reply* AnswerBook::kept(const Query& query) const {
    const auto found = whole_.find(wholeKey(query));
    return found != whole_.end() ? &found->second : nullptr;
}

std::optional<Reply> AnswerBook::serve(const Query& query) const {
    if (const Reply* reply = kept(query))
        return Reply{reply->status, binding::Record::borrowed(reply->record.get())};

    const std::vector<std::string> codes = splitCodes(query.codes);
    const std::string key = shapeKey(query);
    std::vector<Part> parts;
    std::set<std::string> seen;
    for (const std::string& code : codes) {
        // A list the vendor might read otherwise than as these codes in this order is asked.
        if (!canStandInList(code) || !seen.insert(code).second) return std::nullopt;
        const auto found = parts_.find({key, code});
        if (found == parts_.end()) return std::nullopt;
        const Part& part = found->second;
        // One record has a single set of indicators and dates, so parts from different chunks can
        // be joined only where these agree. Parts of the same answer share them and need no
        // comparison.
        if (!parts.empty() && part.answer != parts.front().answer &&
            !(sameTexts(part.answer->indicators, parts.front().answer->indicators) &&
              sameTexts(part.answer->dates, parts.front().answer->dates)))
            return std::nullopt;
        parts.push_back(part);
    }

    const EQDATA& first = *parts.front().answer;
    const int codeCount = static_cast<int>(parts.size());
    const int indicatorCount = first.indicators.count;
    const int dateCount = first.dates.count;
    // A deque keeps its elements in place as it grows at the end, so records served earlier stay
    // valid.
    Assembled& made = assembled_.emplace_back();
    made.codes.reserve(parts.size());
    for (const Part& part : parts) made.codes.push_back(part.answer->codes.items[part.position]);
    made.values.reserve(static_cast<std::size_t>(codeCount) * indicatorCount * dateCount);
    // Values run by date, then code, then indicator. With 2 codes, 3 indicators and 2 dates, the
    // second code's first indicator on the second date lands at index 1*2*3 + 1*3 + 0 = 9 of 12.
    for (int d = 0; d < dateCount; ++d)
        for (const Part& part : parts) {
            const RecordValues values(*part.answer);
            for (int k = 0; k < indicatorCount; ++k)
                made.values.push_back(*values.at(part.position, k, d));
        }
    // Pointers are taken once the vectors are full, as a growing vector could move its items. The
    // indicators and dates still belong to the first part's answer.
    made.data.codes = EQCHARARRAY{made.codes.data(), codeCount};
    made.data.indicators = first.indicators;
    made.data.dates = first.dates;
    made.data.values = EQVARIENTARRAY{made.values.data(), static_cast<int32_t>(made.values.size())};
    return Reply{0, binding::Record::borrowed(&made.data)};
}

}  // namespace tessal::ahead
