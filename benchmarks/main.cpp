// Times the scenes; with --fingerprints, prints a hash of each scene's final state instead, and with --memory the
// library memory that each scene holds for a body, by memory tag.
//
// The two figures of memory are taken at different moments and count different bytes. A timed scene's
// heap_bytes_per_body is what the heap holds for the library after the timed runs, in the heap's usable sizes; --memory
// counts the bytes requested, just after the warm-up.

#include "scenes.h"
#include "support/rising_allocator.h"

#include <benchmark/benchmark.h>

#include <kwcommon.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

class MallocAllocator : public tvk::Allocator {
public:
    void* allocate(unsigned int size) override { return reallocate(nullptr, size); }

    void* reallocate(void* pointer, unsigned int size) override
    {
        ++allocations;
        liveBytes -= malloc_usable_size(pointer);
        void* const block = std::realloc(pointer, size);
        liveBytes += malloc_usable_size(block);
        return block;
    }

    void deallocate(void* pointer) override
    {
        liveBytes -= malloc_usable_size(pointer);
        std::free(pointer);
    }

    std::size_t allocations = 0;
    std::size_t liveBytes = 0;
};

template <class Work>
double measureSeconds(Work work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The seconds in one unit: a million dependent multiply-adds, which makes times on different machines comparable.
double measureUnit()
{
    auto const chain = [] {
        std::uint64_t x = 3;
        benchmark::DoNotOptimize(x);
        for (int round = 0; round < 1000000; ++round)
            x = x * x + 1;
        benchmark::DoNotOptimize(x);
    };
    double fastest = measureSeconds(chain);
    for (int attempt = 0; attempt < 20; ++attempt)
        fastest = std::min(fastest, measureSeconds(chain));
    return fastest;
}

void timeScene(benchmark::State& state, bench::SceneEntry const& entry)
{
    MallocAllocator allocator;
    tvk::MemoryManager::setAllocator(&allocator);
    {
        auto const scene = entry.create();
        scene->warmUp();
        double const unit = measureUnit();
        allocator.allocations = 0;

        double const seconds = measureSeconds([&] {
            for (auto _ : state)
                scene->run();
        });

        state.counters["units"] = seconds / entry.runs / unit;
        if (entry.budget > 0)
            state.counters["budget"] = entry.budget;
        state.counters[entry.errorName] = scene->getError();
        state.counters["allocations"] = static_cast<double>(allocator.allocations) / entry.runs;
        if (scene->getBodyCount() > 0)
            state.counters["heap_bytes_per_body"] = static_cast<double>(allocator.liveBytes / scene->getBodyCount());
    }
    tvk::MemoryManager::flush();
}

/// An optimisation that changes no behaviour leaves every line of this as it was.
void printFingerprint(bench::SceneEntry const& entry)
{
    test::RisingAllocator allocator(std::size_t{3} << 30);
    tvk::MemoryManager::setAllocator(&allocator);
    {
        auto const scene = entry.create();
        scene->warmUp();
        for (int run = 0; run < entry.runs; ++run)
            scene->run();
        std::printf("%-10s %016" PRIx64 " %s %a\n", entry.name, scene->getFingerprint().getValue(), entry.errorName,
                    scene->getError());
    }
    tvk::MemoryManager::flush();
}

/// Keeps the size and the innermost memory tag of every live block.
class TaggingAllocator : public MallocAllocator {
public:
    void* reallocate(void* pointer, unsigned int size) override
    {
        blocks.erase(pointer);
        void* const block = MallocAllocator::reallocate(pointer, size);
        wchar_t const* const tag = kwMallocScopedMemoryTag::GetCurrent();
        blocks[block] = {size, tag ? std::wstring(tag) : L"(untagged)"};
        return block;
    }

    void deallocate(void* pointer) override
    {
        blocks.erase(pointer);
        MallocAllocator::deallocate(pointer);
    }

    std::unordered_map<void*, std::pair<unsigned int, std::wstring>> blocks;
};

/// The bytes that a scene holds for each body after its warm-up, by tag, the largest first.
void printMemory(bench::SceneEntry const& entry)
{
    TaggingAllocator allocator;
    tvk::MemoryManager::setAllocator(&allocator);
    {
        auto const scene = entry.create();
        scene->warmUp();
        if (scene->getBodyCount() > 0) {
            std::map<std::wstring, std::size_t> bytes;
            std::size_t total = 0;
            for (auto const& [block, record] : allocator.blocks) {
                bytes[record.second] += record.first;
                total += record.first;
            }
            std::vector<std::pair<std::size_t, std::wstring>> rows;
            for (auto const& [tag, size] : bytes)
                rows.emplace_back(size, tag);
            std::sort(rows.rbegin(), rows.rend());
            auto const perBody = [&](std::size_t size) { return static_cast<double>(size) / scene->getBodyCount(); };
            std::printf("%s: %.0f bytes a body\n", entry.name, perBody(total));
            for (auto const& [size, tag] : rows) {
                if (perBody(size) >= 8)
                    std::printf("  %8.0f %ls\n", perBody(size), tag.c_str());
            }
        }
    }
    tvk::MemoryManager::flush();
}

/// How Tovak was built, which is how this program is built. Google Benchmark's "Library was built as DEBUG" is about
/// its own library, which some systems ship with its assertions on.
char const* describeTovakBuild()
{
#if defined(NDEBUG) && defined(__OPTIMIZE__)
    return "optimised, without assertions";
#else
    return "not optimised, or with assertions: these are not the times that a game gets";
#endif
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--fingerprints") {
        for (bench::SceneEntry const& entry : bench::getScenes())
            printFingerprint(entry);
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--memory") {
        for (bench::SceneEntry const& entry : bench::getScenes())
            printMemory(entry);
        return 0;
    }

    benchmark::AddCustomContext("Tovak", describeTovakBuild());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (bench::SceneEntry const& entry : bench::getScenes())
        benchmark::RegisterBenchmark(entry.name, timeScene, entry)
            ->Iterations(entry.runs)
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
