// Runs the fuzz target over files and folders of inputs, so that its corpus is a plain test
// wherever libFuzzer is not there.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Passes the files named on the command line, and the entries of folders named there, to the fuzz
// target one after another in a single process. main expands each argument in turn and runFile
// reads one file whole and makes the call. A crash in the target therefore ends the entire run,
// which is how a failing input shows.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int runFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 0;
    for (int a = 1; a < argc; ++a) {
        struct stat st {};
        if (::stat(argv[a], &st) != 0) {
            std::fprintf(stderr, "no such input: %s\n", argv[a]);
            return 1;
        }
        std::vector<std::string> files;
        if (S_ISDIR(st.st_mode)) {
            if (DIR* d = ::opendir(argv[a])) {
                while (const dirent* e = ::readdir(d))
                    if (e->d_name[0] != '.')
                        files.push_back(std::string(argv[a]) + "/" + e->d_name);
                ::closedir(d);
            }
            // readdir promises no order; sorted names make each run visit a folder's inputs in the
            // same sequence.
            std::sort(files.begin(), files.end());
        } else {
            files.push_back(argv[a]);
        }
        for (const auto& f : files) {
            if (runFile(f) != 0)
                return 1;
            ++runs;
        }
    }
    std::printf("%d inputs run\n", runs);
    // A run that found no input fails, so an empty corpus folder cannot pass for a good test.
    return runs > 0 ? 0 : 1;
}
