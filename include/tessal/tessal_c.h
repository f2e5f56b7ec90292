#ifndef TESSAL_C_H
#define TESSAL_C_H

/*
 * The C interface of TessalDataAPI: the adapter's eleven functions for a host of any
 * compiler and standard library, in libTessalDataAPI64_c.so / TessalDataAPI64_c.dll
 * (32-bit: libTessalDataAPI_c.so / TessalDataAPI_c.dll). Only C types cross: texts as a
 * pointer and a byte count (a text may hold any byte, NUL included; a pointer may be NULL
 * only with a count of 0), outputs as the small structures below. C++ hosts include
 * tessal/portable.hpp, which gives the adapter's own signatures over these functions.
 *
 * Each tessal_<export> behaves as the export of that name in TessalDataAPI.h (vendor
 * session, queries, status codes, console output, working directory; the console lines may
 * go to a callback instead: tessal_set_line_callback), and its outputs
 * follow the export's rules exactly: what is appended, resized, overwritten where a value
 * came, emptied first, or left as it was on each failure.
 *
 * Outputs. The caller passes each output structure holding its current contents (zeroed
 * for none). When the function returns, the structure holds the export's result in memory
 * the library allocated, and `storage` is set; the memory the caller passed in is only read,
 * never written or freed. Memory that a previous call allocated (`storage` set) is freed by
 * the library when it replaces it. Free the last result with the structure's
 * tessal_free_* function, which also empties the structure; it does nothing for a
 * structure the library never filled (`storage` NULL), which stays as it is. Texts the
 * library returns end in an extra NUL that `size` does not count.
 *
 * NULL outputs. A function given a NULL pointer for an output (a structure, presetValue,
 * dividendYield) calls nothing, writes "tessal_<export name> refused: the output <parameter
 * name> is NULL" and a line feed to standard output, and returns TESSAL_INTERFACE_REFUSED; the
 * other outputs are left as they were passed in. tessal_test_cwd(NULL) writes the same line
 * (the output is `directory`) and returns NULL.
 *
 * Failures of the interface itself: when memory for a copy runs out, the function writes
 * the export's catch-all line ("error in choiceApi_dll/<export name>!") and returns
 * TESSAL_UNEXPECTED_ERROR as the export's catch-all does; its output structures are then
 * left as they were passed in (dividendYield is 0.0 and presetValue 2.5 as after the
 * export's own catch-all), and nothing stays allocated.
 *
 * Threads, cancellation, fork, unloading. Calls from several threads are served one at a
 * time, together with those of the adapter of the same build when the process has loaded
 * it too (the vendor library is one per process; a library of another build that uses it
 * first makes every call that would load it return TESSAL_VENDOR_IN_USE_BY_OTHER_LIBRARY
 * with one line naming both libraries). A thread cancelled inside a call (pthread_cancel)
 * ends as cancellation ends it, as inside the export: the library's locks and the vendor's
 * records are released on the way, and the next call, from any thread, is served. After
 * fork() while another thread is inside a call, the child's own calls are served. The
 * library keeps itself loaded from the moment it is loaded to the end of the process: an
 * unload (dlclose, FreeLibrary) while another thread is inside a call, or afterwards,
 * leaves it in place.
 *
 * Valid C99 and C++. Functions are cdecl with undecorated names in both bitnesses.
 */

#include <stddef.h>
#include <stdint.h>

/* The interface's version, also returned by tessal_interface_version(): a host compares the
 * two to know that the library it loaded has the functions and structures of this header. */
#define TESSAL_C_INTERFACE_VERSION 3

#if defined(_WIN32)
#define TESSAL_C_CALL __cdecl
#if defined(TESSAL_BUILDING_C_INTERFACE)
#define TESSAL_C_API __declspec(dllexport)
#else
#define TESSAL_C_API __declspec(dllimport)
#endif
#else
#define TESSAL_C_CALL
#define TESSAL_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The statuses of the exports (tessal::Status in C++); tessal_status_name and
 * tessal_status_text, at the end, tell each one's name and sentence. */
