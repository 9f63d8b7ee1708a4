#pragma once
// A name held by the process for as long as the object lives, visible to other processes of the
// machine (an abstract-namespace Unix socket). Nothing waits on it: a second holder of the same
// name is allowed and runs normally.

#include <string>

namespace pw::platform {

class NamedObject {
public:
    explicit NamedObject(const std::string& name);
    ~NamedObject();
    NamedObject(const NamedObject&) = delete;
    NamedObject& operator=(const NamedObject&) = delete;

    // True when another process (or another object here) already held the name.
    bool AlreadyExisted() const { return alreadyExisted_; }

private:
    int fd_ = -1;
    bool alreadyExisted_ = false;
};

}  // namespace pw::platform
