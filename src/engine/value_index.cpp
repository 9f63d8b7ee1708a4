#include "engine/value_index.h"

#include "engine/value_file_name.h"

namespace pw::engine {

std::pair<std::uint32_t, bool> ValueIndex::Find(std::string_view value) {
    const bool isLong = value.size() > kValueNameMaxBytes;
    if (last_ < kept_.size() && !isLong && !isLong_[last_] && *kept_[last_] == value) {
        return {last_, false};
    }
    Map& map = isLong ? long_ : short_;
    const std::string name = isLong ? ValueFileName(value) : std::string();
    const std::string_view key = isLong ? std::string_view(name) : value;
    auto found = map.find(key);
    if (found == map.end()) {
        found = map.emplace(std::string(key), static_cast<std::uint32_t>(kept_.size())).first;
        kept_.push_back(&found->first);
        isLong_.push_back(isLong);
        last_ = found->second;
        return {last_, true};
    }
    last_ = found->second;
    return {last_, false};
}

bool ValueIndex::Contains(std::string_view value) {
    const bool isLong = value.size() > kValueNameMaxBytes;
    if (last_ < kept_.size() && !isLong && !isLong_[last_] && *kept_[last_] == value) return true;
    if (!isLong) return short_.find(value) != short_.end();
    return long_.find(ValueFileName(value)) != long_.end();
}

std::string ValueIndex::FileName(std::uint32_t index) const {
    return isLong_[index] ? *kept_[index] : ValueFileName(*kept_[index]);
}

}  // namespace pw::engine