enum tessal_status {
    TESSAL_OK = 0,
    TESSAL_VENDOR_LIBRARY_NOT_LOADED = -1,
    TESSAL_VENDOR_ENTRY_POINT_MISSING = -2,
    TESSAL_LOGIN_FAILED = -3,
    TESSAL_VENDOR_IN_USE_BY_OTHER_LIBRARY =
        -4, /* a library of another TessalDataAPI build uses the vendor library here */
    TESSAL_UNEXPECTED_ERROR = -888,
    TESSAL_INTERFACE_REFUSED =
        -889, /* the C interface or portable.hpp refused the call, calling nothing */
    TESSAL_SESSION_ALREADY_OPEN = -890, /* a session is open in this process already */
    TESSAL_SESSION_NOT_OPEN = -891,     /* the handle is NULL or its session was closed */
    TESSAL_SESSION_OF_PARENT = -892,    /* the session was opened by the parent of a fork */
    TESSAL_NOT_PROVIDED = -999,
    TESSAL_CLOSE_PRICE_FAILED = -1001,
    TESSAL_UNDERLYING_CLOSE_FAILED = -1003,
    TESSAL_VOLATILITY_FAILED = -1005,
    TESSAL_START_CLOSE_FAILED = -1006,
    TESSAL_BOND_LIST_SH_FAILED = -2001,
    TESSAL_BOND_LIST_SZ_FAILED = -2002,
    TESSAL_NO_CONVERTIBLE_BOND = -2003,
    TESSAL_BOND_DETAILS_FAILED = -2004,
    TESSAL_STOCK_HISTORY_FAILED = -2005,
    TESSAL_CASH_DIVIDENDS_FAILED = -2006
};

/* The layouts of the exports' rows (tessal/common.h in C++): the position of each value;
 * TessalDataAPI.h says at each export when a value is written and how it is read. */
enum tessal_underlying_datum { /* underlyingData: 5 numbers */
                               TESSAL_UNDERLYING_CLOSE =
                                   0, /* St: the underlying's close on tradeDate */
                               TESSAL_UNDERLYING_FIXED_1 = 1, /* 2.5, a constant */
                               TESSAL_UNDERLYING_FIXED_2 = 2, /* 0.0, a constant */
                               TESSAL_UNDERLYING_VOLATILITY =
                                   3, /* the volatility in percent a year */
                               TESSAL_UNDERLYING_START_CLOSE =
                                   4, /* S0: the underlying's close on startDate */
                               TESSAL_UNDERLYING_DATA_SIZE = 5
};
enum tessal_option_column { /* a row of optionRows: 7 numbers, 6 from the _Path variant */
                            TESSAL_OPTION_SETTLEMENT_PRICE = 0,
                            TESSAL_OPTION_IMPLIED_VOLATILITY = 1, /* percent */
                            TESSAL_OPTION_STRIKE = 2,
                            TESSAL_OPTION_CALENDAR_DAYS = 3, /* calendar days to expiry */
                            TESSAL_OPTION_KIND = 4,          /* +1.0 call, -1.0 put, 0.0 other */
                            TESSAL_OPTION_CONTRACT_SIZE = 5,
                            TESSAL_OPTION_TRADING_DAYS =
                                6, /* trading days to expiry; not from the _Path variant */
                            TESSAL_OPTION_ROW_SIZE = 7,
                            TESSAL_OPTION_ROW_SIZE_PATH = 6
};
enum tessal_bond_term { /* a row of bondTerms: 17 numbers, dates as day serials */
                        TESSAL_BOND_STOCK_CLOSE = 0,
                        TESSAL_BOND_CONVERSION_PRICE = 1,
                        TESSAL_BOND_START_DATE = 2,
                        TESSAL_BOND_CONVERSION_START_DATE = 3,
                        TESSAL_BOND_REDEMPTION_START_DATE = 4, /* conditional redemption */
                        TESSAL_BOND_PUT_BACK_START_DATE = 5,   /* conditional put-back */
                        TESSAL_BOND_MATURITY_DATE = 6,
                        TESSAL_BOND_TRIGGER_PROPORTION = 7,
                        TESSAL_BOND_REDEMPTION_TRIGGER_PROPORTION = 8,
                        TESSAL_BOND_MATURITY_REDEMPTION_PRICE = 9,
                        TESSAL_BOND_TERM_YEARS = 10,
                        TESSAL_BOND_COUPON_YEAR_1 =
                            11, /* year n (1..6) at TESSAL_BOND_COUPON_YEAR_1 + n - 1; the
                                   years read: tessal_bond_coupon_years_read */
                        TESSAL_BOND_COUPON_YEARS = 6,
                        TESSAL_BOND_TERMS_SIZE = 17
};
enum tessal_bond_info_text { /* a record of bondInfo: 4 texts */
                             TESSAL_BOND_CODE = 0,
                             TESSAL_BOND_NAME = 1, /* GBK */
                             TESSAL_BOND_STOCK_CODE = 2,
                             TESSAL_BOND_STOCK_NAME = 3, /* GBK */
                             TESSAL_BOND_INFO_SIZE = 4
};
enum tessal_price_column {                       /* a row of priceRows: 5 numbers */
                           TESSAL_PRICE_DAY = 0, /* day serial */
                           TESSAL_PRICE_CLOSE = 1,
                           TESSAL_PRICE_DEVIATION_24 = 2,
                           TESSAL_PRICE_DEVIATION_24_AGAIN = 3,
                           TESSAL_PRICE_DEVIATION_60 = 4,
                           TESSAL_PRICE_ROW_SIZE = 5
};

