/*
 * Asks strsignal for the name and turns null into an empty string, since a std::string must not be
 * built from null.
 */
#include <cstring>

#include "povray/render/SignalName.h"

namespace torvek {

std::string signalName(int signal) {
    const char* name = ::strsignal(signal);
    return name ? name : "";
}

}  // namespace torvek
