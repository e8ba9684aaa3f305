#pragma once

#include <string>

namespace torvek {

// The system's name of a signal ("Aborted" for 6), or an empty string where
// it has none: Windows has no signals, a program there ends with a status.
std::string signalName(int signal);

}  // namespace torvek
