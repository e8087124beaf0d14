// What every worker returns: kSucceeded, or kFailed with its message in the error area it
// was given (a worker that may be given a null area then writes nothing). The registry read
// alone may also return the registry's own code, which its native method turns into a
// message. No JNI here, so that pure code built on every target says it too.
#pragma once

namespace kx {

constexpr int kSucceeded = 0;
constexpr int kFailed = -1;

}  // namespace kx
