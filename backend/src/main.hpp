#pragma once

#include <string>
#include <vector>

namespace mervo {

// Runs the program with its command-line words (without the program name)
// and returns the exit status.
int run(const std::vector<std::string>& words);

}  // namespace mervo
