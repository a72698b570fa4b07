// orlimba-libgen OUTPUT_FOLDER: writes the graphics library and templates
// that ship with the program into OUTPUT_FOLDER (the program folder):
// frame/, effect/, image/ (each with highres/ and lowres/), Template/ and
// PageTemplate/. Every picture is drawn here; nothing is read.
#include "library/generator/Catalogue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: orlimba-libgen OUTPUT_FOLDER\n";
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const libgen::fs::path root = argv[1];
    // The folders are the generator's own: stale files of an older library go.
    std::error_code ec;
    for (const char* dir : {"frame", "effect", "image", "Template", "PageTemplate"})
        libgen::fs::remove_all(root / dir, ec);

    std::vector<libgen::Job> jobs;
    libgen::AddTemplateJobs(root, jobs);
    libgen::AddFrameJobs(root, jobs);
    libgen::AddClipArtJobs(root, jobs);
    libgen::AddEffectJobs(root, jobs);

    std::atomic<size_t> next{0};
    std::mutex errorLock;
    std::string firstError;
    auto worker = [&] {
        for (size_t i; (i = next++) < jobs.size();) {
            try {
                jobs[i]();
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(errorLock);
                if (firstError.empty())
                    firstError = e.what();
            }
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    if (!firstError.empty()) {
        std::cerr << "orlimba-libgen: " << firstError << "\n";
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::cout << "orlimba-libgen: " << jobs.size() << " library items written to " << root.string() << " in " << seconds
              << " s\n";
    return 0;
}
