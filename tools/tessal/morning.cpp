#include "tools/tessal/morning.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <vector>

#include "platform/host.h"
#include "tools/tessal/adapter.h"
#include "tools/tessal/loading.h"
#include "tools/tessal/report.h"
#include "tools/tessal/run_folder.h"
#include "tools/tessal/system.h"

namespace tessal::tool {
namespace {

namespace fs = std::filesystem;

// A file of the run's folder could not be written.
struct WriteFailure {
    std::string path;
};

// Ctrl-C: the run stops once the library call it is in returns, and says so.
volatile std::sig_atomic_t interruptedBy = 0;

void onInterrupt(int signal) {
    interruptedBy = signal;
    std::signal(signal, SIG_DFL);  // a second Ctrl-C ends the tool at once
}

struct Interrupted {};

// Where the session's console lines and the progress bar go: the lines into the log file,
// each flushed as it comes, and with --verbose onto standard error too; the bar, on a
// terminal only, onto standard error, drawn again below a line written there. The library
// may pass a line from a vendor thread (a connection event), never two at a time; the lock
// keeps it off a bar being drawn. A line the log did not take fails the run at its next
// step (nothing may unwind into the C library).
class Console {
public:
    Console(std::FILE* log, std::string logPath, bool verbose, bool bar)
        : log_(log), logPath_(std::move(logPath)), verbose_(verbose), bar_(bar) {}

    // Throws WriteFailure when the log lost a line.
    void checkLog() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (logFailed_) throw WriteFailure{logPath_};
    }

    static void TESSAL_C_CALL line(void* user, const char* text, std::size_t size) {
        try {
            static_cast<Console*>(user)->write(std::string(text, size));
        } catch (...) {
            // A line lost to a lack of memory; nothing may unwind into the C library.
        }
    }

    void progress(const std::string& stage, std::size_t done, std::size_t total) {
        if (!bar_) return;
        constexpr std::size_t kWidth = 30;
        const std::size_t filled = total == 0 ? kWidth : kWidth * done / total;
        const std::lock_guard<std::mutex> lock(mutex_);
        erase();
        shown_ = stage + " [" + std::string(filled, '#') + std::string(kWidth - filled, '-') +
                 "] " + std::to_string(done) + "/" + std::to_string(total);
        tool::write(stderr, shown_);
    }

    void endProgress() {
        const std::lock_guard<std::mutex> lock(mutex_);
        erase();
        shown_.clear();
    }

private:
    // `line` is UTF-8 as the library hands it over: written as it comes.
    void write(const std::string& line) {
        const std::string text = line + "\n";
        const std::lock_guard<std::mutex> lock(mutex_);
        if (std::fwrite(text.data(), 1, text.size(), log_) != text.size() || std::fflush(log_) != 0)
            logFailed_ = true;
        if (!verbose_) return;
        erase();
        tool::write(stderr, text + shown_);
    }

    void erase() {
        if (!shown_.empty()) tool::write(stderr, "\r" + std::string(shown_.size(), ' ') + "\r");
    }

    std::mutex mutex_;
    std::FILE* log_;
    std::string logPath_;
    bool logFailed_ = false;
    bool verbose_;
    bool bar_;
    std::string shown_;  // the bar as it stands on the terminal
};

// After each of the library's calls: a lost log line or a Ctrl-C ends the run.
void stepDone(Console& console) {
    console.checkLog();
    if (interruptedBy != 0) throw Interrupted{};
}

// A list the library filled, freed by its function on every way out.
template <class List, class Free>
struct Filled {
    explicit Filled(Free f) : list(), free(f) {}
    ~Filled() { free(&list); }
    Filled(const Filled&) = delete;
    Filled& operator=(const Filled&) = delete;

