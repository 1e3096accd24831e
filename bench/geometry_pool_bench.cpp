// Create/dispose throughput of the geometry kit's lock-free pools on 1, 4 and all cores: face
// objects through ObjectPool and vertex lists through CollectionPool. Prints millions of
// create/dispose pairs per second, in total over all threads.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <glm/vec3.hpp>
#include <thread>
#include <vector>

#include "geometry/CollectionPool.h"
#include "geometry/FaceF.h"

namespace {

constexpr int kPairsPerThread = 1'000'000;

double PairsPerSecond(int threads, const std::function<void()>& createAndDispose) {
    std::vector<std::thread> workers;
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < kPairsPerThread; ++i) createAndDispose();
        });
    for (auto& worker : workers) worker.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(threads) * kPairsPerThread / seconds;
}

}  // namespace

int main() {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const glm::vec3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    auto face = [&] { Net3dBool::FaceF::Create(a, b, c)->Dispose(); };
    auto list = [] {
        auto cell = Net3dBool::CommonTool::CollectionPool<int>::ListCell::Create(3, 0);
        cell->Add(1);
    };
    face();  // warm both pools
    list();
    for (int threads : {1, 4, cores}) {
        std::printf("%2d thread(s): faces %6.2f M create/dispose per s, lists %6.2f M per s\n", threads,
                    PairsPerSecond(threads, face) / 1e6, PairsPerSecond(threads, list) / 1e6);
    }
}
