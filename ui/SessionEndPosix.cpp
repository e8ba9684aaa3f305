#include "ui/OrderlyEnd.h"
#include "ui/SessionEnd.h"

namespace torvek {

// SIGTERM, SIGINT and SIGHUP, and a display that goes away (OrderlyEnd.h).
std::unique_ptr<QObject> followSessionEnd(std::function<void()> lostDisplay,
                                          std::function<void()> end) {
    return std::make_unique<OrderlyEnd>(std::move(lostDisplay), std::move(end));
}

}  // namespace torvek
