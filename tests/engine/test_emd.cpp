// Whole decompositions against PyEMD 1.10: EMD(**options).emd(S, max_imf=max_imf)
// for S = testing::scattered(48), three samples of each row as float.hex().
#include "engine/emd.hpp"
#include "support.hpp"

#include <algorithm>
#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

using sifta::engine::Emd;
using sifta::engine::EmdOptions;
using sifta::engine::StopFlag;
using Samples = std::vector<std::vector<double>>;  // per row: samples 0, 17 and 47

// Sets three of the options and leaves the rest, spline_kind and single among them, at their
// defaults. The arguments are positional and of one type, so a swapped pair would compile: with(1,
// 0, 1000) is FIXE 1, with(0, 2, 1000) is FIXE_H 2.
EmdOptions with(long FIXE, long FIXE_H, long MAX_ITERATION) {
    EmdOptions o;
    o.FIXE = FIXE;
    o.FIXE_H = FIXE_H;
    o.MAX_ITERATION = MAX_ITERATION;
    return o;
}

// One call and the rows it must give. The rows are compared as whole vectors, so a row too many or
// too few fails a case as much as a wrong bit does.
struct Case {
    const char* name;
    EmdOptions options;
    long max_imf;
    Samples rows;
};

// Shared by the two cases that end up with a single sift per mode: one mode, then the residue.
const Samples one_sift{
    {-0x1.b6e2017939480p-1, -0x1.5d78a404d7c54p-3, 0x1.b964870e2561ep-1},
    {-0x1.2477fa1b1ae00p-3, 0x1.0cd22101f100bp-1, 0x1.4b4feda71d119p+0},
};

const Case cases[] = {
    {"defaults",
     {},
     -1,
     {{-0x1.b1e5ba20b69b4p-1, -0x1.5f3a69a2fe0f2p-3, 0x1.b820dbfe6a046p-1},
      {-0x1.d2c2479c3740bp-4, 0x1.c79e11ce924b0p-7, 0x1.5cd4cea9ff370p-8},
      {-0x1.3c1fcebc27cb0p-5, 0x1.06241a22404a0p-1, 0x1.4a94ee6050c12p+0}}},
    {"max_imf 1",
     {},
     1,
     {{-0x1.b1e5ba20b69b4p-1, -0x1.5f3a69a2fe0f2p-3, 0x1.b820dbfe6a046p-1},
      {-0x1.3869177d25930p-3, 0x1.0d4292697a932p-1, 0x1.4bf1c32efac05p+0}}},
    // One sift per mode either way; the second mode, sifted from too few extrema, goes to the residue.
    {"FIXE 1", with(1, 0, 1000), -1, one_sift},
    {"MAX_ITERATION 2", with(0, 0, 2), -1, one_sift},
    {"FIXE_H 2",
     with(0, 2, 1000),
     -1,
     {{-0x1.b18960f5b3cc6p-1, -0x1.5fe1dbf553eb8p-3, 0x1.b5da482dd478bp-1},
      {-0x1.d67014b72c7eep-4, 0x1.d3ea2b327b990p-7, 0x1.37f6bad621f92p-6},
      {-0x1.3a89c7366a3c0p-5, 0x1.061cc651461bep-1, 0x1.4835322becfe4p+0}}},
};

// Index 47 is the last sample of a 48-sample row. Nothing here checks the length, so a shorter
// signal would be read past its end.
Samples samples_of(const sifta::engine::Rows& rows) {
    Samples out;
    for (std::size_t k = 0; k < rows.count(); ++k) out.push_back({rows.row(k)[0], rows.row(k)[17], rows.row(k)[47]});
    return out;
}

}  // namespace

TEST_CASE("EMD: PyEMD's rows to the bit") {
    const std::vector<double> S = sifta::engine::testing::scattered(48);
    const StopFlag go{false};
    for (const Case& c : cases) {
        CAPTURE(c.name);
        Emd emd(c.options);
        const sifta::engine::Decomposition d = emd.decompose(S.data(), S.size(), c.max_imf, go);
        const sifta::engine::Rows rows = d.rows();
        CHECK(samples_of(rows) == c.rows);
        // The residue is S minus the modes, added row by row.
        for (std::size_t i = 0; i < S.size(); ++i) {
            // The order of the additions is part of what is checked, since floating-point sums
            // round differently in another order. The modes are summed first, from the first one
            // on, and the sum is then taken from S; subtracting them from S one at a time could
            // differ in the last bit.
            double sum = 0;
            for (std::size_t k = 0; k < d.imfs.count(); ++k) sum = sum + d.imfs.row(k)[i];
            CHECK(d.residue[i] == S[i] - sum);
        }
    }
}

