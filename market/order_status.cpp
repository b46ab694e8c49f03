/*
 * Prints an order status as its name and number, so `queued` comes out as "queued (2)".
 */
#include "market/order_status.h"

#include <ostream>

namespace {

const char* nameOf(pelkOrderStatus status)
{
    switch (status) {
    case pelkOrderStatus::none: return "none";
    case pelkOrderStatus::queued: return "queued";
    case pelkOrderStatus::done: return "done";
    case pelkOrderStatus::failed: return "failed";
    case pelkOrderStatus::duplicate: return "duplicate";
    case pelkOrderStatus::cancelledOnly: return "cancelledOnly";
    case pelkOrderStatus::notSent: return "notSent";
    }
    // Reached when the value has no enumerator: 5 prints as "unknown (5)".
    return "unknown";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, pelkOrderStatus status)
{
    return out << nameOf(status) << " (" << static_cast<int>(status) << ')';
}
