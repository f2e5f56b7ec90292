#include "support/export_calls.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace tessal::testing {

const std::vector<DataExportInfo>& dataExports() {
    using Policy = SessionPolicy;
    // clang-format off
    static const std::vector<DataExportInfo> exports{
        {DataExport::kOptionData, "get_OptionData_FromChoice",
         {"account", "password", "startDate", "tradeDate", "underlying", "reserved"},
         Policy::kClosedAfterFailures},
        {DataExport::kOptionDataPath, "get_OptionData_FromChoice_Path",
         {"account", "password", "serverListDir", "startDate", "tradeDate", "underlying",
          "reserved"},
         Policy::kLeftOpen},
        {DataExport::kConvertibleBondData, "get_ConvertibleBondData_FromChoice",
         {"account", "password", "valuationDate", "reserved"}, Policy::kClosedAfterEveryExit},
        {DataExport::kConvertibleBondDataPath, "get_ConvertibleBondData_FromChoice_Path",
         {"account", "password", "serverListDir", "valuationDate", "reserved"}, Policy::kLeftOpen},
        {DataExport::kEachConvertibleBond, "update_EachConvertibleBond_FromChoice",
         {"account", "password", "valuationDate", "stockCode"}, Policy::kClosedAfterFailures},
        {DataExport::kEachConvertibleBondPath, "update_EachConvertibleBond_FromChoice_Path",
         {"account", "password", "serverListDir", "valuationDate", "stockCode"}, Policy::kLeftOpen},
        {DataExport::kEquityCloseData, "get_EquityCloseData_FromChoice",
         {"account", "password", "startDate", "endDate", "codes"}, Policy::kClosedAfterFailures},
        {DataExport::kSpecificEquityCloseData, "get_SpecificEquityCloseData_FromChoice",
         {"account", "password", "startDate", "endDate", "codes"}, Policy::kClosedAfterFailures},
    };
    // clang-format on
    return exports;
}

std::vector<DataExport> allDataExports() {
    std::vector<DataExport> ids;
    for (const DataExportInfo& info : dataExports()) ids.push_back(info.id);
    return ids;
}

const DataExportInfo& dataExport(DataExport id) {
    for (const DataExportInfo& info : dataExports())
        if (info.id == id) return info;
    throw std::invalid_argument("no such export");
}

size_t DataExportInfo::argument(const std::string& argumentName) const {
    for (size_t i = 0; i < textArguments.size(); ++i)
        if (argumentName == textArguments[i]) return i;
    throw std::invalid_argument(std::string(name) + " has no argument " + argumentName);
}

std::vector<std::string> argumentsFor(DataExport id,
                                      const std::map<std::string, std::string>& values) {
    std::vector<std::string> texts;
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

int callDataExport(DataExport id, std::vector<std::string>&& t, Outputs& o) {
    const size_t expected = dataExport(id).textArguments.size();
    if (t.size() != expected)
        throw std::invalid_argument(std::string(dataExport(id).name) + " takes " +
                                    std::to_string(expected) + " text arguments");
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
        case DataExport::kSpecificEquityCloseData:
            return get_SpecificEquityCloseData_FromChoice(
                std::move(t[0]), std::move(t[1]), std::move(t[2]), std::move(t[3]), std::move(t[4]),
                o.requestedDates, o.numbers);
    }
    throw std::invalid_argument("no such export");
}

}  // namespace tessal::testing
