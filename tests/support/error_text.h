#pragma once
// What a step that should fail reports: the text of the error it throws, or "no error". Tests
// compare that text exactly; an error of another type is not caught and fails the test.

#include <exception>
#include <string>
#include <utility>

namespace pw::test {

template <typename Error = std::exception, typename Step>
std::string ErrorText(Step&& step) {
    try {
        std::forward<Step>(step)();
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

}  // namespace pw::test
