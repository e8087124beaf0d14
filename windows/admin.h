// Whether the process runs in a security context of the local Administrators group.
#pragma once

namespace kx {

// True when AccessCheck grants the caller's token a private right that a descriptor of the
// check's own grants to the Administrators group alone; false otherwise, a failing step
// included (an answer, not a worker's status). Everything it acquires is released and its
// impersonation ended on every path.
bool checkAdministrator();

}  // namespace kx
