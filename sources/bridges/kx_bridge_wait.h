// The bounds every wait of a bridge reader keeps: a peer application that stops answering, is
// stopped or has died must never hold the program for ever.
#pragma once

#include <cstdint>

class kx_semaphore;

// The reply limit in milliseconds: registry value [Bridges] ReplyLimit, in seconds (1 second to
// a day), 30 seconds when it is missing or out of range.
int32_t kx_bridge_reply_limit_ms();

// Waits until the peer has taken every count of `requests` (so a new request written now
// cannot overwrite one it has not read). False when `limit_ms` passes or the process is asked
// to end first.
bool kx_bridge_requests_taken(const kx_semaphore& requests, int32_t limit_ms);

// Takes the reply count of `replies`, waiting at most `limit_ms`. A peer that answers at once
// (a frame it has at hand) answers within a fraction of a millisecond: the first moments are
// spent polling, so the answer is taken as it comes instead of after the scheduler wakes a
// sleeping process; after that the wait sleeps. False when the limit passes or the process is
// asked to end first.
bool kx_bridge_take_reply(kx_semaphore& replies, int32_t limit_ms);