// decompose collects the rows itself, while start and next_row hand them out through a Progress
// that carries the state from call to call. Both ways must agree to the bit, the residue as last
// row included.
TEST_CASE("EMD: the rows handed out one by one are the decomposition's rows") {
    const std::vector<double> S = sifta::engine::testing::scattered(300);
    const StopFlag go{false};
    Emd emd;
    const sifta::engine::Rows whole = emd.decompose(S.data(), S.size(), -1, go).rows();
    // With more than two rows, next_row has to resume from its progress several times.
    REQUIRE(whole.count() > 2);
    sifta::engine::Progress progress;
    emd.start(S.data(), S.size(), -1, progress);
    sifta::engine::Rows streamed(S.size());
    std::vector<double> row(S.size());
    // The bound allows one call more than there are rows expected. A surplus row is then appended
    // and fails the comparison below, while a next_row that kept returning true could not loop for
    // ever. The call in the condition fills the buffer before the body appends it.
    for (std::size_t k = 0; k <= whole.count() && emd.next_row(progress, go, row.data()); ++k)
        streamed.append(row.data());
    CHECK(streamed.values == whole.values);
}

TEST_CASE("EMD: the stacked decomposition holds the decomposition's rows, then its residue") {
    const StopFlag go{false};
    // The longer signal is a long record, whose workspace is given back as it goes.
    SUBCASE("a short signal and a long record") {
        // 300 and 65541 samples.
        for (const std::size_t n : {std::size_t{300}, (std::size_t{1} << 16) + 5}) {
            CAPTURE(n);
            const std::vector<double> S = sifta::engine::testing::scattered(n);
            Emd emd(with(2, 0, 1000));
            sifta::engine::Stack stack = emd.decompose_stacked(S.data(), n, -1, go);
            // The stack is read only after this second call on the same Emd, so the checks below
            // also need its rows to be untouched by the reuse of the workspace.
            const sifta::engine::Decomposition d = emd.decompose(S.data(), n, -1, go);  // the workspace reused
            // The comparison of the full row lists at the end depends on this: a residue that is
            // no row would be missing from both, and its place in the lists would go untested.
            REQUIRE(d.residue_is_row);
            CHECK(stack.residue_is_row);
            CHECK(stack.imf_count() == d.imfs.count());
            // Rows count from 0, so the index imf_count() is the one just after the last mode,
            // where the residue lies.
            CHECK(std::vector<double>(stack.rows.row(stack.imf_count()), stack.rows.row(stack.imf_count()) + n) ==
                  d.residue);
            // This comes last because take_rows is called on an rvalue and may leave the stack
            // without its rows.
            CHECK(std::move(stack).take_rows().values == d.rows().values);
        }
    }
    // The stack keeps the residue in its storage even when it does not count as a row, and
    // residue_is_row tells the two cases apart. Here there are no modes, so the ten stored zeros
    // are the residue alone, and take_rows has to drop them.
    SUBCASE("a residue all but zero is kept, not returned") {
        const std::vector<double> zeros(10, 0.0);
        sifta::engine::Stack stack = Emd().decompose_stacked(zeros.data(), zeros.size(), -1, go);
        CHECK(!stack.residue_is_row);
        CHECK(stack.rows.values == zeros);
        CHECK(std::move(stack).take_rows().count() == 0);
    }
}

TEST_CASE("EMD: signals with nothing to sift, and signals it refuses") {
    const StopFlag go{false};
    Emd emd;
    SUBCASE("all zeros: no row at all") {
        const std::vector<double> zeros(10, 0.0);
        CHECK(emd.decompose(zeros.data(), zeros.size(), -1, go).rows().count() == 0);
    }
    // A line has no turning point, so no mode can be taken from it and the signal comes back
    // unchanged as the one row.
    SUBCASE("a straight line is its own residue") {
        const std::vector<double> line{0, 1, 2, 3, 4, 5};
        const sifta::engine::Decomposition d = emd.decompose(line.data(), line.size(), -1, go);
        CHECK(d.imfs.count() == 0);
        CHECK(d.rows().values == line);
    }
    SUBCASE("fewer than two samples") {
        const double one = 1;
        CHECK_THROWS_AS(emd.decompose(&one, 1, -1, go), std::invalid_argument);
    }
    // This refusal has another type than the one for a short signal. Neither std::domain_error nor
    // std::invalid_argument derives from the other, so the two checks cannot stand in for each
    // other.
    SUBCASE("an infinite sample: PyEMD's ValueError from scipy") {
        std::vector<double> S = sifta::engine::testing::scattered(48);
        S[5] = std::numeric_limits<double>::infinity();
        CHECK_THROWS_AS(emd.decompose(S.data(), S.size(), -1, go), std::domain_error);
    }
}

