#pragma once

// Running part of a test in a child process: for a second program sharing a
// file, and for checks that need an ordinary user's rights (root may write
// read-only files).

#include <functional>

namespace orvel::testkit {

// Runs `body` in a forked child and gives its result (0..255), or -1 when the
// child did not end normally. With `as_ordinary_user`, a child running as
// root first changes to user and group "nobody" (65534). A body that throws
// ends the child with 255.
int RunInChild(const std::function<int()>& body, bool as_ordinary_user = false);

}  // namespace orvel::testkit
