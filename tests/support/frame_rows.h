#pragma once

// The adapter's frame table row of each data export: what the export is meant to do about
// its login cascade, a bind failure and closing the session.

#include <gtest/gtest.h>

#include "api/call_frame.h"
#include "support/data_exports.h"

namespace tessal::testing {

inline const api::ExportFrame& frameRow(DataExport id) {
    switch (id) {
        case DataExport::kOptionData: return api::frames::kOptionData;
        case DataExport::kOptionDataPath: return api::frames::kOptionDataPath;
        case DataExport::kConvertibleBondData: return api::frames::kConvertibleBondData;
        case DataExport::kConvertibleBondDataPath: return api::frames::kConvertibleBondDataPath;
        case DataExport::kEachConvertibleBond: return api::frames::kEachConvertibleBond;
        case DataExport::kEachConvertibleBondPath: return api::frames::kEachConvertibleBondPath;
        case DataExport::kEquityCloseData: return api::frames::kEquityCloseData;
        case DataExport::kSpecificEquityCloseData: return api::frames::kSpecificEquityCloseData;
    }
    ADD_FAILURE() << "no frame row";
    return api::frames::kOptionData;
}

}  // namespace tessal::testing
