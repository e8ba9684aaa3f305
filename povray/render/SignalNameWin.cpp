/*
 * Gives an empty name whatever the number, so callers need no Windows case.
 */
#include "povray/render/SignalName.h"

namespace torvek {

std::string signalName(int) { return {}; }

}  // namespace torvek
