#pragma once

// A session: one vendor login that many calls query on, each call asking for many codes per
// request, with each code's results exactly those of the export called for it alone. The C
// interface holds the process's one session; every function here runs under the data-call
// lock (api/call_frame.h), held by the caller.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ahead/session_asker.h"
#include "binding/login.h"
#include "platform/console.h"
#include "tessal/TessalDataAPI.h"

namespace tessal::api {

struct ExportFrame;

struct OptionChain {
    int status = kOk;
    std::vector<double> underlyingData;
    std::vector<std::vector<double>> optionRows;
};

struct BondUniverse {
    int status = kOk;
    double presetValue = 0.0;
    std::vector<std::vector<double>> bondTerms;
    std::vector<std::vector<std::string>> bondInfo;
};

struct BondUpdate {
    int status = kOk;
    std::vector<std::vector<double>> priceRows;
    double dividendYield = 0.0;
};

struct CloseHistory {
    int status = kOk;
    std::vector<::Date> dates;
    std::vector<double> closes;
};

struct ClosesOnDates {
    int status = kOk;
    std::vector<double> closes;
};

// The new logins one session call may make, at its start and after queries that found the
// connection gone: the vendor caps logins, and a connection that every new login loses
// again would otherwise cost a login per code.
inline constexpr int kMaxNewLoginsPerCall = 3;

struct SessionOptions {
    std::size_t chunkSize;    // codes per many-code request, at least 1
    platform::LineSink sink;  // null: standard output
    void* user;
};

class Session final : ahead::NewLogin {
public:
    // `serverListDir` present: the _Path exports' login cascade and results.
    Session(std::string account, std::string password, std::optional<std::string> serverListDir,
            const SessionOptions& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Loads the vendor library and logs in: kOk, or the login's status (nothing stays open).
    Status open();
    // Logs out and unloads the library.
    void close();

    // Each returns kOk with one result per code, in their order, or the status of a new
    // login that the call needed before it asked anything and could not make (then nothing
    // is asked). Once a new login that a lost connection called for fails, or would be past
    // kMaxNewLoginsPerCall, the call stops asking: the code under way ends as its failed
    // query leaves it (its further queries asked once each, with no new login), and every
    // later code's result is kLoginFailed with empty outputs, nothing asked for it. The next
    // call may log in again.
    Status optionChains(std::string startDate, std::string tradeDate,
                        std::vector<std::string> underlyings, std::vector<OptionChain>& chains);
    Status bondUniverse(std::string valuationDate, BondUniverse& universe);
    Status bondUpdates(std::string valuationDate, std::vector<std::string> stockCodes,
                       std::vector<BondUpdate>& updates);
    Status closes(std::string startDate, std::string endDate, std::vector<std::string> codes,
                  std::vector<CloseHistory>& histories);
    Status closesOn(std::string startDate, std::string endDate, std::vector<std::string> codes,
                    const std::vector<::Date>& requestedDates, std::vector<ClosesOnDates>& list);

    uint64_t logins() const { return logins_; }
    const ahead::QueryCounts& queryCounts() const { return counts_; }

private:
    class Call;

    // Every many-code call: its results emptied, its codes ended at their first NUL, then
    // Call::forEachCode given `steps`; or the status of the new login the call could not make.
    template <class Result, class... Steps>
    Status eachCode(std::vector<std::string>& codes, std::vector<Result>& results,
                    const ExportFrame& frame, Steps&&... steps);

    bool logInAgain() override;

    Status logIn();
    bool pathResults() const { return serverListDir_.has_value(); }

    std::string account_;
    std::string password_;
    std::optional<std::string> serverListDir_;
    std::size_t chunkSize_;
    platform::LineSink sink_;
    void* user_;

    binding::VendorLogin login_;
    bool opened_ = false;
    uint64_t loginMark_ = 0;  // binding::loginChanges() after this session's login
    int newLoginsInCall_ = 0;
    bool stoppedAsking_ = false;  // the call's connection is gone and no new login may help
    ahead::QueryCounts counts_;
    uint64_t logins_ = 0;
};

}  // namespace tessal::api
