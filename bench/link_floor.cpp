// Links every file of one directory into another, by name, from THREADS
// threads at once (thread k takes every THREADS-th name), each name looked up
// in the new directory first as the batch does. Timed from outside, it shows
// what placing a batch's names in one directory costs on this file system,
// and whether more threads make it any faster.
//   mrxt_link_floor FROM TO THREADS
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mrxt_link_floor FROM TO THREADS\n");
        return 64;
    }
    const long threads = std::strtol(argv[3], nullptr, 10);
    const int from = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int to = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (from < 0 || to < 0 || threads < 1) {
        std::perror("mrxt_link_floor");
        return 66;
    }
    std::vector<std::string> names;
    if (DIR* d = ::fdopendir(::dup(from))) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_type == DT_REG) names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    std::atomic<bool> failed{false};
    auto link = [&](long first) {
        struct stat st;
        for (size_t i = static_cast<size_t>(first); i < names.size(); i += static_cast<size_t>(threads)) {
            ::fstatat(to, names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW);
        }
        for (size_t i = static_cast<size_t>(first); i < names.size(); i += static_cast<size_t>(threads)) {
            if (::linkat(from, names[i].c_str(), to, names[i].c_str(), 0) != 0) failed = true;
        }
    };
    std::vector<std::thread> others;
    for (long k = 1; k < threads; ++k) others.emplace_back(link, k);
    link(0);
    for (std::thread& t : others) t.join();
    return failed ? 73 : 0;
}
