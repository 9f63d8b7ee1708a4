#pragma once
// Environment variables changed for one test and put back as they were when the object goes:
// one at construction, or several with Set and Unset. Change them before any thread of the
// program under test starts.

#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

namespace pw::test {

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const std::string& name, const std::optional<std::string>& value) { Set(name, value); }
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Put(it->name, it->value);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // No value unsets the variable.
    void Set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = ::getenv(name.c_str());
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        Put(name, value);
    }
    void Unset(const std::string& name) { Set(name, std::nullopt); }

private:
    struct Saved {
        std::string name;
        std::optional<std::string> value;
    };
    static void Put(const std::string& name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    std::vector<Saved> saved_;
};

}  // namespace pw::test
