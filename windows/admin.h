// Whether the process runs in a security context of the local Administrators group.
#pragma once

// 1 when AccessCheck grants the caller's token a private right that a descriptor of the
// check's own grants to the Administrators group alone; 0 otherwise, a failing step
// included. Everything it acquires is released and its impersonation ended on every path.
int checkAdministrator();
