// Ordinary scenes that nothing drives, played in several headings, must keep the laws of physics. The long run,
// TOVAK_LAWS_SOAK="first count", plays `count` seeds of every family from `first` on and prints one line for each
// breach, then a tally by law and family.

#include "library/law_scenes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace test {

namespace {

TEST(LawsSoak, OrdinaryScenesKeepThePhysicalLawsInEveryHeading)
{
    for (Family family : getFamilies()) {
        for (Breach const& breach : soakCase(1, family))
            ADD_FAILURE() << breach.line;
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

    std::map<std::string, std::map<Family, int>> tally;
    std::map<Family, int> failedCases;
    int breaches = 0;
    for (unsigned int seed = first; seed < first + count; ++seed) {
        for (Family family : getFamilies()) {
            std::vector<Breach> const found = soakCase(seed, family);
            for (Breach const& breach : found) {
                std::printf("%s\n", breach.line.c_str());
                ++tally[breach.law][family];
            }
            failedCases[family] += found.empty() ? 0 : 1;
            breaches += static_cast<int>(found.size());
        }
        std::fflush(stdout);
    }
    std::printf("%u seeds in %zu headings: breaches by law and family\n", count, getHeadings().size());
    for (Family family : getFamilies()) {
        std::printf("%-24s cases failed %4d of %u:", getFamilyName(family), failedCases[family], count);
        for (std::string const& law : getLawNames())
            std::printf(" %s %d", law.c_str(), tally[law][family]);
        std::printf("\n");
    }
    EXPECT_EQ(breaches, 0);
}

} // namespace

} // namespace test
