#pragma once
// The earlier names of the order statuses, kept for code not yet written
// with pelkOrderStatus (market/order_status.h).
#include "market/order_status.h"

namespace ngOrderStatus {
inline constexpr pelkOrderStatus kQueued = pelkOrderStatus::queued;
inline constexpr pelkOrderStatus kDone = pelkOrderStatus::done;
inline constexpr pelkOrderStatus kFailed = pelkOrderStatus::failed;
inline constexpr pelkOrderStatus kCancelledOnly = pelkOrderStatus::cancelledOnly;
inline constexpr pelkOrderStatus kNotSent = pelkOrderStatus::notSent;
}  // namespace ngOrderStatus