TEST_CASE("EMD: a stop flag already set ends the call") {
    const std::vector<double> S = sifta::engine::testing::scattered(48);
    const StopFlag stop{true};
    Emd emd;
    CHECK_THROWS_AS(emd.decompose(S.data(), S.size(), -1, stop), sifta::engine::Stopped);
    sifta::engine::Progress progress;
    // start takes no flag, so a stop can only show at the next_row that follows. The same Emd is
    // used again here after a call that ended in an exception.
    emd.start(S.data(), S.size(), -1, progress);
    std::vector<double> row(S.size());
    CHECK_THROWS_AS(emd.next_row(progress, stop, row.data()), sifta::engine::Stopped);
}

// A float32 signal: PyEMD 1.10's EMD().emd(S.astype(np.float32)) for S as
// above, three samples of each row as float.hex(); every mode a float32 array.
TEST_CASE("emd: a float32 signal is sifted in float32") {
    std::vector<double> S = sifta::engine::testing::scattered(48);
    // The samples are rounded to float values but stay in doubles, which is what decompose takes;
    // the option set below is what asks for float32 sifting.
    for (double& v : S) v = static_cast<float>(v);
    EmdOptions single;
    single.single = true;
    const StopFlag go{false};
    const sifta::engine::Rows rows = Emd(single).decompose(S.data(), S.size(), -1, go).rows();
    // The two modes have float32 values, but the last row, the residue, does not: 0x1.0624186p-1
    // needs 27 bits after the point, and a float has 23.
    const Samples expected{
        {-0x1.b1e5ba0000000p-1, -0x1.5f3a6c0000000p-3, 0x1.b820da0000000p-1},
        {-0x1.d2c2480000000p-4, 0x1.c79ea80000000p-7, 0x1.5cd5de0000000p-8},
        {-0x1.3c1fd00000000p-5, 0x1.0624186000000p-1, 0x1.4a94ed2200000p+0},
    };
    // expected is indexed by the row number below, so the counts have to agree before the loop.
    REQUIRE(rows.count() == expected.size());
    for (std::size_t r = 0; r < rows.count(); ++r) {
        CAPTURE(r);
        const std::vector<double> got{rows.row(r)[0], rows.row(r)[17], rows.row(r)[47]};
        CHECK(got == expected[r]);
    }
    // A value that survives the cast to float unchanged is a float32 value. The last row is left
    // out because the residue carries more bits. Writing r + 1 < count() instead of r < count() -
    // 1 keeps the unsigned subtraction from wrapping when there are no rows.
    for (std::size_t r = 0; r + 1 < rows.count(); ++r)
        for (std::size_t i = 0; i < rows.length; ++i) CHECK(rows.row(r)[i] == static_cast<float>(rows.row(r)[i]));
}

// A long record's workspace is given back between modes: its envelopes stay
// float32 ones, so the second mode is the first of what the first leaves.
TEST_CASE("emd: a long float32 record is sifted in float32 mode after mode") {
    // Scattered samples on a triangle wave, 4,000 samples a period.
    std::vector<double> S = sifta::engine::testing::scattered(std::size_t{1} << 16);
    for (std::size_t i = 0; i < S.size(); ++i) {
        // The phase runs from 0 up to just under 2 in each period, and min(phase, 2 - phase) folds
        // it into a triangle: i = 1000 adds 4, i = 2000 adds the full 8, and i = 3000 adds 4
        // again. The rise of 0.03 per sample is taken out, as it would reach about 1966 by the end
        // of the record.
        const double phase = static_cast<double>(i % 4000) / 2000.0;
        S[i] = static_cast<float>(S[i] - 0.03 * static_cast<double>(i) + 8 * std::min(phase, 2 - phase));
    }
    const StopFlag go{false};
    for (auto kind : {sifta::engine::SplineKind::linear, sifta::engine::SplineKind::cubic_hermite}) {
        CAPTURE(static_cast<int>(kind));
        EmdOptions single;
        single.single = true;
        single.spline_kind = kind;
        const sifta::engine::Rows two = Emd(single).decompose(S.data(), S.size(), 2, go).imfs;
        REQUIRE(two.count() == 2);
        std::vector<double> left(S.size());
        // What the first mode leaves is rounded to float as well, so that the second run starts
        // from the float32 signal the first run went on with.
        for (std::size_t i = 0; i < S.size(); ++i) left[i] = static_cast<float>(S[i] - two.row(0)[i]);
        const sifta::engine::Rows one = Emd(single).decompose(left.data(), left.size(), 1, go).imfs;
        REQUIRE(one.count() == 1);
        // With one row in it, one.values has exactly the length of a row, so the comparison stays
        // within the second row of two.
        CHECK(std::equal(one.values.begin(), one.values.end(), two.row(1)));
    }
}

