// The ensembles: the same bits on any number of threads, means in trial
// order, and a stop flag that ends them.
#include "engine/ensembles.hpp"
#include "engine/sums.hpp"
#include "support.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using sifta::engine::Noise;
using sifta::engine::Rows;
using sifta::engine::StopFlag;

const std::size_t n = 200;
// Fewer than the largest number of threads tried below, 7, so one of the runs has more threads
// than trials.
const std::size_t trials = 6;

// Noise given as values: row t, sample i -> ((t * 131 + i * 71) % 97) / 48.5 - 1.
std::vector<double> given_noise(std::size_t rows, std::size_t length) {
    // One block, row after row, so row t starts at t * length. The values lie between -1 and 96 /
    // 48.5 - 1 = 0.979; row 1 starts with 131 % 97 = 34, which gives 34 / 48.5 - 1 = -0.299.
    std::vector<double> v(rows * length);
    for (std::size_t t = 0; t < rows; ++t)
        for (std::size_t i = 0; i < length; ++i)
            v[t * length + i] = static_cast<double>((t * 131 + i * 71) % 97) / 48.5 - 1;
    return v;
}

sifta::engine::EemdOptions eemd_options() {
    sifta::engine::EemdOptions o;
    o.trials = trials;
    o.noise_width = 0.2;
    return o;
}

sifta::engine::CeemdanOptions ceemdan_options() {
    sifta::engine::CeemdanOptions o;
    o.trials = trials;
    return o;
}

// Each method on `workers` threads, its rows.
Rows eemd(unsigned workers, const StopFlag& stop) {
    const std::vector<double> S = sifta::engine::testing::scattered(n);
    // The noise is seeded anew in each call with the same number, so that two calls differ in
    // nothing but their threads. The counts that come with the rows are dropped here.
    return sifta::engine::eemd(S.data(), n, -1, {}, eemd_options(), Noise::seeded(11), workers, stop).rows;
}

Rows ceemdan(unsigned workers, const StopFlag& stop) {
    const std::vector<double> S = sifta::engine::testing::scattered(n);
    return sifta::engine::ceemdan(S.data(), n, -1, {}, ceemdan_options(), Noise::seeded(11), workers, stop);
}

// Takes its noise as values instead of a seed; the block is a local that outlives the call reading
// it.
Rows iceemdan(unsigned workers, const StopFlag& stop) {
    const std::vector<double> S = sifta::engine::testing::scattered(n);
    const std::vector<double> white = given_noise(trials, n);
    return sifta::engine::iceemdan(S.data(), n, white.data(), trials, {}, {}, workers, stop);
}

// One signature for all three, so that a test can loop over the methods.
struct Method {
    const char* name;
    Rows (*run)(unsigned, const StopFlag&);
};
const Method methods[] = {{"EEMD", eemd}, {"CEEMDAN", ceemdan}, {"ICEEMDAN", iceemdan}};

}  // namespace

TEST_CASE("ensembles: the same bits on 1, 2, 3 and 7 threads") {
    const StopFlag go{false};
    for (const Method& m : methods) {
        CAPTURE(m.name);
        const Rows one = m.run(1, go);
        // With several rows the comparison below cannot pass on empty results.
        REQUIRE(one.count() > 1);
        for (unsigned workers : {2u, 3u, 7u}) {
            CAPTURE(workers);
            const Rows many = m.run(workers, go);
            CHECK(many.count() == one.count());
            CHECK(many.values == one.values);
        }
    }
}

TEST_CASE("CEEMDAN: trials with and without their next noise mode made ahead give the same bits") {
    // 8 trials per thread have it made ahead: on 1 and 2 threads some of the
    // 20 trials make it themselves, on 3 none does.
    const StopFlag go{false};
    const std::vector<double> S = sifta::engine::testing::scattered(n);
    sifta::engine::CeemdanOptions options = ceemdan_options();
    // At 8 per thread, one thread makes 8 ahead and leaves 12, two make 16 and leave 4, and three
    // have room for 24, more than the 20 there are.
    options.trials = 20;
    auto run = [&](unsigned workers, long max_imf) {
        return sifta::engine::ceemdan(S.data(), n, max_imf, {}, options, Noise::seeded(5), workers, go);
    };
    for (long max_imf : {-1L, 2L}) {
        CAPTURE(max_imf);
        const Rows one = run(1, max_imf);
        REQUIRE(one.count() > 2);
        for (unsigned workers : {2u, 3u}) {
            CAPTURE(workers);
            CHECK(run(workers, max_imf).values == one.values);
        }
    }
}

TEST_CASE("ensembles: a stop flag already set ends every method") {
    const StopFlag stop{true};
    for (const Method& m : methods) {
        CAPTURE(m.name);
        // With four workers too, Stopped has to arrive in the calling thread, where the check
        // waits for it.
        for (unsigned workers : {1u, 4u}) CHECK_THROWS_AS(m.run(workers, stop), sifta::engine::Stopped);
    }
}

