// What a component adds to the runner's dump of the final scene state.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace engine {

class DumpWriter {
  public:
    explicit DumpWriter(nlohmann::json& target) : target_(target) {}
    void Set(const std::string& key, nlohmann::json value) { target_[key] = std::move(value); }

  private:
    nlohmann::json& target_;
};

}  // namespace engine
