// A host may set any locale before it calls: under one whose decimal separator is a comma,
// every data export gives exactly what it gives under "C" (status, containers, console
// bytes and the vendor's queries), also where the vendor sends numbers as text or the
// export keeps a number's text.

#include <string>
#include <utility>
#include <vector>

#include "support/comma_locale.h"
#include "support/data_exports.h"
#include "support/vendor_test.h"

namespace tessal::testing {
namespace {

// The ordinary replies, with numbers where the export reads them through text: the bond
// update's history as text values, and a bond's stock name slot holding a number, which
// the universe keeps as its text.
std::vector<VendorStep> numbersAsText(DataExport id) {
    std::vector<VendorStep> steps = typicalReplies(id);
    switch (id) {
        case DataExport::kEachConvertibleBond:
        case DataExport::kEachConvertibleBondPath:
            steps[0].reply.record->values = sim::listOf<sim::Value>(
                {sim::text("10.5"), sim::text(" 0.25"), sim::text("3.1e-1"), sim::text("10.625"),
                 sim::text("0.26 %"), sim::text("+0.3125")});
            break;
        case DataExport::kConvertibleBondData:
        case DataExport::kConvertibleBondDataPath:
            steps[2].reply.record->values.entries[1] = sim::float64(1234.5678);
            break;
        default: break;
    }
    return steps;
}

struct ExportRun {
    int status = kOk;
    Outputs outputs;
    Output console;
    std::vector<sim::Call> calls;
};

class LocaleTest : public VendorTest, public ::testing::WithParamInterface<DataExport> {
protected:
    static ExportRun run(DataExport id) {
        sim::resetScript();
        scriptReplies(numbersAsText(id));
        ExportRun r{kOk, typicalOutputs(id), {}, {}};
        r.status = callCapturing(id, typicalArguments(id), r.outputs, r.console);
        r.calls = sim::calls();
        releaseVendorLoads();
        return r;
    }
};

TEST_P(LocaleTest, ACommaDecimalLocaleChangesNothing) {
    const ExportRun inC = run(GetParam());
    ASSERT_EQ(inC.status, kOk) << inC.console.out;
    ExportRun inComma;
    {
        const CommaDecimalLocale comma;
        ASSERT_EQ(comma.problem(), "");
        inComma = run(GetParam());
    }
    // Compared in "C": describe prints numbers with printf.
    EXPECT_EQ(inComma.status, inC.status);
    EXPECT_EQ(describe(inComma.outputs), describe(inC.outputs));
    EXPECT_EQ(inComma.console.out, inC.console.out);
    EXPECT_EQ(inComma.console.err, inC.console.err);
    EXPECT_EQ(inComma.calls, inC.calls);
}

INSTANTIATE_TEST_SUITE_P(DataExports, LocaleTest, ::testing::ValuesIn(allDataExports()),
                         exportTestName);

// The simulated market writes its numbers (the bonds' coupon explanations) the same under
// any locale: the universe it answers is the same.
TEST_F(VendorTest, TheMarketAnswersTheSameUnderACommaDecimalLocale) {
    const auto universe = [] {
        sim::resetScript();
        sim::state().scripted = false;
        ExportRun r{kOk, typicalOutputs(DataExport::kConvertibleBondData), {}, {}};
        r.status =
            callCapturing(DataExport::kConvertibleBondData,
                          typicalArguments(DataExport::kConvertibleBondData), r.outputs, r.console);
        releaseVendorLoads();
        return r;
    };
    const ExportRun inC = universe();
    ASSERT_EQ(inC.status, kOk) << inC.console.out;
    ExportRun inComma;
    {
        const CommaDecimalLocale comma;
        ASSERT_EQ(comma.problem(), "");
        inComma = universe();
    }
    EXPECT_EQ(inComma.status, inC.status);
    EXPECT_EQ(describe(inComma.outputs), describe(inC.outputs));
}

}  // namespace
}  // namespace tessal::testing
