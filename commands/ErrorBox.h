#pragma once

#include <string_view>

#include "HostServices.h"
#include "Texts.h"

namespace torvek {

// The box every failure is shown in: "Torvek Error", the stop icon, OK.
inline void showError(HostServices& host, std::string_view message) {
    (void)host.showMessage(message, msgbox::OkOnly | msgbox::IconHand,
                           host.translated(TORVEK_TRANSLATE_NOOP("Commands", "Torvek Error")));
}

}  // namespace torvek
