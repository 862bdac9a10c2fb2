// Whether the draw is fair: the pick below n proven unbiased by feeding it
// every output of deliberately small random sources, then the real picks
// (fresh seed each) checked for uniformity by chi-square tests that a
// correct generator fails less than once in a million runs.

// moc cannot parse the concepts the pick is declared with.
#ifndef Q_MOC_RUN
#include "draw/pick.h"
#endif

#include <QtTest>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Thrown when a pick asks for more draws than the tuple under test holds:
// the pick rejected that tuple and would draw again.
struct Exhausted
{
};

// A random bit generator over [Min, Max] that replays one fixed tuple of
// outputs and then refuses to give more.
template <typename T, T Min, T Max> struct TupleSource
{
    using result_type = T;
    static constexpr result_type min() { return Min; }
    static constexpr result_type max() { return Max; }

    std::array<result_type, 8> values{};
    int size = 0;
    int used = 0;

    result_type operator()()
    {
        if (used == size)
            throw Exhausted{};
        return values[used++];
    }
};

using EightBits = TupleSource<std::uint8_t, 0, 255>;
// A die: a range that is neither a power of two nor starts at 0.
using Die = TupleSource<unsigned, 1, 6>;

struct Outcome
{
    std::vector<std::uint64_t> hits; // per result below n
    std::uint64_t rejected = 0;
    bool allConsumed = true; // every accepted tuple was used up, no draw wasted
};

// Every tuple of `draws` outputs of the source, each given to one pick.
template <typename Source> Outcome everyTuple(std::uint32_t n, int draws)
{
    const std::uint64_t range = std::uint64_t(Source::max() - Source::min()) + 1;
    std::uint64_t tuples = 1;
    for (int k = 0; k < draws; ++k)
        tuples *= range;

    Outcome out;
    out.hits.assign(n, 0);
    for (std::uint64_t t = 0; t < tuples; ++t) {
        Source source;
        source.size = draws;
        std::uint64_t rest = t;
        for (int k = 0; k < draws; ++k) {
            source.values[k] =
                static_cast<typename Source::result_type>(Source::min() + rest % range);
            rest /= range;
        }
        try {
            const std::uint32_t r = draw::uniformBelow(n, source);
            if (r >= n)
                return {};
            ++out.hits[r];
            out.allConsumed = out.allConsumed && source.used == draws;
        } catch (const Exhausted &) {
            ++out.rejected;
        }
    }
    return out;
}

// Upper critical value of chi-square with `df` degrees of freedom for a
// false-failure probability below one in a million, by the Wilson–Hilferty
// approximation with z = 4.753 (the standard normal's 1e-6 upper point).
// Checked against the exact quantiles: for df = 1, 2, 6, 9 and 999 it gives
// 27.50, 30.26, 39.72, 45.97 and 1226.11 where the exact 1e-6 points are
// 23.93, 27.63, 38.26, 44.81 and 1226.05, so the chance of a false failure
// is 1.6e-7, 2.7e-7, 5.2e-7, 6.1e-7 and 9.9e-7: below 1e-6 in every case.
double chiSquareLimit(int df)
{
    constexpr double z = 4.753;
    const double c = 2.0 / (9.0 * df);
    const double root = 1.0 - c + z * std::sqrt(c);
    return df * root * root * root;
}

// How often each result below n came in `picks` real picks. A pick reseeds
// a whole generator and so costs microseconds: the picks are shared among
// the processor's cores. A result out of range is counted at index n.
std::vector<std::uint64_t> countRealPicks(std::uint32_t n, int picks)
{
    const int workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::vector<std::uint64_t>> partial(workers, std::vector<std::uint64_t>(n + 1, 0));
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        const int share = picks / workers + (w < picks % workers ? 1 : 0);
        threads.emplace_back([n, share, &hits = partial[w]] {
            draw::EntropySource entropy;
            for (int k = 0; k < share; ++k)
                ++hits[std::min(draw::freshPick(n, entropy), n)];
        });
    }
    for (std::thread &t : threads)
        t.join();
    std::vector<std::uint64_t> hits(n + 1, 0);
    for (const auto &p : partial)
        for (std::uint32_t r = 0; r <= n; ++r)
            hits[r] += p[r];
    return hits;
}

