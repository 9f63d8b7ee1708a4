// The process-lifetime name: held while the object lives, never in the way of a second holder.

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/named_object.h"

namespace pw::platform {
namespace {

TEST(NamedObject, ASecondHolderIsToldButNotStopped) {
    const std::string name = "pw-test-named-object-" + std::to_string(::getpid());
    {
        const NamedObject first(name);
        EXPECT_FALSE(first.AlreadyExisted());
        const NamedObject second(name);
        EXPECT_TRUE(second.AlreadyExisted());
    }
    const NamedObject again(name);
    EXPECT_FALSE(again.AlreadyExisted());
}

}  // namespace
}  // namespace pw::platform
