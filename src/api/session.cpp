#include "api/session.h"

#include <utility>

#include "api/c_texts.h"
#include "api/call_frame.h"
#include "api/forced_unwind.h"
#include "convertible/bond_universe.h"
#include "convertible/bond_update.h"
#include "equity/close_prices.h"
#include "option/option_data.h"
#include "platform/platform.h"
#include "vendor/answer_book.h"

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
// queries through the session (its answer book, counts and re-login).
class Session::Call {
public:
    explicit Call(Session& session) : session_(session), scope_(session) {
        session_.loginFailedInCall_ = false;
        if (vendor::takeConnectionLost() || vendor::loginChanges() != session_.loginMark_)
            status_ = session_.logIn();
    }
    ~Call() { session_.book_ = nullptr; }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    Status status() const { return status_; }
    // Queries of the codes' work are answered from `book` where it can.
    void use(const vendor::AnswerBook& book) { session_.book_ = &book; }

private:
    Session& session_;
    vendor::SessionQueriesScope scope_;
    Status status_ = kOk;
};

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
        status = vendor_.openSession(
            vendor::Credentials<LoginCascade::kWithServerList>{account_, password_,
                                                               *serverListDir_},
            false);
    else
        status = vendor_.openSession(
            vendor::Credentials<LoginCascade::kTwoAttempts>{account_, password_}, false);
    platform::consoleEndLine();
    if (status == kLoginFailed) vendor_.unloadLibrary();
    if (status != kOk) {
        platform::setConsoleSink(nullptr, nullptr);
        return status;
    }
    opened_ = true;
    logins_ = 1;
    loginMark_ = vendor::loginChanges();
    vendor::takeConnectionLost();  // a drop reported before this login is not this login's
    return kOk;
}

void Session::close() {
    if (opened_) vendor_.closeSession();
    opened_ = false;
    platform::setConsoleSink(nullptr, nullptr);
}

Status Session::logIn() {
    Status status;
    if (serverListDir_)
        status = vendor_.logInAgain(vendor::Credentials<LoginCascade::kWithServerList>{
            account_, password_, *serverListDir_});
    else
        status = vendor_.logInAgain(
            vendor::Credentials<LoginCascade::kTwoAttempts>{account_, password_});
    platform::consoleEndLine();
    ++logins_;
    if (status != kOk) {
        loginFailedInCall_ = true;
        return status;
    }
    loginMark_ = vendor::loginChanges();
    vendor::takeConnectionLost();
    return kOk;
}

bool Session::logInAgain() { return !loginFailedInCall_ && logIn() == kOk; }

Status Session::optionChains(std::string startDate, std::string tradeDate,
                             std::vector<std::string> underlyings,
                             std::vector<OptionChain>& chains) {
    chains.clear();
    api::endAtFirstNul(startDate, tradeDate);
    endAtFirstNul(underlyings);
    Call call(*this);
    if (call.status() != kOk) return call.status();
    const option::OptionQueries& queries =
        pathResults() ? option::kOptionQueriesPath : option::kOptionQueries;
    const ExportFrame& frame = pathResults() ? frames::kOptionDataPath : frames::kOptionData;
    vendor::AnswerBook book;
    askAhead([&] {
        option::askOptionDataAhead(book, queries, startDate, tradeDate, underlyings, chunkSize_);
    });
    call.use(book);
    chains.resize(underlyings.size());
    for (std::size_t i = 0; i < underlyings.size(); ++i) {
        OptionChain& chain = chains[i];
        chain.status = runForCode(
            frame,
            [&] {
                return option::getOptionData(queries, startDate, tradeDate, underlyings[i],
                                             chain.underlyingData, chain.optionRows);
            },
            [] {});
    }
    return kOk;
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
            return convertible::getConvertibleBondData(valuationDate, universe.bondTerms,
                                                       universe.bondInfo);
        },
        [] {});
    return kOk;
}

Status Session::bondUpdates(std::string valuationDate, std::vector<std::string> stockCodes,
                            std::vector<BondUpdate>& updates) {
    updates.clear();
    api::endAtFirstNul(valuationDate);
    endAtFirstNul(stockCodes);
    Call call(*this);
    if (call.status() != kOk) return call.status();
    const ExportFrame& frame =
        pathResults() ? frames::kEachConvertibleBondPath : frames::kEachConvertibleBond;
    const convertible::ProgressLines progress =
        pathResults() ? convertible::ProgressLines::kOmitted : convertible::ProgressLines::kWritten;
    vendor::AnswerBook book;
    askAhead(
        [&] { convertible::askBondUpdatesAhead(book, valuationDate, stockCodes, chunkSize_); });
    call.use(book);
    updates.resize(stockCodes.size());
    for (std::size_t i = 0; i < stockCodes.size(); ++i) {
        BondUpdate& update = updates[i];
        update.status = runForCode(
            frame,
            [&] {
                return convertible::updateEachConvertibleBond(
                    valuationDate, stockCodes[i], progress, update.priceRows, update.dividendYield);
            },
            [&] { update.dividendYield = 0.0; });
    }
    return kOk;
}

Status Session::closes(std::string startDate, std::string endDate, std::vector<std::string> codes,
                       std::vector<CloseHistory>& histories) {
    histories.clear();
    api::endAtFirstNul(startDate, endDate);
    endAtFirstNul(codes);
    Call call(*this);
    if (call.status() != kOk) return call.status();
    vendor::AnswerBook book;
    askAhead([&] { equity::askClosesAhead(book, startDate, endDate, codes, chunkSize_); });
    call.use(book);
    histories.resize(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        CloseHistory& history = histories[i];
        history.status = runForCode(
            frames::kEquityCloseData,
            [&] {
                return equity::getEquityCloseData(startDate, endDate, codes[i], history.dates,
                                                  history.closes);
            },
            [] {});
    }
    return kOk;
}

Status Session::closesOn(std::string startDate, std::string endDate, std::vector<std::string> codes,
                         const std::vector<::Date>& requestedDates,
                         std::vector<ClosesOnDates>& list) {
    list.clear();
    api::endAtFirstNul(startDate, endDate);
    endAtFirstNul(codes);
    Call call(*this);
    if (call.status() != kOk) return call.status();
    vendor::AnswerBook book;
    askAhead([&] { equity::askClosesAhead(book, startDate, endDate, codes, chunkSize_); });
    call.use(book);
    list.resize(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        ClosesOnDates& item = list[i];
        item.status = runForCode(
            frames::kSpecificEquityCloseData,
            [&] {
                return equity::getSpecificEquityCloseData(startDate, endDate, codes[i],
                                                          requestedDates, item.closes);
            },
            [] {});
    }
    return kOk;
}

}  // namespace tessal::api
