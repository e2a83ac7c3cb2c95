// The networks behind the ads SDK: the house network, which serves the game's own
// interstitials from the catalogue in content/ads.json, and a scripted network for tests
// and playthroughs, which fills or fails by a sequence after a set number of frames.
#pragma once

#include <vector>

#include "packages/ads_sdk/Ads.h"

namespace ads {

// Ids of the house network start with this prefix.
inline constexpr const char* kHousePrefix = "house-pub-";

class HouseNetwork : public AdNetwork {
  public:
    explicit HouseNetwork(std::vector<Creative> catalogue) : catalogue_(std::move(catalogue)) {}
    std::string publisherPrefix() const override { return kHousePrefix; }
    // The catalogue's ads in turn; no fill when it is empty.
    NetworkAnswer Request(const std::string& adUnitId) override;

  private:
    std::vector<Creative> catalogue_;
    size_t next_ = 0;
};

class ScriptedNetwork : public AdNetwork {
  public:
    // `fills`: answer n fills when fills[n] is true, else fails; past the end, the last
    // entry holds (an empty script always fails). `creative` is what a fill serves.
    ScriptedNetwork(std::vector<bool> fills, int latencyFrames, Creative creative = {})
        : fills_(std::move(fills)), latency_(latencyFrames), creative_(std::move(creative)) {}
    std::string publisherPrefix() const override { return kHousePrefix; }
    NetworkAnswer Request(const std::string& adUnitId) override;
    int requests() const { return requests_; }

  private:
    std::vector<bool> fills_;
    int latency_;
    Creative creative_;
    int requests_ = 0;
};

}  // namespace ads
