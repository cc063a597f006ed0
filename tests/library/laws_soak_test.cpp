// Ordinary scenes that nothing drives, played in several headings, must keep the laws of physics. The short run plays
// on rising addresses, so that its verdict is the same in every run. The long run, TOVAK_LAWS_SOAK="first count",
// plays `count` seeds of every family from `first` on the host's heap, in the orders that a game meets, prints one
// line for each breach and then, for each family, how many of its runs (a seed in a heading) broke each law.

#include "library/law_scenes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>

namespace test {

namespace {

TEST(LawsSoak, OrdinaryScenesKeepThePhysicalLawsInEveryHeading)
{
    // Two seeds take one to three seconds in a release build, and a minute under an emulator.
    constexpr unsigned int seeds = 2;
    for (unsigned int seed = 1; seed <= seeds; ++seed) {
        for (Family family : getFamilies()) {
            for (Breach const& breach : soakCase(seed, family, Memory::RISING))
                ADD_FAILURE() << breach.line;
        }
    }
}

TEST(LawsSoakSlow, ManyScenes)
{
    char const* const choice = std::getenv("TOVAK_LAWS_SOAK");
    if (!choice)
        GTEST_SKIP() << "TOVAK_LAWS_SOAK chooses the seeds";
    unsigned int first = 0;
    unsigned int count = 0;
    ASSERT_EQ(std::sscanf(choice, "%u %u", &first, &count), 2) << choice;

    using Run = std::pair<unsigned int, std::size_t>;
    std::map<Family, std::map<std::string, std::set<Run>>> brokenLaws;
    std::map<Family, std::set<Run>> brokenRuns;
    std::size_t breaches = 0;
    for (unsigned int seed = first; seed < first + count; ++seed) {
        for (Family family : getFamilies()) {
            for (Breach const& breach : soakCase(seed, family, Memory::HEAP)) {
                std::printf("%s\n", breach.line.c_str());
                brokenLaws[family][breach.law].insert({seed, breach.heading});
                brokenRuns[family].insert({seed, breach.heading});
                ++breaches;
            }
        }
        std::fflush(stdout);
    }
    auto const headings = static_cast<unsigned int>(getHeadings().size());
    std::printf("Runs that broke a law, of %u for each family (%u seeds in %u headings):\n", count * headings, count,
                headings);
    for (Family family : getFamilies()) {
        std::printf("%-24s %5u:", getFamilyName(family), static_cast<unsigned int>(brokenRuns[family].size()));
        for (std::string const& law : getLawNames())
            std::printf(" %s %u", law.c_str(), static_cast<unsigned int>(brokenLaws[family][law].size()));
        std::printf("\n");
    }
    EXPECT_EQ(breaches, 0u);
}

} // namespace

} // namespace test