/* A date as the equity exports exchange it: the layout and fields of the adapter's Date. */
typedef struct tessal_date {
    int32_t year;
    int32_t month;
    int32_t day;
    int32_t serial; /* days from 30 December 1899 */
} tessal_date;

/* Numbers (underlyingData, closes). */
typedef struct tessal_numbers {
    double* values;
    size_t count;
    void* storage; /* set by the library: what tessal_free_numbers frees */
} tessal_numbers;

/* Rows of numbers (optionRows, bondTerms, priceRows). */
typedef struct tessal_number_row {
    double* values;
    size_t count;
} tessal_number_row;
typedef struct tessal_number_rows {
    tessal_number_row* rows;
    size_t count;
    void* storage;
} tessal_number_rows;

/* Rows of texts (bondInfo). */
typedef struct tessal_text {
    char* data;
    size_t size;
} tessal_text;
typedef struct tessal_text_row {
    tessal_text* items;
    size_t count;
} tessal_text_row;
typedef struct tessal_text_rows {
    tessal_text_row* rows;
    size_t count;
    void* storage;
} tessal_text_rows;

/* Dates (the closes' dates). */
typedef struct tessal_dates {
    tessal_date* values;
    size_t count;
    void* storage;
} tessal_dates;

/* One text (test_cwd's directory). */
typedef struct tessal_string {
    char* data;
    size_t size;
    void* storage;
} tessal_string;

TESSAL_C_API int TESSAL_C_CALL tessal_interface_version(void);

TESSAL_C_API void TESSAL_C_CALL tessal_free_numbers(tessal_numbers* numbers);
TESSAL_C_API void TESSAL_C_CALL tessal_free_number_rows(tessal_number_rows* rows);
TESSAL_C_API void TESSAL_C_CALL tessal_free_text_rows(tessal_text_rows* rows);
TESSAL_C_API void TESSAL_C_CALL tessal_free_dates(tessal_dates* dates);
TESSAL_C_API void TESSAL_C_CALL tessal_free_string(tessal_string* text);

TESSAL_C_API int TESSAL_C_CALL tessal_get_OptionData_FromChoice(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* startDate, size_t startDate_size, const char* tradeDate, size_t tradeDate_size,
    const char* underlying, size_t underlying_size, const char* reserved, size_t reserved_size,
    tessal_numbers* underlyingData, tessal_number_rows* optionRows);

TESSAL_C_API int TESSAL_C_CALL tessal_get_OptionData_FromChoice_Path(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* serverListDir, size_t serverListDir_size, const char* startDate,
    size_t startDate_size, const char* tradeDate, size_t tradeDate_size, const char* underlying,
    size_t underlying_size, const char* reserved, size_t reserved_size,
    tessal_numbers* underlyingData, tessal_number_rows* optionRows);