TEST_CASE("EMD: this thread's decomposer gives a fresh one's rows, whatever it sifted before") {
    const StopFlag go{false};
    const std::vector<double> long_one = sifta::engine::testing::scattered(300);
    const std::vector<double> short_one = sifta::engine::testing::scattered(48);
    EmdOptions akima;
    akima.spline_kind = sifta::engine::SplineKind::akima;
    EmdOptions single;
    single.single = true;
    // A new Emd for each call, so nothing can be carried over from an earlier one.
    auto fresh = [&](const EmdOptions& o, const std::vector<double>& S) {
        return Emd(o).decompose_stacked(S.data(), S.size(), -1, go).rows.values;
    };
    // The ThreadEmd is a temporary that lives to the end of the return expression, so the
    // decomposer is given back before the next call borrows it.
    auto lent = [&](const EmdOptions& o, const std::vector<double>& S) {
        return sifta::engine::ThreadEmd(o, S.size())->decompose_stacked(S.data(), S.size(), -1, go).rows.values;
    };
    // Longer, shorter, other kinds and precisions, one after another on the same decomposer.
    const std::pair<EmdOptions, const std::vector<double>*> calls[] = {{EmdOptions{}, &long_one},
                                                                       {akima, &short_one},
                                                                       {single, &long_one},
                                                                       {with(3, 0, 1000), &short_one},
                                                                       {EmdOptions{}, &long_one}};
    // The last call repeats the first after akima, float32 and FIXE 3 runs, so an option or a
    // longer signal's leftovers that stuck to the decomposer would show as a difference.
    for (const auto& [options, S] : calls) CHECK(lent(options, *S) == fresh(options, *S));
}

TEST_CASE("EMD: a decomposition made while this thread's decomposer is at work has one of its own") {
    const StopFlag go{false};
    const std::vector<double> outer = sifta::engine::testing::scattered(300);
    // Made before the watch is set, so the handler cannot run during it.
    const std::vector<double> expected = Emd().decompose_stacked(outer.data(), outer.size(), -1, go).rows.values;
    // As a signal handler that the engine's watch runs on this thread, in the middle of a sift.
    struct Decomposing final : sifta::engine::Watch {
        const std::vector<double> inner = sifta::engine::testing::scattered(48);
        bool looked = false;
        void look() override {
            // A local class cannot use the enclosing function's automatic variables, hence a flag
            // of its own.
            const StopFlag go{false};
            // Runs while the outer call holds this thread's decomposer. If it were handed the same
            // one, it would overwrite the workspace of the sift it interrupts.
            sifta::engine::ThreadEmd(EmdOptions{}, inner.size())->decompose_stacked(inner.data(), inner.size(), -1, go);
            looked = true;
        }
    } handler;
    const sifta::engine::Watching watching(handler);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));  // the first look is due at once
    CHECK(sifta::engine::ThreadEmd({}, outer.size())->decompose_stacked(outer.data(), outer.size(), -1, go).rows.values ==
          expected);
    // Without this, the test would also pass if the handler had never run and nothing had been
    // nested.
    CHECK(handler.looked);
}

TEST_CASE("EMD: the watch is looked at while a run of short sifts goes on, not only at its first sift") {
    const std::vector<double> S = sifta::engine::testing::scattered(48);
    // The flag handed to decompose belongs to the handler and is set nowhere but in look, so
    // Stopped can be thrown only if the watch was looked at.
    struct Stopping final : sifta::engine::Watch {
        StopFlag stop{false};
        void look() override { stop = true; }
    } handler;
    const sifta::engine::Watching watching(handler);  // the first look is due in a while
    // Sifted to its end, a million sifts; looked at, stopped within milliseconds.
    Emd emd(with(1'000'000, 0, 1'000'001));
    // The look is not yet due at the first sift, so an engine that looked only then would never
    // see the flag set. MAX_ITERATION lies one above FIXE, which keeps that limit from ending the
    // run early.
    CHECK_THROWS_AS(emd.decompose(S.data(), S.size(), 1, handler.stop), sifta::engine::Stopped);
}