TEST_CASE("EEMD: row k is the sum over the trials with a row k, in trial order, over their count") {
    // PyEMD's EEMD: trial t sifts S + noise_width * (max(S) - min(S)) * noise_t
    // and E_IMF[:K] += imfs, trial after trial, then E_IMF / ensemble_count.
    const std::vector<double> S = sifta::engine::testing::scattered(n);
    const std::vector<double> noise = given_noise(trials, n);
    const sifta::engine::EemdOptions options = eemd_options();
    const StopFlag go{false};
    // The noise is scaled by the range of the clean signal, once for all trials, and not by that
    // of each noisy copy.
    const double scale = options.noise_width * (sifta::engine::max_of(S.data(), n) - sifta::engine::min_of(S.data(), n));
    std::vector<Rows> rows_of_trial;
    std::size_t most = 0;
    sifta::engine::Emd emd;
    for (std::size_t t = 0; t < trials; ++t) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = S[i] + scale * noise[t * n + i];
        // rows() puts the residue after the modes, so row k can be a mode in one trial and the
        // residue in another; they are averaged together all the same.
        rows_of_trial.push_back(emd.decompose(x.data(), n, -1, go).rows());
        most = std::max(most, rows_of_trial.back().count());
    }
    // Trials can differ in their number of rows, so each row has its own count. Trials of 4, 5 and
    // 4 rows would give counts 3, 3, 3, 3, 1.
    std::vector<std::size_t> counts(most, 0);
    Rows mean(n);
    for (std::size_t k = 0; k < most; ++k) mean.append_zeros();
    // Trials in the outer loop, so each row is summed in trial order, which fixes how the sums
    // round. The zero rows appended above have to be there before anything is added to them.
    for (const Rows& r : rows_of_trial)
        for (std::size_t k = 0; k < r.count(); ++k) {
            for (std::size_t i = 0; i < n; ++i) mean.row(k)[i] += r.row(k)[i];
            ++counts[k];
        }
    // Divided once, after the whole sum, and by the row's own count instead of the number of
    // trials. No count is zero, since the trial with the most rows reaches the last one.
    for (std::size_t k = 0; k < most; ++k)
        for (std::size_t i = 0; i < n; ++i) mean.row(k)[i] /= static_cast<double>(counts[k]);

    for (unsigned workers : {1u, 4u}) {
        CAPTURE(workers);
        const sifta::engine::EemdResult got =
            sifta::engine::eemd(S.data(), n, -1, {}, options, Noise::given(noise.data()), workers, go);
        CHECK(got.counts == counts);
        CHECK(got.rows.values == mean.values);
    }
}

TEST_CASE("ensembles: a stop flag set from another thread ends a long run") {
    // 100,000 trials would take minutes: the call must end at the flag.
    const std::vector<double> S = sifta::engine::testing::scattered(n);
    sifta::engine::EemdOptions options = eemd_options();
    options.trials = 100000;
    StopFlag stop{false};
    // The flag is captured by reference, so the thread has to be joined before stop goes out of
    // scope.
    std::thread setter([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
    });
    CHECK_THROWS_AS(sifta::engine::eemd(S.data(), n, -1, {}, options, Noise::seeded(1), 3, stop), sifta::engine::Stopped);
    // CHECK carries on after a failure, so this is reached either way; destroying a std::thread
    // that is still joinable would terminate the program.
    setter.join();
}

TEST_CASE("ICEEMDAN: realisations handed in one by one, some while the pool already works, give the same bits") {
    const std::vector<double> S = sifta::engine::testing::scattered(n);
    const std::size_t NR = 11;  // no multiple of the thread counts: the last few go in on their own
    const std::vector<double> white = given_noise(NR, n);
    const StopFlag go{false};
    const Rows all_at_once = sifta::engine::iceemdan(S.data(), n, white.data(), NR, {}, {}, 1, go);
    for (unsigned workers : {1u, 3u, 4u}) {
        CAPTURE(workers);
        // The run starts without its noise: realisation(i) is where the caller writes row i, and
        // given tells how many rows, counted from the first, are ready.
        sifta::engine::IceemdanRun run(S.data(), n, NR, {}, {}, workers, go);
        for (std::size_t i = 0; i < NR; ++i) {
            std::copy(white.begin() + static_cast<std::ptrdiff_t>(i * n),
                      white.begin() + static_cast<std::ptrdiff_t>((i + 1) * n), run.realisation(i));
            // A count, not an index, and told only after the copy: from here on the pool may read
            // the row.
            run.given(i + 1);
            if (i == NR / 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the pool takes the first half
        }
        CHECK(run.finish().values == all_at_once.values);
    }
}

TEST_CASE("ICEEMDAN: a run left before its realisations are all given ends its threads' work") {
    const std::vector<double> S = sifta::engine::testing::scattered(n);
    const std::vector<double> white = given_noise(8, n);
    StopFlag stop{false};
    {
        // Destroyed at the closing brace with 4 of its 8 realisations given and finish never
        // called, so its destructor has to end the threads' work.
        sifta::engine::IceemdanRun run(S.data(), n, 8, {}, {}, 4, stop);
        // The rows lie one after another, so a single copy from row 0 fills the first four.
        std::copy(white.begin(), white.begin() + static_cast<std::ptrdiff_t>(4 * n), run.realisation(0));
        run.given(4);
        stop = true;
    }
    // Cleared only once the run is gone, since its threads were handed this same flag. The full
    // run that follows shows that the abandoned one left nothing in its way.
    stop = false;
    CHECK(sifta::engine::iceemdan(S.data(), n, white.data(), 8, {}, {}, 4, stop).count() > 1);
}