TESSAL_C_API int TESSAL_C_CALL tessal_get_ConvertibleBondData_FromChoice(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* valuationDate, size_t valuationDate_size, const char* reserved,
    size_t reserved_size, double* presetValue, tessal_number_rows* bondTerms,
    tessal_text_rows* bondInfo);

TESSAL_C_API int TESSAL_C_CALL tessal_get_ConvertibleBondData_FromChoice_Path(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* serverListDir, size_t serverListDir_size, const char* valuationDate,
    size_t valuationDate_size, const char* reserved, size_t reserved_size, double* presetValue,
    tessal_number_rows* bondTerms, tessal_text_rows* bondInfo);

TESSAL_C_API int TESSAL_C_CALL tessal_update_EachConvertibleBond_FromChoice(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* valuationDate, size_t valuationDate_size, const char* stockCode,
    size_t stockCode_size, tessal_number_rows* priceRows, double* dividendYield);

TESSAL_C_API int TESSAL_C_CALL tessal_update_EachConvertibleBond_FromChoice_Path(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* serverListDir, size_t serverListDir_size, const char* valuationDate,
    size_t valuationDate_size, const char* stockCode, size_t stockCode_size,
    tessal_number_rows* priceRows, double* dividendYield);

TESSAL_C_API int TESSAL_C_CALL tessal_get_EquityCloseData_FromChoice(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* startDate, size_t startDate_size, const char* endDate, size_t endDate_size,
    const char* codes, size_t codes_size, tessal_dates* dates, tessal_numbers* closes);

/* requestedDates: `requestedDates_count` dates, only read. */
TESSAL_C_API int TESSAL_C_CALL tessal_get_SpecificEquityCloseData_FromChoice(
    const char* account, size_t account_size, const char* password, size_t password_size,
    const char* startDate, size_t startDate_size, const char* endDate, size_t endDate_size,
    const char* codes, size_t codes_size, const tessal_date* requestedDates,
    size_t requestedDates_count, tessal_numbers* closes);

/* The FX placeholders: TESSAL_NOT_PROVIDED; nothing is read. */
TESSAL_C_API int TESSAL_C_CALL tessal_get_FXData_FromChoice(const char* text1, size_t text1_size,
                                                            const char* text2, size_t text2_size,
                                                            const char* text3, size_t text3_size,
                                                            const char* text4, size_t text4_size,
                                                            const char* text5, size_t text5_size);
TESSAL_C_API int TESSAL_C_CALL tessal_get_FXData_FromChoice_Path(
    const char* text1, size_t text1_size, const char* text2, size_t text2_size, const char* text3,
    size_t text3_size, const char* text4, size_t text4_size, const char* text5, size_t text5_size,
    const char* text6, size_t text6_size);