double chiSquare(const std::vector<std::uint64_t> &hits)
{
    std::uint64_t total = 0;
    for (const std::uint64_t h : hits)
        total += h;
    const double expected = double(total) / double(hits.size());
    double sum = 0;
    for (const std::uint64_t h : hits) {
        const double d = double(h) - expected;
        sum += d * d / expected;
    }
    return sum;
}

} // namespace

class TestFairness : public QObject
{
    Q_OBJECT

private slots:
    void everySourceValueCountsEqually_data();
    void everySourceValueCountsEqually();
    void realPicksAreUniform_data();
    void realPicksAreUniform();
    void singleWinnerDrawsOverTenEntries();
};

void TestFairness::everySourceValueCountsEqually_data()
{
    QTest::addColumn<bool>("die");
    QTest::addColumn<std::uint32_t>("n");

    for (const std::uint32_t n : {1u, 2u, 3u, 7u, 100u, 255u, 256u, 257u, 1000u, 65536u})
        QTest::addRow("8-bit, n=%u", n) << false << n;
    // Six values starting at 1: the offset must come off, and above n = 6
    // two or three throws are combined, part of whose span is rejected.
    for (const std::uint32_t n : {4u, 5u, 6u, 10u, 36u, 37u})
        QTest::addRow("die, n=%u", n) << true << n;
}

void TestFairness::everySourceValueCountsEqually()
{
    QFETCH(bool, die);
    QFETCH(std::uint32_t, n);

    // The fewest draws whose combined span reaches n: 0 for n = 1.
    const std::uint64_t range = die ? 6 : 256;
    int draws = 0;
    std::uint64_t span = 1;
    while (span < n) {
        span *= range;
        ++draws;
    }

    const Outcome out = die ? everyTuple<Die>(n, draws) : everyTuple<EightBits>(n, draws);
    QCOMPARE(out.hits.size(), std::size_t(n));
    QVERIFY(out.allConsumed);

    const std::uint64_t usable = span - span % n;
    QCOMPARE(out.rejected, span % n);
    for (std::uint32_t r = 0; r < n; ++r) {
        if (out.hits[r] != usable / n)
            QFAIL(qPrintable(QStringLiteral("result %1 came %2 times, not %3")
                                 .arg(r)
                                 .arg(out.hits[r])
                                 .arg(usable / n)));
    }
}

void TestFairness::realPicksAreUniform_data()
{
    QTest::addColumn<std::uint32_t>("n");
    for (const std::uint32_t n : {2u, 3u, 7u, 1000u})
        QTest::addRow("n=%u", n) << n;
}

void TestFairness::realPicksAreUniform()
{
    QFETCH(std::uint32_t, n);
    constexpr int picks = 1'000'000;

    std::vector<std::uint64_t> hits = countRealPicks(n, picks);
    QCOMPARE(hits[n], std::uint64_t(0));
    hits.pop_back();
    const double statistic = chiSquare(hits);
    const double limit = chiSquareLimit(int(n) - 1);
    QVERIFY2(
        statistic < limit,
        qPrintable(QStringLiteral("chi-square %1 over the limit %2").arg(statistic).arg(limit)));
}

void TestFairness::singleWinnerDrawsOverTenEntries()
{
    // Each draw picks its winner afresh among the same ten entries.
    constexpr std::uint32_t entries = 10;
    constexpr int draws = 20'000;

    std::vector<std::uint64_t> wins = countRealPicks(entries, draws);
    QCOMPARE(wins[entries], std::uint64_t(0));
    wins.pop_back();
    const double statistic = chiSquare(wins);
    const double limit = chiSquareLimit(int(entries) - 1);
    QVERIFY2(
        statistic < limit,
        qPrintable(QStringLiteral("chi-square %1 over the limit %2").arg(statistic).arg(limit)));
}

QTEST_APPLESS_MAIN(TestFairness)
#include "tst_fairness.moc"