    List list;
    Free free;
};

std::vector<double> numbersOf(const tessal_numbers& numbers) {
    return std::vector<double>(numbers.values, numbers.values + numbers.count);
}

std::vector<std::vector<double>> rowsOf(const tessal_number_rows& rows) {
    std::vector<std::vector<double>> copy;
    for (std::size_t i = 0; i < rows.count; ++i)
        copy.emplace_back(rows.rows[i].values, rows.rows[i].values + rows.rows[i].count);
    return copy;
}

std::vector<std::vector<std::string>> textRowsOf(const tessal_text_rows& rows) {
    std::vector<std::vector<std::string>> copy(rows.count);
    for (std::size_t i = 0; i < rows.count; ++i)
        for (std::size_t j = 0; j < rows.rows[i].count; ++j)
            copy[i].emplace_back(rows.rows[i].items[j].data, rows.rows[i].items[j].size);
    return copy;
}

std::vector<tessal_text> textsOf(const std::vector<std::string>& codes, std::size_t first,
                                 std::size_t count) {
    std::vector<tessal_text> texts;
    for (std::size_t i = first; i < first + count; ++i)
        texts.push_back({const_cast<char*>(codes[i].data()), codes[i].size()});
    return texts;
}

// A table of reports' fields, one row per report: the values each report holds beside
// its rows (an underlying's close, a stock's dividend yield). `empty`'s fields name the
// columns.
class FieldsTable {
public:
    explicit FieldsTable(const Report& empty) {
        for (const auto& [column, cell] : empty.fields) table_.columns.push_back(column);
    }
    void add(const Report& report) {
        std::vector<Cell> row;
        for (const auto& [column, cell] : report.fields) row.push_back(cell);
        table_.rows.push_back(std::move(row));
    }
    const Report& table() const { return table_; }

private:
    Report table_;
};

struct CodeStatus {
    std::string command;  // the tool's command that asks for the code alone
    std::string code;
    int status;
};

Report statusTable(const LibraryTables& tables, const std::vector<CodeStatus>& statuses) {
    Report table;
    table.columns = {
        {"command", "command"}, {"code", "code"}, {"status", "status"}, {"meaning", "meaning"}};
    for (const CodeStatus& s : statuses)
        table.rows.push_back({Cell::text(s.command), Cell::text(s.code), Cell::number(s.status, 0),
                              Cell::text(statusSentence(tables, s.status))});
    return table;
}

// Writes a file of the run's new folder, where nothing is before it: a symbolic link planted
// there is not followed.
void writeFile(const fs::path& path, const std::string& text) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) throw WriteFailure{path.string()};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) throw WriteFailure{path.string()};
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The run once the session is open: asks, writes each file, keeps each code's status.
class MorningRun {
public:
    MorningRun(const MorningPlan& plan, const SessionFunctions& library, tessal_session* session,
               Console& console, fs::path folder)
        : plan_(plan),
          library_(library),
          session_(session),
          console_(console),
          folder_(std::move(folder)),
          batch_(plan.chunkSize != 0 ? plan.chunkSize : TESSAL_SESSION_DEFAULT_CHUNK_SIZE) {}

    void optionChains() {
        const std::vector<std::string> underlyings = optionUnderlyings(library_.tables);
        FieldsTable values(chainReport("", {}, {}));
        inBatches("option chains", underlyings, [&](std::size_t first, std::size_t count) {
            const std::vector<tessal_text> codes = textsOf(underlyings, first, count);
            Filled<tessal_option_chains, decltype(library_.free_option_chains)> chains(
                library_.free_option_chains);
            const int status = library_.optionChains(
                session_, plan_.startDate.data(), plan_.startDate.size(), plan_.date.data(),
                plan_.date.size(), codes.data(), codes.size(), &chains.list);
            for (std::size_t i = 0; i < count; ++i) {
                const std::string& underlying = underlyings[first + i];
                const tessal_option_chain* chain =
                    status == TESSAL_OK && i < chains.list.count ? &chains.list.items[i] : nullptr;
                note("options", underlying, chain != nullptr ? chain->status : status);
                if (chain == nullptr || chain->status != kOk) continue;
                const Report report = chainReport(underlying, numbersOf(chain->underlyingData),
                                                  rowsOf(chain->optionRows));
                writeFile(folder_ / (underlying + ".csv"), render(report, Format::kCsv));
                values.add(report);
                ++chains_;
            }
        });
        writeFile(folder_ / "underlyings.csv", render(values.table(), Format::kCsv));
    }

    // The universe; the stock codes of its bonds, each once, in their order.
    std::vector<std::string> bondUniverse() {
        console_.progress("bond universe", 0, 1);
        int status = 0;
        double presetValue = kPresetValue;
        Filled<tessal_number_rows, decltype(library_.freeNumberRows)> terms(
            library_.freeNumberRows);
        Filled<tessal_text_rows, decltype(library_.freeTextRows)> info(library_.freeTextRows);
        const int called = library_.bondUniverse(session_, plan_.date.data(), plan_.date.size(),
                                                 &status, &presetValue, &terms.list, &info.list);
        console_.progress("bond universe", 1, 1);
        stepDone(console_);
        note("bonds", "", called == TESSAL_OK ? status : called);
        std::vector<std::string> stocks;
        if (called != TESSAL_OK || status != kOk) return stocks;
        const std::vector<std::vector<std::string>> bondInfo = textRowsOf(info.list);
        const Report report =
            bondUniverseReport(plan_.date, presetValue, rowsOf(terms.list), bondInfo);
        writeFile(folder_ / "bonds.csv", render(report, Format::kCsv));
        bonds_ = report.rows.size();
        std::set<std::string> seen;
        for (const std::vector<std::string>& bond : bondInfo) {
            if (bond.size() <= kBondStockCode || bond[kBondStockCode].empty()) continue;
            if (seen.insert(bond[kBondStockCode]).second) stocks.push_back(bond[kBondStockCode]);
        }
        return stocks;
    }

