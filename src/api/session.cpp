#include "api/session.h"

#include <utility>

#include "ahead/ask_ahead.h"
#include "api/c_texts.h"
#include "api/call_frame.h"
#include "api/forced_unwind.h"
#include "convertible/bond_universe.h"
#include "convertible/bond_update.h"
#include "equity/close_prices.h"
#include "option/option_data.h"
#include "platform/platform.h"

namespace tessal::api {
namespace {

void endAtFirstNul(std::vector<std::string>& codes) {
    for (std::string& code : codes) api::endAtFirstNul(code);
}

// Runs one code's work as the export's frame runs its body: an exception is the export's
// catch-all line and kUnexpectedError. Text the work left without a line feed ends with it.
template <class Body, class OnCatchAll>
TESSAL_CATCHES_FORCED_UNWIND int runForCode(const ExportFrame& frame, Body&& body,
                                            OnCatchAll&& onCatchAll) {
    int status = kOk;
    try {
        status = body();
    }
    TESSAL_PASS_FORCED_UNWIND
    catch (...) {
        platform::consoleWrite(frame.catchAllLine);
        onCatchAll();
        status = kUnexpectedError;
    }
    platform::consoleEndLine();
    return status;
}

// Asks ahead what the codes' work will ask. Whatever goes wrong here only leaves queries to
// be asked one code at a time, as the exports ask them, where it goes wrong again alike.
template <class AskAhead>
TESSAL_CATCHES_FORCED_UNWIND void askAhead(AskAhead&& askAheadInto) {
    try {
        askAheadInto();
    }
    TESSAL_PASS_FORCED_UNWIND
    catch (...) {
    }
}

}  // namespace

// One session call: a new login first when the session's may be gone, then the call's
// queries through its own askers (its answer book, then counts and re-login, then the seam).
class Session::Call {
public:
    explicit Call(Session& session) : session_(session), live_(session.counts_, session) {
        session_.newLoginsInCall_ = 0;
        session_.stoppedAsking_ = false;
        if (binding::takeConnectionLost() || binding::loginChanges() != session_.loginMark_)
            status_ = session_.logIn();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    Status status() const { return status_; }

    // The call's queries to the vendor, without an answer book.
    binding::Asker& asker() { return live_; }

    // The flow of every many-code call: `askAheadInto(book)` asks what the codes' work will
    // ask, then `work(asker, code, result)` runs for each code, as the export's frame runs its
    // body, its queries answered from the book where it can. `onCatchAll(result)` sets what the
    // export's catch-all sets. Once the call stopped asking, a code's result is the login's
    // failure with the empty outputs an export leaves when its login fails.
    template <class Result, class AskAhead, class Work, class OnCatchAll = void (*)(Result&)>
    void forEachCode(
        const std::vector<std::string>& codes, std::vector<Result>& results,
        const ExportFrame& frame, AskAhead&& askAheadInto, Work&& work,
        OnCatchAll&& onCatchAll = [](Result&) {}) {
        askAhead([&] { askAheadInto(book_); });
        ahead::BookAsker asker(book_, live_);
        results.resize(codes.size());
        for (std::size_t i = 0; i < codes.size(); ++i) {
            Result& result = results[i];
            if (session_.stoppedAsking_) {
                result.status = kLoginFailed;
                continue;
            }
            result.status = runForCode(
                frame, [&] { return work(asker, codes[i], result); }, [&] { onCatchAll(result); });
        }
    }

private:
    Session& session_;
    ahead::LiveAsker live_;
    ahead::AnswerBook book_{live_};
    Status status_ = kOk;
};

template <class Result, class... Steps>
Status Session::eachCode(std::vector<std::string>& codes, std::vector<Result>& results,
                         const ExportFrame& frame, Steps&&... steps) {
    results.clear();
    endAtFirstNul(codes);
    Call call(*this);
    if (call.status() != kOk) return call.status();
    call.forEachCode(codes, results, frame, std::forward<Steps>(steps)...);
    return kOk;
}

Session::Session(std::string account, std::string password,
                 std::optional<std::string> serverListDir, const SessionOptions& options)
    : account_(std::move(account)),
      password_(std::move(password)),
      serverListDir_(std::move(serverListDir)),
      chunkSize_(options.chunkSize),
      sink_(options.sink),
      user_(options.user) {
    if (serverListDir_) endAtFirstNul(*serverListDir_);
}

Session::~Session() {
    platform::clearSecret(password_.data(), password_.size());
    platform::clearSecret(account_.data(), account_.size());
}

Status Session::open() {
    platform::setConsoleSink(sink_, user_);
    Status status;
    if (serverListDir_)
        status =
            login_.open(binding::Credentials<LoginCascade::kWithServerList>{account_, password_,
                                                                            *serverListDir_},
                        false);
    else
        status = login_.open(binding::Credentials<LoginCascade::kTwoAttempts>{account_, password_},
                             false);
    platform::consoleEndLine();
    if (status == kLoginFailed) login_.unloadLibrary();
    if (status != kOk) {
        platform::setConsoleSink(nullptr, nullptr);
        return status;
    }
    opened_ = true;
    logins_ = 1;
    loginMark_ = binding::loginChanges();
    binding::takeConnectionLost();  // a drop reported before this login is not this login's
    return kOk;
}

void Session::close() {
    if (opened_) login_.close();
    opened_ = false;
    platform::setConsoleSink(nullptr, nullptr);
}

Status Session::logIn() {
    Status status;
    if (serverListDir_)
        status = login_.logInAgain(binding::Credentials<LoginCascade::kWithServerList>{
            account_, password_, *serverListDir_});
    else
        status = login_.logInAgain(
            binding::Credentials<LoginCascade::kTwoAttempts>{account_, password_});
    platform::consoleEndLine();
    ++logins_;
    ++newLoginsInCall_;
    if (status != kOk) return status;
    loginMark_ = binding::loginChanges();
    binding::takeConnectionLost();
    return kOk;
}

bool Session::logInAgain() {
    if (!stoppedAsking_ && newLoginsInCall_ < kMaxNewLoginsPerCall && logIn() == kOk) return true;
    stoppedAsking_ = true;
    return false;
}

Status Session::optionChains(std::string startDate, std::string tradeDate,
                             std::vector<std::string> underlyings,
                             std::vector<OptionChain>& chains) {
    api::endAtFirstNul(startDate, tradeDate);
    const option::OptionQueries& queries =
        pathResults() ? option::kOptionQueriesPath : option::kOptionQueries;
    const ExportFrame& frame = pathResults() ? frames::kOptionDataPath : frames::kOptionData;
    return eachCode(
        underlyings, chains, frame,
        [&](ahead::AnswerBook& book) {
            ahead::askOptionData(book, queries, startDate, tradeDate, underlyings, chunkSize_);
        },
        [&](binding::Asker& asker, const std::string& underlying, OptionChain& chain) {
            return option::getOptionData(asker, queries, startDate, tradeDate, underlying,
                                         chain.underlyingData, chain.optionRows);
        });
}

Status Session::bondUniverse(std::string valuationDate, BondUniverse& universe) {
    universe = BondUniverse{};
    universe.presetValue = kPresetValue;
    api::endAtFirstNul(valuationDate);
    Call call(*this);
    if (call.status() != kOk) return call.status();
    const ExportFrame& frame =
        pathResults() ? frames::kConvertibleBondDataPath : frames::kConvertibleBondData;
    universe.status = runForCode(
        frame,
        [&] {
            return convertible::getConvertibleBondData(call.asker(), valuationDate,
                                                       universe.bondTerms, universe.bondInfo);
        },
        [] {});
    return kOk;
}

Status Session::bondUpdates(std::string valuationDate, std::vector<std::string> stockCodes,
                            std::vector<BondUpdate>& updates) {
    api::endAtFirstNul(valuationDate);
    const ExportFrame& frame =
        pathResults() ? frames::kEachConvertibleBondPath : frames::kEachConvertibleBond;
    const convertible::ProgressLines progress =
        pathResults() ? convertible::ProgressLines::kOmitted : convertible::ProgressLines::kWritten;
    return eachCode(
        stockCodes, updates, frame,
        [&](ahead::AnswerBook& book) {
            ahead::askBondUpdates(book, valuationDate, stockCodes, chunkSize_);
        },
        [&](binding::Asker& asker, const std::string& stockCode, BondUpdate& update) {
            return convertible::updateEachConvertibleBond(asker, valuationDate, stockCode, progress,
                                                          update.priceRows, update.dividendYield);
        },
        [](BondUpdate& update) { update.dividendYield = 0.0; });
}

Status Session::closes(std::string startDate, std::string endDate, std::vector<std::string> codes,
                       std::vector<CloseHistory>& histories) {
    api::endAtFirstNul(startDate, endDate);
    return eachCode(
        codes, histories, frames::kEquityCloseData,
        [&](ahead::AnswerBook& book) {
            ahead::askCloses(book, startDate, endDate, codes, chunkSize_);
        },
        [&](binding::Asker& asker, const std::string& code, CloseHistory& history) {
            return equity::getEquityCloseData(asker, startDate, endDate, code, history.dates,
                                              history.closes);
        });
}

Status Session::closesOn(std::string startDate, std::string endDate, std::vector<std::string> codes,
                         const std::vector<::Date>& requestedDates,
                         std::vector<ClosesOnDates>& list) {
    api::endAtFirstNul(startDate, endDate);
    return eachCode(
        codes, list, frames::kSpecificEquityCloseData,
        [&](ahead::AnswerBook& book) {
            ahead::askCloses(book, startDate, endDate, codes, chunkSize_);
        },
        [&](binding::Asker& asker, const std::string& code, ClosesOnDates& item) {
            return equity::getSpecificEquityCloseData(asker, startDate, endDate, code,
                                                      requestedDates, item.closes);
        });
}

}  // namespace tessal::api
