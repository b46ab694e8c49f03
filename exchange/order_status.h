#pragma once
// Order statuses of a bet instruction's three requests (placement, update,
// cancellation), as the exchange client writes them and the trading engine
// reads them.
namespace ngOrderStatus {
constexpr int kQueued = 2;  // also: the outcome is not known
constexpr int kDone = 3;
constexpr int kFailed = 4;
constexpr int kCancelledOnly = 8;  // a replacement's cancel part alone
// Certainly not sent: the call could not go (logged out, no free request),
// so nothing reached the exchange. Unlike kQueued, no outcome is pending.
constexpr int kNotSent = 9;
}  // namespace ngOrderStatus