/*
 * Sessions: many codes on one login.
 *
 * Each export above logs in to the vendor afresh and asks for one code at a time. A session
 * logs in once, and its calls ask the vendor for many codes per request: a desk's morning
 * run (every underlying's option chain, the bond universe, every bond's update) takes one
 * login and a few dozen requests instead of hundreds of each.
 *
 * Results. For each code, a session call's outputs and status are exactly, bit for bit, what
 * the export returns when called for that code alone with empty outputs (0.0 for
 * dividendYield): the same rows, the same values, the same status (but for the codes that a
 * call no longer asks for once the connection is lost, below). A session opened without
 * a server-list directory gives the results of the plain exports
 * (tessal_get_OptionData_FromChoice, tessal_update_EachConvertibleBond_FromChoice, ...);
 * one opened with a directory gives those of the _Path exports. Many-code requests carry
 * up to `chunk_size` codes. When such a request fails, or its answer does not hold exactly
 * the codes asked in their order with a value for each (or, for a window without a trading
 * day, no dates and no values at all), every code of it is asked again alone, as the export
 * asks it: one bad code fails alone with the export's status while the others succeed. (The
 * vendor answers a code within a many-code request as it answers it alone; the fake vendor
 * does.)
 *
 * Login. tessal_session_open runs the login cascade of the _Path exports when given a
 * server-list directory, else that of tessal_get_ConvertibleBondData_FromChoice: first with
 * the vendor's default user-information file, then with the account and password. It never
 * changes the working directory and never waits for a key. While the session is open, its
 * calls query on that login: no login or logout per call.
 *
 * A lost login is found again. When an export called since (through this library) has
 * logged in or out, or the vendor reported the connection dropped (events 10001009 and
 * 10001011), the next session call logs in again once before it asks. A query that fails
 * with status 10001009 or 10001011 (the connection is gone) is asked again once after a new
 * login; a second failure is the query's failure, and the code gets the export's status for
 * it. Once a many-code request finds the connection gone, the call asks for its codes one at
 * a time. One call makes 3 new logins at most, the one before it asks included: the vendor
 * caps logins, and a connection lost again after every login would otherwise cost a login
 * per code. When a new login fails, or one more would be past the 3, the call stops asking:
 * the code under way ends with what its queries answer (each asked once, with no new
 * login), and every later code of the call gets TESSAL_LOGIN_FAILED with empty outputs (no
 * rows, dates or values; dividendYield 0.0), nothing asked for it. The next call starts
 * afresh: it may log in again.
 *
 * Console lines. What the exports write to standard output (login lines, progress, failure
 * lines, the vendor's connection events) goes, for a session, to the `on_line` callback
 * when one is given: one call per line, the bytes without the line feed (and without a
 * carriage return before it), not NUL-terminated, converted to UTF-8
 * (tessal_line_callback); text left without a line feed at the end
 * of a code's work is passed as a line. Without a callback the lines go to standard output
 * as the exports write them. The callback is entered on the calling thread during the
 * session's calls, and on a vendor thread for a connection event while the session is open;
 * never two at a time. It must not call this library nor the adapter of this build (whose
 * exports are served under the same lock), nor wait for a thread that does. An export of
 * the adapter called from inside it returns -888 at once, after the line "an export
 * called from inside a session's line callback is refused" and its catch-all line; a
 * call of this library's session functions or data exports from inside it, on either
 * thread, is refused
 * at once, calling nothing and waiting for nothing. It returns TESSAL_INTERFACE_REFUSED
 * and writes one line to standard output, never to the callback: that of a NULL output's
 * refusal when it has one, else "tessal_<function name> refused: called from inside a call
 * of this library" and a line feed. Each line is handed over once:
 * a callback that throws (a C callback compiled as C++) or whose thread is cancelled inside
 * it has had its line. The exception is dropped where it leaves the callback: the call
 * goes on, and the code whose work wrote the line keeps its export's status.
 *
 * One session per process: the vendor library is one per process. tessal_session_open while
 * a session is open returns TESSAL_SESSION_ALREADY_OPEN. Exports may be called while a
 * session is open, this library's or the adapter's of the same build: the session's next
 * call logs in again after their logins and logouts.
 *
 * Threads, cancellation, fork. Session calls are served one at a time with every other call
 * of this library. A thread cancelled inside a session call leaves the session usable. In a
 * child of fork() the parent's session is not usable: its calls, and its close, return
 * TESSAL_SESSION_OF_PARENT and touch nothing, for the whole life of the child, also while
 * and after it has a session of its own (in a grandchild, so do the grandparent's). The
 * child may open a session of its own; its session and its exports are served as in a
 * process that never had the parent's, also when a thread of the parent was inside a call
 * at the fork.
 *
 * Outputs. A session call's output structures are filled as the exports' are (library
 * memory, freed by their tessal_free_* function); the contents passed in are not read, and
 * memory that a previous call allocated (`storage` set) is freed when replaced. A session
 * call returns TESSAL_OK when it ran (each code's status is in its result); the login
 * status (TESSAL_LOGIN_FAILED, ...) when a new login it needed failed, with its outputs
 * empty; or, with its outputs as they were and nothing called, TESSAL_SESSION_NOT_OPEN,
 * TESSAL_SESSION_OF_PARENT, or TESSAL_INTERFACE_REFUSED for a NULL output or a NULL list
 * (or text of it) with a count (one line, as for the exports' NULL outputs). Codes are
 * texts as elsewhere: any bytes, each ending at its first NUL as the export's does; one
 * holding a comma stands for several codes, as it does for the export, and is never put
 * into a list with others.
 */