    void bondUpdates(const std::vector<std::string>& stocks) {
        FieldsTable yields(bondHistoryReport("", plan_.date, {}, 0.0));
        Report prices = bondHistoryReport("", plan_.date, {}, 0.0);
        prices.fields.clear();
        prices.columns.insert(prices.columns.begin(), Column{"stock", "stock"});
        inBatches("bond updates", stocks, [&](std::size_t first, std::size_t count) {
            const std::vector<tessal_text> codes = textsOf(stocks, first, count);
            Filled<tessal_bond_updates, decltype(library_.free_bond_updates)> updates(
                library_.free_bond_updates);
            const int status = library_.bondUpdates(session_, plan_.date.data(), plan_.date.size(),
                                                    codes.data(), codes.size(), &updates.list);
            for (std::size_t i = 0; i < count; ++i) {
                const std::string& stock = stocks[first + i];
                const tessal_bond_update* update = status == TESSAL_OK && i < updates.list.count
                                                       ? &updates.list.items[i]
                                                       : nullptr;
                note("bond-history", stock, update != nullptr ? update->status : status);
                if (update == nullptr || update->status != kOk) continue;
                const Report report = bondHistoryReport(
                    stock, plan_.date, rowsOf(update->priceRows), update->dividendYield);
                yields.add(report);
                for (const std::vector<Cell>& row : report.rows) {
                    prices.rows.push_back({Cell::text(stock)});
                    prices.rows.back().insert(prices.rows.back().end(), row.begin(), row.end());
                }
                ++stocks_;
            }
        });
        writeFile(folder_ / "updates.csv", render(prices, Format::kCsv));
        writeFile(folder_ / "dividend-yields.csv", render(yields.table(), Format::kCsv));
    }

    // Writes the statuses; the number of codes that failed.
    std::size_t finish() {
        writeFile(folder_ / "statuses.csv",
                  render(statusTable(library_.tables, statuses_), Format::kCsv));
        return static_cast<std::size_t>(
            std::count_if(statuses_.begin(), statuses_.end(),
                          [](const CodeStatus& s) { return s.status != kOk; }));
    }

    std::size_t chains() const { return chains_; }
    std::size_t bonds() const { return bonds_; }
    std::size_t stocks() const { return stocks_; }

private:
    Report chainReport(const std::string& underlying, const std::vector<double>& data,
                       const std::vector<std::vector<double>>& rows) const {
        return optionChainReport(underlying, plan_.date, plan_.startDate, data, rows,
                                 !plan_.serverList);
    }

    // Calls `ask` for the codes a batch at a time, a batch as large as a request's chunk so
    // that the batches make no more requests than one call would; the bar moves after each.
    template <class Ask>
    void inBatches(const std::string& stage, const std::vector<std::string>& codes, Ask ask) {
        console_.progress(stage, 0, codes.size());
        for (std::size_t first = 0; first < codes.size(); first += batch_) {
            const std::size_t count = std::min(batch_, codes.size() - first);
            ask(first, count);
            console_.progress(stage, first + count, codes.size());
            stepDone(console_);
        }
    }

    void note(const char* command, const std::string& code, int status) {
        statuses_.push_back({command, code, status});
    }

    const MorningPlan& plan_;
    const SessionFunctions& library_;
    tessal_session* session_;
    Console& console_;
    fs::path folder_;
    std::size_t batch_;
    std::vector<CodeStatus> statuses_;
    std::size_t chains_ = 0;
    std::size_t bonds_ = 0;
    std::size_t stocks_ = 0;
};

// The open session, closed on every way out.
struct ClosedAtExit {
    ~ClosedAtExit() {
        if (handle != nullptr) close(handle);
    }
    decltype(SessionFunctions::close) close;
    tessal_session* handle = nullptr;
};

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Ctrl-C sets interruptedBy while the run lasts; a run started with it ignored (in the
// background of a script) goes on ignoring it.
struct InterruptHandler {
    InterruptHandler() : previous(std::signal(SIGINT, onInterrupt)) {
        if (previous == SIG_IGN) std::signal(SIGINT, SIG_IGN);
    }
    ~InterruptHandler() { std::signal(SIGINT, previous == SIG_ERR ? SIG_DFL : previous); }
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

    void (*previous)(int);
};

}  // namespace

