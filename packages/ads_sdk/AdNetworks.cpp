/*
 * Answers ad requests from memory: one class cycles through a catalogue, the other replays a
 * script of fills and failures.
 */
#include "packages/ads_sdk/AdNetworks.h"

#include <algorithm>

namespace ads {

NetworkAnswer HouseNetwork::Request(const std::string&) {
    NetworkAnswer a;
    if (catalogue_.empty()) {
        a.reason = "the house catalogue has no ads";
        return a;
    }
    // The counter runs on and the remainder picks the ad: with three ads, the first four requests
    // serve entries 0, 1, 2 and 0.
    a.creative = catalogue_[next_++ % catalogue_.size()];
    return a;
}

NetworkAnswer ScriptedNetwork::Request(const std::string&) {
    NetworkAnswer a;
    a.latencyFrames = std::max(1, latency_);
    const size_t n = static_cast<size_t>(requests_++);
    // The index stops at the last entry: with {true, false}, request 0 fills and requests 1, 2 and
    // later fail.
    const bool fill = !fills_.empty() && fills_[std::min(n, fills_.size() - 1)];
    if (fill)
        a.creative = creative_;
    else
        a.reason = "no fill";
    return a;
}

}  // namespace ads
