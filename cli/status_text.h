// The filter's status codes in words a user understands.
#pragma once

#include <cstdint>
#include <string>

namespace mrxt::cli {

std::string describeStatus(int status);

}  // namespace mrxt::cli
