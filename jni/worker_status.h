// What every worker returns: kSucceeded, or kFailed with its message in the error area it
// was given (an ErrorArea of jni/errors.h, typed by its capacity). No JNI here, so that pure
// code built on every target says it too.
#pragma once

namespace kx {

constexpr int kSucceeded = 0;
constexpr int kFailed = -1;

}  // namespace kx