/* Opaque; a handle is a number the library never reads through, never given out twice in a
 * process, and unrelated to every other: each is the count of opens run through a
 * permutation keyed at random, so that a handle seen tells nothing of the next one (not
 * handle + 1) nor of any other. A forged handle is refused (TESSAL_SESSION_NOT_OPEN) unless
 * it hits the open session's number, one chance in 2^64 (2^32 in 32-bit builds). */
typedef struct tessal_session tessal_session;

/* Receives one console line: `size` bytes at `line`, no line feed, not NUL-terminated, in
 * UTF-8. The library's lines and the vendor's texts among them are GBK (ASCII is a part of
 * it); each line is converted from GBK to UTF-8 before the callback, whatever the process's
 * locale, and a byte that does not start a GBK character (an invalid byte, or a lead byte
 * whose trail byte is missing or invalid) becomes U+FFFD (EF BF BD). Lines written to
 * standard output, where no callback is set and by the adapter's own exports, keep their
 * GBK bytes exactly. */
typedef void(TESSAL_C_CALL* tessal_line_callback)(void* user, const char* line, size_t size);

/* Where the lines of this library's plain (non-session) functions go: the callback, or,
 * with NULL (the default), standard output as the adapter writes them. Process-wide.
 * TESSAL_OK, or TESSAL_INTERFACE_REFUSED when called from inside a call or a callback.
 *
 * The lines are those a plain function's call writes (tessal_get_..., tessal_update_...,
 * tessal_test_cwd: the export's lines, the vendor's connection events reported while the
 * export runs, a NULL output's refusal, the catch-all line), handed over as the session's
 * callback gets its lines (Console lines, below): one call per line, without the line feed,
 * one at a time, during the call only; text left without a line feed when the call ends
 * is passed as a line. The callback is held as the session's is: a call of this library
 * made from inside it is refused with one line to standard output, an export of the
 * adapter returns -888, an exception it throws is dropped, and a thread cancelled inside it
 * has had its line. Session calls' lines go where the session sends them, and the
 * adapter's own exports write to standard output as ever. A call under way when the
 * callback is changed keeps the one it started with: this function waits for it to end,
 * after which the callback replaced is never entered again. */
TESSAL_C_API int TESSAL_C_CALL tessal_set_line_callback(tessal_line_callback on_line, void* user);

/* The default number of codes per many-code request. */
#define TESSAL_SESSION_DEFAULT_CHUNK_SIZE 200

typedef struct tessal_session_options {
    size_t chunk_size;            /* codes per many-code request; 0: the default,
                                     TESSAL_SESSION_DEFAULT_CHUNK_SIZE */
    tessal_line_callback on_line; /* NULL: lines go to standard output */
    void* user;                   /* passed to on_line */
} tessal_session_options;

/* Opens the process's session: loads the vendor library and logs in (see Login above).
 * serverListDir NULL: none. options NULL: the defaults. On TESSAL_OK *session is the
 * handle; otherwise it is NULL, and the status is the login's (TESSAL_VENDOR_LIBRARY_NOT_LOADED,
 * TESSAL_VENDOR_ENTRY_POINT_MISSING, TESSAL_LOGIN_FAILED), TESSAL_SESSION_ALREADY_OPEN, or
 * TESSAL_INTERFACE_REFUSED for a NULL `session`. */
TESSAL_C_API int TESSAL_C_CALL tessal_session_open(const char* account, size_t account_size,
                                                   const char* password, size_t password_size,
                                                   const char* serverListDir,
                                                   size_t serverListDir_size,
                                                   const tessal_session_options* options,
                                                   tessal_session** session);