ExitStatus runMorning(const MorningPlan& plan, const Invocation& invocation) {
    const std::optional<SessionFunctions> library = loadSessionLibraries(invocation, plan.cLibrary);
    if (!library) return ExitStatus::kCannotLoad;
    std::optional<RunFolder> folder;
    try {
        folder.emplace(plan.folder);
    } catch (const FolderRefusal& refusal) {
        write(stderr,
              "tessal: cannot write into the folder " + plan.folder + ": " + refusal.why + "\n");
        return ExitStatus::kUsage;
    }
    const fs::path logPath = folder->path() / "morning.log";
    std::unique_ptr<std::FILE, FileCloser> log(std::fopen(logPath.string().c_str(), "wb"));
    if (!log) {
        write(stderr, "tessal: cannot write into the folder " + plan.folder + ": cannot make " +
                          logPath.string() + "\n");
        return ExitStatus::kUsage;
    }

    const InterruptHandler interrupts;
    const auto started = std::chrono::steady_clock::now();
    Console console(log.get(), logPath.string(), plan.verbose, host::isTerminal(stderr));
    ClosedAtExit session{library->close};
    std::string summary;
    std::size_t failed = 0;
    try {
        const tessal_session_options options{plan.chunkSize, &Console::line, &console};
        const int opened = library->open(
            plan.login.account.data(), plan.login.account.size(), plan.login.password.data(),
            plan.login.password.size(), plan.serverList ? plan.serverList->data() : nullptr,
            plan.serverList ? plan.serverList->size() : 0, &options, &session.handle);
        if (opened != TESSAL_OK) session.handle = nullptr;
        stepDone(console);
        if (opened != TESSAL_OK) {
            write(stderr,
                  "tessal: morning: " + statusSentence(library->tables, opened) + " (status " +
                      std::to_string(opened) + ")" +
                      (plan.verbose ? "" : "; " + logPath.string() + " holds the adapter's lines") +
                      "\n");
            return ExitStatus::kFailureStatus;
        }
        MorningRun run(plan, *library, session.handle, console, folder->path());
        run.optionChains();
        run.bondUpdates(run.bondUniverse());
        failed = run.finish();
        console.endProgress();
        tessal_session_counts counts{};
        library->counts(session.handle, &counts);
        library->close(session.handle);
        session.handle = nullptr;
        // The log closed before its folder is moved (Windows moves no folder with a file
        // open in it).
        console.checkLog();
        if (std::fclose(log.release()) != 0) throw WriteFailure{logPath.string()};
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        char time[32];
        std::snprintf(time, sizeof time, "%.2f s", seconds);
        summary = "morning " + plan.date + " into " + plan.folder + ": " +
                  counted(run.chains(), "option chain", "option chains") + ", " +
                  counted(run.bonds(), "bond", "bonds") + ", " +
                  counted(run.stocks(), "stock update", "stock updates") + ", " +
                  std::to_string(failed) + " failed; " + counted(counts.logins, "login", "logins") +
                  ", " + counted(counts.requests, "request", "requests") + ", " +
                  counted(counts.values, "value", "values") + " in " + time + "\n";
        // The run's day, in the file whose presence says the run is complete.
        writeFile(folder->path() / "run.txt", summary);
        if (interruptedBy != 0) throw Interrupted{};
        folder->complete();
    } catch (const WriteFailure& failure) {
        console.endProgress();
        write(stderr, "tessal: morning: cannot write " + failure.path + "\n");
        return ExitStatus::kUsage;
    } catch (const Interrupted&) {
        console.endProgress();
        write(stderr, "tessal: morning: interrupted; " + plan.folder +
                          " is as it was, the run so far is in " + folder->path().string() + "\n");
        return ExitStatus::kInterrupted;
    } catch (const FolderRefusal& refusal) {
        write(stderr, "tessal: morning: the run cannot take the place of " + plan.folder + ": " +
                          refusal.why + "; it is in " + folder->path().string() + "\n");
        return ExitStatus::kUsage;
    }
    write(stdout, summary);
    if (failed == 0) return ExitStatus::kSuccess;
    write(stderr, "tessal: morning: " + counted(failed, "code", "codes") +
                      " failed; statuses.csv gives each code's status\n");
    return ExitStatus::kFailureStatus;
}

}  // namespace tessal::tool
