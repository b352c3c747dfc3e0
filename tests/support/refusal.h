#pragma once
// What a reader of another format says when it refuses a file.

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "model/errors.h"

namespace mesharo::test {

// The text of the FormatReadError that `read` throws; a read that succeeds
// fails the running test and gives "". Any other error goes on to the test.
template <class Read>
std::string RefusalOf(Read&& read) {
    try {
        std::forward<Read>(read)();
        ADD_FAILURE() << "read";
    } catch (const FormatReadError& error) {
        return error.what();
    }
    return {};
}

}  // namespace mesharo::test
