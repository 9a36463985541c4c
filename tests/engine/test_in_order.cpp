// Results consumed in trial order while the pool runs ahead; the calling
// thread's watch keeps looking.
#include "engine/in_order.hpp"

#include <doctest/doctest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using sifta::engine::for_each_in_order;

struct CountingWatch final : sifta::engine::Watch {
    void look() override { ++looks; }
    int looks = 0;
};

}  // namespace

TEST_CASE("in order: every item consumed once, in item order, on 1, 2 and 7 threads") {
    for (unsigned workers : {1u, 2u, 7u}) {
        CAPTURE(workers);
        std::vector<std::size_t> seen;
        for_each_in_order(
            workers, 500, [](std::size_t i, unsigned) { return i * i; }, [&](std::size_t v) { seen.push_back(v); });
        REQUIRE(seen.size() == 500);
        for (std::size_t i = 0; i < seen.size(); ++i) CHECK(seen[i] == i * i);
    }
}

TEST_CASE("in order: the watch looks while the pool keeps every next result ready") {
    // Instant trials and a slow consumer: the calling thread never waits and
    // never needs to produce, and must still look every few milliseconds.
    CountingWatch watch;
    sifta::engine::Watching watching(watch);
    for_each_in_order(
        4, 300, [](std::size_t i, unsigned) { return i; },
        [](std::size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
    CHECK(watch.looks >= 5);
}

TEST_CASE("in order: a task that throws ends the run with its exception") {
    for (unsigned workers : {1u, 4u}) {
        CAPTURE(workers);
        auto produce = [](std::size_t i, unsigned) {
            if (i == 37) throw std::out_of_range("37");
            return i;
        };
        CHECK_THROWS_AS(for_each_in_order(workers, 200, produce, [](std::size_t) {}), std::out_of_range);
    }
}
