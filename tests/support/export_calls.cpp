/*
 * Drives a data export from its id, a list of texts and one Outputs, using a static table that is
 * built on first use. The table joins names expanded from exports.def to hand-written session
 * policies, by position. callDataExport checks the count of texts against it, then either moves
 * them into the adapter's function or goes through a CInterfaceCall. That object is used in a
 * fixed order: construct, call(), finish(), then destruction, which releases the buffers finish()
 * reads. The caller's containers must not change between construction and finish(), because the C
 * views point into them.
 */
#include "support/export_calls.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "src/api/each_parameter.h"

namespace tessal::testing {

namespace {

// Each data export's name and text arguments, in the order of the list of exports.
struct ListedExport {
    const char* name;
    std::vector<const char*> textArguments;
};

// clang-format off
#define TESSAL_TEXT_ARGUMENT(kind, name) TESSAL_TEXT_ARGUMENT_##kind(name)
// Only the TEXT kind yields anything: a text parameter named account becomes the literal "account"
// and a comma. The other kinds expand to nothing, so they leave no gap in the list and an index
// counts text arguments alone. A new parameter kind needs a line here too, or the expansion below
// does not compile.
#define TESSAL_TEXT_ARGUMENT_TEXT(name) #name,
#define TESSAL_TEXT_ARGUMENT_NUMBERS(name)
#define TESSAL_TEXT_ARGUMENT_NUMBER_ROWS(name)
#define TESSAL_TEXT_ARGUMENT_TEXT_ROWS(name)
#define TESSAL_TEXT_ARGUMENT_DATES(name)
#define TESSAL_TEXT_ARGUMENT_REQUESTED_DATES(name)
#define TESSAL_TEXT_ARGUMENT_PRESET_VALUE(name)
#define TESSAL_TEXT_ARGUMENT_ZEROED_BY_CATCH_ALL(name)
// clang-format on

const std::vector<ListedExport>& listedDataExports() {
    // The list is included inside the initializer, so each of its entries becomes one element and
    // the file's order is the vector's order.
    static const std::vector<ListedExport> listed{
#define TESSAL_DATA_EXPORT(name, family, ...) \
    {#name, {TESSAL_EACH_PARAMETER_ALONE(TESSAL_TEXT_ARGUMENT, __VA_ARGS__)}},
#include "src/api/exports.def"
    };
    return listed;
}

}  // namespace

const std::vector<DataExportInfo>& dataExports() {
    // Which exits close the session: stated here, apart from the exports' own frames, so that
    // the tests check them. Name and text arguments come from the list of exports, in its order.
    using Policy = SessionPolicy;
    // Row i here is paired with entry i of exports.def, so a new export must go at the same place
    // in both. The id and policy come from this row, the name and text arguments from the list.
    static const std::vector<std::pair<DataExport, SessionPolicy>> stated{
        {DataExport::kOptionData, Policy::kClosedAfterFailures},
        {DataExport::kOptionDataPath, Policy::kLeftOpen},
        {DataExport::kConvertibleBondData, Policy::kClosedAfterEveryExit},
        {DataExport::kConvertibleBondDataPath, Policy::kLeftOpen},
        {DataExport::kEachConvertibleBond, Policy::kClosedAfterFailures},
        {DataExport::kEachConvertibleBondPath, Policy::kLeftOpen},
        {DataExport::kEquityCloseData, Policy::kClosedAfterFailures},
        {DataExport::kSpecificEquityCloseData, Policy::kClosedAfterFailures},
    };
    static const std::vector<DataExportInfo> exports = [] {
        const std::vector<ListedExport>& listed = listedDataExports();
        // A throw here leaves the static uninitialized, so the next call of dataExports() runs the
        // check again and throws again, rather than handing out a partial table.
        if (listed.size() != stated.size())
            throw std::logic_error("the list of exports and the tests' table differ in length");
        std::vector<DataExportInfo> table;
        for (size_t i = 0; i < listed.size(); ++i)
            table.push_back(
                {stated[i].first, listed[i].name, listed[i].textArguments, stated[i].second});
        return table;
    }();
    return exports;
}

std::vector<DataExport> allDataExports() {
    std::vector<DataExport> ids;
    for (const DataExportInfo& info : dataExports()) ids.push_back(info.id);
    return ids;
}

// Searches by id rather than indexing by the enumerator's value, so the table's order need not
// follow the enum's. The reference points into the static table and stays valid for the rest of
// the run.
const DataExportInfo& dataExport(DataExport id) {
    for (const DataExportInfo& info : dataExports())
        if (info.id == id) return info;
    throw std::invalid_argument("no such export");
}

// The std::string on the left makes this a comparison of characters, not of pointers. The index
// returned is the position in the vector of texts that callDataExport takes.
size_t DataExportInfo::argument(const std::string& argumentName) const {
    for (size_t i = 0; i < textArguments.size(); ++i)
        if (argumentName == textArguments[i]) return i;
    throw std::invalid_argument(std::string(name) + " has no argument " + argumentName);
}

std::vector<std::string> argumentsFor(DataExport id,
                                      const std::map<std::string, std::string>& values) {
    std::vector<std::string> texts;
    // at() makes a missing name throw; a default empty text would instead reach the export as if
    // it had been asked for.
    for (const char* argumentName : dataExport(id).textArguments)
        texts.push_back(values.at(argumentName));
    return texts;
}

namespace {

std::string number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

// Each row and record gets its own brackets, so how values are grouped shows as well as their
// order: rows {1, 2} and {} print as "rows: [1 2] []". Dates are not padded, as in
// 2024-3-15#45366. requestedDates is left out, being input.
std::string describe(const Outputs& o) {
    std::string text = "dates:";
    for (const Date& d : o.dates)
        text += " " + std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
                std::to_string(d.day) + "#" + std::to_string(d.serial);
    text += "\nnumbers:";
    for (double n : o.numbers) text += " " + number(n);
    text += "\nrows:";
    for (const auto& row : o.rows) {
        text += " [";
        for (size_t i = 0; i < row.size(); ++i) text += (i ? " " : "") + number(row[i]);
        text += "]";
    }
    text += "\ntexts:";
    for (const auto& record : o.texts) {
        text += " [";
        for (size_t i = 0; i < record.size(); ++i) text += (i ? "|" : "") + record[i];
        text += "]";
    }
    text += "\nscalar: " + number(o.scalar) + "\n";
    return text;
}

namespace {

// Both routes index the texts by fixed positions without further checks, so this has to run before
// the first t[i]. The message names the export and the count it takes.
void checkTextCount(DataExport id, const std::vector<std::string>& texts) {
    const size_t expected = dataExport(id).textArguments.size();
    if (texts.size() != expected)
        throw std::invalid_argument(std::string(dataExport(id).name) + " takes " +
                                    std::to_string(expected) + " text arguments");
}

}  // namespace

// The count is checked before anything is moved, so a refused call leaves the caller's texts
// whole. On the C route the whole vector moves into the call object, which keeps the characters
// alive while the library reads them.
int callDataExport(DataExport id, std::vector<std::string>&& t, Outputs& o, Route route) {
    checkTextCount(id, t);
    if (route == Route::kCInterface) {
        CInterfaceCall call(id, std::move(t), o);
        const int status = call.call();
        // Runs whatever the status, so that what a failing call left in the outputs reaches the
        // caller as well. It has to come before the return, where the destructor frees the
        // buffers.
        call.finish();
        return status;
    }
    // There is no default case, so a compiler that checks enum switches can point out a new export
    // not handled here. A value outside the enum falls through to the throw below.
    switch (id) {
        case DataExport::kOptionData:
            return get_OptionData_FromChoice(std::move(t[0]), std::move(t[1]), std::move(t[2]),
                                             std::move(t[3]), std::move(t[4]), std::move(t[5]),
                                             o.numbers, o.rows);
        case DataExport::kOptionDataPath:
            return get_OptionData_FromChoice_Path(std::move(t[0]), std::move(t[1]), std::move(t[2]),
                                                  std::move(t[3]), std::move(t[4]), std::move(t[5]),
                                                  std::move(t[6]), o.numbers, o.rows);
        case DataExport::kConvertibleBondData:
            return get_ConvertibleBondData_FromChoice(std::move(t[0]), std::move(t[1]),
                                                      std::move(t[2]), std::move(t[3]), o.scalar,
                                                      o.rows, o.texts);
        case DataExport::kConvertibleBondDataPath:
            return get_ConvertibleBondData_FromChoice_Path(
                std::move(t[0]), std::move(t[1]), std::move(t[2]), std::move(t[3]), std::move(t[4]),
                o.scalar, o.rows, o.texts);
        // The order of outputs differs between exports: here the rows come before the scalar,
        // while the convertible bond data exports take the scalar first.
        case DataExport::kEachConvertibleBond:
            return update_EachConvertibleBond_FromChoice(std::move(t[0]), std::move(t[1]),
                                                         std::move(t[2]), std::move(t[3]), o.rows,
                                                         o.scalar);
        case DataExport::kEachConvertibleBondPath:
            return update_EachConvertibleBond_FromChoice_Path(std::move(t[0]), std::move(t[1]),
                                                              std::move(t[2]), std::move(t[3]),
                                                              std::move(t[4]), o.rows, o.scalar);
        case DataExport::kEquityCloseData:
            return get_EquityCloseData_FromChoice(std::move(t[0]), std::move(t[1]), std::move(t[2]),
                                                  std::move(t[3]), std::move(t[4]), o.dates,
                                                  o.numbers);
        // Passes requestedDates where the export above passes dates; o.dates is not touched on
        // this route.
        case DataExport::kSpecificEquityCloseData:
            return get_SpecificEquityCloseData_FromChoice(
                std::move(t[0]), std::move(t[1]), std::move(t[2]), std::move(t[3]), std::move(t[4]),
                o.requestedDates, o.numbers);
    }
    throw std::invalid_argument("no such export");
}

CInterfaceCall::CInterfaceCall(DataExport id, std::vector<std::string> texts, Outputs& outputs)
    : id_(id), texts_(std::move(texts)), outputs_(outputs) {
    // Checks the member, because the parameter has already been moved from. If this throws, the
    // destructor does not run, and at that point there is nothing from the library to free.
    checkTextCount(id, texts_);
    Outputs& o = outputs_;
    // The cast below and the memcpy in finish() treat the two date types as the same bytes, so
    // they must keep the same layout. A change in the size of either one stops the build here.
    static_assert(sizeof(Date) == sizeof(tessal_date));
    dates_ = {reinterpret_cast<tessal_date*>(o.dates.data()), o.dates.size(), nullptr};
    numbers_ = {o.numbers.data(), o.numbers.size(), nullptr};
    // rowViews_ may reallocate while it grows, because rows_ takes its address only after the
    // loop.
    for (std::vector<double>& row : o.rows) rowViews_.push_back({row.data(), row.size()});
    rows_ = {rowViews_.data(), rowViews_.size(), nullptr};
    // Counts the items of all rows first so that textViews_ never reallocates while it is filled;
    // a move would leave the row views made earlier pointing at freed memory. Rows of 2 and 3
    // texts reserve 5 places.
    size_t items = 0;
    for (const auto& row : o.texts) items += row.size();
    textViews_.reserve(items);  // the row views point into it
    for (std::vector<std::string>& row : o.texts) {
        // The end of what has been filled so far is where this row's first item will go. With rows
        // of 2 and 3 texts, the first view starts at place 0 and the second at place 2.
        textRowViews_.push_back({textViews_.data() + textViews_.size(), row.size()});
        for (std::string& text : row) textViews_.push_back({text.data(), text.size()});
    }
    texts2d_ = {textRowViews_.data(), textRowViews_.size(), nullptr};
}

// Runs on whatever the four structures hold at the end, whether call() replaced the views or not,
// and also when finish() was never reached.
CInterfaceCall::~CInterfaceCall() {
    tessal_free_dates(&dates_);
    tessal_free_numbers(&numbers_);
    tessal_free_number_rows(&rows_);
    tessal_free_text_rows(&texts2d_);
}

// Builds no containers of its own; it passes pointers and sizes prepared by the constructor. The
// scalar has no view: the library gets the address of the caller's own and writes straight to it,
// so finish() has nothing to copy for it.
int CInterfaceCall::call() {
    const std::vector<std::string>& t = texts_;
    Outputs& o = outputs_;
    const auto* requested = reinterpret_cast<const tessal_date*>(o.requestedDates.data());
// Expands to two arguments, pointer and length, so TESSAL_TEXT(0) fills two parameters of the C
// function.
#define TESSAL_TEXT(i) t[i].data(), t[i].size()
    switch (id_) {
        case DataExport::kOptionData:
            return tessal_get_OptionData_FromChoice(TESSAL_TEXT(0), TESSAL_TEXT(1), TESSAL_TEXT(2),
                                                    TESSAL_TEXT(3), TESSAL_TEXT(4), TESSAL_TEXT(5),
                                                    &numbers_, &rows_);
        case DataExport::kOptionDataPath:
            return tessal_get_OptionData_FromChoice_Path(
                TESSAL_TEXT(0), TESSAL_TEXT(1), TESSAL_TEXT(2), TESSAL_TEXT(3), TESSAL_TEXT(4),
                TESSAL_TEXT(5), TESSAL_TEXT(6), &numbers_, &rows_);
        case DataExport::kConvertibleBondData:
            return tessal_get_ConvertibleBondData_FromChoice(TESSAL_TEXT(0), TESSAL_TEXT(1),
                                                             TESSAL_TEXT(2), TESSAL_TEXT(3),
                                                             &o.scalar, &rows_, &texts2d_);
        case DataExport::kConvertibleBondDataPath:
            return tessal_get_ConvertibleBondData_FromChoice_Path(
                TESSAL_TEXT(0), TESSAL_TEXT(1), TESSAL_TEXT(2), TESSAL_TEXT(3), TESSAL_TEXT(4),
                &o.scalar, &rows_, &texts2d_);
        case DataExport::kEachConvertibleBond:
            return tessal_update_EachConvertibleBond_FromChoice(
                TESSAL_TEXT(0), TESSAL_TEXT(1), TESSAL_TEXT(2), TESSAL_TEXT(3), &rows_, &o.scalar);
        case DataExport::kEachConvertibleBondPath:
            return tessal_update_EachConvertibleBond_FromChoice_Path(
                TESSAL_TEXT(0), TESSAL_TEXT(1), TESSAL_TEXT(2), TESSAL_TEXT(3), TESSAL_TEXT(4),
                &rows_, &o.scalar);
        case DataExport::kEquityCloseData:
            return tessal_get_EquityCloseData_FromChoice(TESSAL_TEXT(0), TESSAL_TEXT(1),
                                                         TESSAL_TEXT(2), TESSAL_TEXT(3),
                                                         TESSAL_TEXT(4), &dates_, &numbers_);
        case DataExport::kSpecificEquityCloseData:
            return tessal_get_SpecificEquityCloseData_FromChoice(
                TESSAL_TEXT(0), TESSAL_TEXT(1), TESSAL_TEXT(2), TESSAL_TEXT(3), TESSAL_TEXT(4),
                requested, o.requestedDates.size(), &numbers_);
    }
#undef TESSAL_TEXT
    throw std::invalid_argument("no such export");
}

// Copies everything into local containers before it assigns any of them. An output the call did
// not replace is still a view into the caller's own vectors, so assigning to those first would
// free the memory being read. requestedDates is input and stays as it was.
void CInterfaceCall::finish() {
    Outputs& o = outputs_;
    std::vector<Date> dates(dates_.count);
    // An empty array may come with a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (dates_.count != 0) std::memcpy(dates.data(), dates_.values, dates_.count * sizeof(Date));
    std::vector<double> numbers(numbers_.values, numbers_.values + numbers_.count);
    std::vector<std::vector<double>> rows;
    for (size_t i = 0; i < rows_.count; ++i)
        rows.emplace_back(rows_.rows[i].values, rows_.rows[i].values + rows_.rows[i].count);
    std::vector<std::vector<std::string>> texts;
    for (size_t i = 0; i < texts2d_.count; ++i) {
        texts.emplace_back();
        for (size_t j = 0; j < texts2d_.rows[i].count; ++j)
            texts.back().emplace_back(texts2d_.rows[i].items[j].data,
                                      texts2d_.rows[i].items[j].size);
    }
    // From here on the views may dangle, since the old contents they could point to are released.
    // All reading through them is over by now.
    o.dates = std::move(dates);
    o.numbers = std::move(numbers);
    o.rows = std::move(rows);
    o.texts = std::move(texts);
}

}  // namespace tessal::testing