/* Logs out and unloads the vendor library; the handle is then refused by every call.
 * TESSAL_OK, TESSAL_SESSION_NOT_OPEN or TESSAL_SESSION_OF_PARENT. */
TESSAL_C_API int TESSAL_C_CALL tessal_session_close(tessal_session* session);

/* What the session has asked of the vendor since it opened: logins (1 after the open, one
 * more per new login), query requests of its calls, and the values their answers held. */
typedef struct tessal_session_counts {
    uint64_t logins;
    uint64_t requests;
    uint64_t values;
} tessal_session_counts;

/* Fills *counts. TESSAL_OK, TESSAL_SESSION_NOT_OPEN, TESSAL_SESSION_OF_PARENT or
 * TESSAL_INTERFACE_REFUSED for a NULL `counts`. */
TESSAL_C_API int TESSAL_C_CALL tessal_session_get_counts(const tessal_session* session,
                                                         tessal_session_counts* counts);

/* One underlying's chain: as tessal_get_OptionData_FromChoice(_Path) for it alone. */
typedef struct tessal_option_chain {
    int status;
    tessal_numbers underlyingData;
    tessal_number_rows optionRows;
} tessal_option_chain;
typedef struct tessal_option_chains {
    tessal_option_chain* items; /* one per underlying asked, in their order */
    size_t count;
    void* storage;
} tessal_option_chains;

/* One stock's update: as tessal_update_EachConvertibleBond_FromChoice(_Path) for it alone. */
typedef struct tessal_bond_update {
    int status;
    tessal_number_rows priceRows;
    double dividendYield;
} tessal_bond_update;
typedef struct tessal_bond_updates {
    tessal_bond_update* items; /* one per stock code asked, in their order */
    size_t count;
    void* storage;
} tessal_bond_updates;

/* One code's closes over the window: as tessal_get_EquityCloseData_FromChoice for it alone. */
typedef struct tessal_close_history {
    int status;
    tessal_dates dates;
    tessal_numbers closes;
} tessal_close_history;
typedef struct tessal_close_histories {
    tessal_close_history* items; /* one per code asked, in their order */
    size_t count;
    void* storage;
} tessal_close_histories;

/* One code's closes on the requested dates: as tessal_get_SpecificEquityCloseData_FromChoice
 * for it alone. */
typedef struct tessal_closes_on_dates {
    int status;
    tessal_numbers closes;
} tessal_closes_on_dates;
typedef struct tessal_closes_on_dates_list {
    tessal_closes_on_dates* items; /* one per code asked, in their order */
    size_t count;
    void* storage;
} tessal_closes_on_dates_list;

/* The inner structures of these lists have `storage` NULL: the list's storage holds them,
 * and its tessal_free_* function frees it all. */
TESSAL_C_API void TESSAL_C_CALL tessal_free_option_chains(tessal_option_chains* chains);
TESSAL_C_API void TESSAL_C_CALL tessal_free_bond_updates(tessal_bond_updates* updates);
TESSAL_C_API void TESSAL_C_CALL tessal_free_close_histories(tessal_close_histories* histories);
TESSAL_C_API void TESSAL_C_CALL tessal_free_closes_on_dates_list(tessal_closes_on_dates_list* list);

/* The option chains of `underlyings_count` underlyings on tradeDate. */
TESSAL_C_API int TESSAL_C_CALL tessal_session_option_chains(
    tessal_session* session, const char* startDate, size_t startDate_size, const char* tradeDate,
    size_t tradeDate_size, const tessal_text* underlyings, size_t underlyings_count,
    tessal_option_chains* chains);

/* The bond universe on valuationDate: as tessal_get_ConvertibleBondData_FromChoice(_Path);
 * the call's own status is returned in *status (the call returns TESSAL_OK when it ran). */
TESSAL_C_API int TESSAL_C_CALL tessal_session_bond_universe(
    tessal_session* session, const char* valuationDate, size_t valuationDate_size, int* status,
    double* presetValue, tessal_number_rows* bondTerms, tessal_text_rows* bondInfo);

