// What showing a cell through its number format costs: a million cells of
// each kind a participant list has, formatted one by one as the workbook
// import does, in nanoseconds per cell (median of 5 runs).
//
//   cmake --build build --target raffle_bench_numberformat
//   ./build/bench/raffle_bench_numberformat
//
// Each figure is printed as "FIGURE numfmt_<kind>_ns <value> ns".

#include "platform/core/formats/numberformat.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using plat::NumberFormat;

namespace {

constexpr int Cells = 1000000;

// Nanoseconds per cell for `format` over `values`, median of 5 runs.
double perCell(const NumberFormat &format, const std::vector<double> &values)
{
    std::vector<double> runs;
    qsizetype characters = 0; // kept, so the work is not optimised away
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (const double v : values)
            characters += format.formatNumber(v).size();
        runs.push_back(double(timer.nsecsElapsed()) / double(values.size()));
    }
    std::sort(runs.begin(), runs.end());
    if (characters == 0)
        std::printf("nothing shown\n");
    return runs[2];
}

} // namespace

int main()
{
    std::vector<double> mobiles, numbers, fractions, dates;
    for (int i = 0; i < Cells; ++i) {
        mobiles.push_back(13800000000.0 + i * 7919.0);
        numbers.push_back(1000 + i);
        fractions.push_back(i / 64.0);
        dates.push_back(36526 + i % 9000 + (i % 86400) / 86400.0);
    }
    const struct
    {
        const char *kind;
        NumberFormat format;
        const std::vector<double> &values;
    } cases[] = {
        {"general_mobile", NumberFormat(), mobiles},
        {"general_custom164", NumberFormat(QStringLiteral("General")), numbers},
        {"general_fraction", NumberFormat(), fractions},
        {"zeros", NumberFormat(QStringLiteral("000000")), numbers},
        {"thousands", NumberFormat::builtIn(4), fractions},
        {"date", NumberFormat::builtIn(14), dates},
        {"datetime", NumberFormat::builtIn(22), dates},
        {"chinese_date", NumberFormat(QString::fromUtf16(u"yyyy\"年\"m\"月\"d\"日\"")), dates},
    };
    for (const auto &c : cases)
        std::printf("FIGURE numfmt_%s_ns %.0f ns\n", c.kind, perCell(c.format, c.values));
    return 0;
}
