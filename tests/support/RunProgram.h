#pragma once

#include <string>
#include <vector>

namespace test_support {

struct RunResult {
    int exitCode = -1;  // 128 + signal number when the program was killed
    std::string out, err;
};

// Runs `program` with `args` (no shell), capturing standard output and error through files
// in `scratchDir`. A positive `fileSizeLimit` caps the size of every file the program
// writes, to make a write fail part-way as on a full disk.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& scratchDir, long fileSizeLimit = 0);

std::string readText(const std::string& path);

}  // namespace test_support