/* The stock history and dividend yield of `stockCodes_count` stock codes on valuationDate. */
TESSAL_C_API int TESSAL_C_CALL tessal_session_bond_updates(
    tessal_session* session, const char* valuationDate, size_t valuationDate_size,
    const tessal_text* stockCodes, size_t stockCodes_count, tessal_bond_updates* updates);

/* The closes of `codes_count` codes over the window [startDate, endDate]. */
TESSAL_C_API int TESSAL_C_CALL tessal_session_closes(tessal_session* session, const char* startDate,
                                                     size_t startDate_size, const char* endDate,
                                                     size_t endDate_size, const tessal_text* codes,
                                                     size_t codes_count,
                                                     tessal_close_histories* histories);

/* The closes of `codes_count` codes on the requested dates, from the window's closes. */
TESSAL_C_API int TESSAL_C_CALL
tessal_session_closes_on(tessal_session* session, const char* startDate, size_t startDate_size,
                         const char* endDate, size_t endDate_size, const tessal_text* codes,
                         size_t codes_count, const tessal_date* requestedDates,
                         size_t requestedDates_count, tessal_closes_on_dates_list* list);

/* Replaces `directory` with the process's working directory (empty when it cannot be read)
 * and returns `directory`. */
TESSAL_C_API tessal_string* TESSAL_C_CALL tessal_test_cwd(tessal_string* directory);

/*
 * The library's tables.
 */

/* The status's constant name as in this header ("TESSAL_LOGIN_FAILED"), or "" for a value
 * this library does not document; never NULL; static storage. */
TESSAL_C_API const char* TESSAL_C_CALL tessal_status_name(int status);

/* The status's sentence, without a final full stop ("the vendor login failed, with the
 * default user-information file and with the account and password"), or "the adapter
 * returned a status it does not document"; never NULL; static storage. The sentence of
 * TESSAL_VENDOR_LIBRARY_NOT_LOADED names no file: a host that knows the vendor library's file
 * name adds it after a space. */
TESSAL_C_API const char* TESSAL_C_CALL tessal_status_text(int status);

/* Every status this library documents, in its table's order, as an array of `*count` values
 * (count may be NULL); static storage. */
TESSAL_C_API const int* TESSAL_C_CALL tessal_statuses(size_t* count);

/* The vendor codes of the underlyings the library knows an option chain for ("510050.SH"), in
 * its table's order, as a NULL-terminated array of NUL-terminated texts; static storage. */
TESSAL_C_API const char* const* TESSAL_C_CALL tessal_option_underlyings(void);

/*
 * The calendar.
 */

/* The start date an option chain's volatility window takes when none is given, for the trade
 * date `trade_date` (a day serial, days from 30 December 1899): a month before it (the same
 * calendar day, or the month's last day when it has none), moved back to the trading day on
 * or before it, as the tool's `options` and `morning` take it. TESSAL_OK with *start_date
 * set; TESSAL_INTERFACE_REFUSED when start_date is NULL; TESSAL_UNEXPECTED_ERROR when the
 * result leaves the years the calendar reads (more than five million from year 0). */
TESSAL_C_API int TESSAL_C_CALL tessal_option_start_date(int32_t trade_date, int32_t* start_date);

/*
 * Bond rows.
 */

/* How many of the coupon slots of a bondTerms row of `count` numbers the coupon reader wrote:
 * years 1 to n hold read rates, years n + 1 to 6 were never read and hold 0.0, which is not a
 * zero coupon. Rates are read from the vendor's coupon text for terms of exactly 5.0 or 6.0
 * years only, one a year, and only when the text holds a rate for every year of the term:
 * so n is 5 or 6 for such a term, and 0 for any other term, for text with fewer rates, and
 * for a row shorter than TESSAL_BOND_TERMS_SIZE or NULL. A read term whose slots are all 0.0
 * cannot be told from one whose text gave no rates; it counts as 0. The row's numbers are
 * left as the export gave them (this library's rows are new, so an unread slot is 0.0); this
 * tells a host which to show as missing. Asks no vendor; never fails. */
TESSAL_C_API size_t TESSAL_C_CALL tessal_bond_coupon_years_read(const double* row, size_t count);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TESSAL_C_H */
