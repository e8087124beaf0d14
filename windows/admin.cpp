#include "windows/admin.h"

#include <windows.h>

#include "kx_util_windows_KXWindows.h"
#include "windows/owned.h"

namespace kx {

namespace {

// The check's private rights: its entry grants both to the Administrators group, and the
// check asks for read.
constexpr DWORD kReadRight = 1;
constexpr DWORD kWriteRight = 2;

// For the life of the guard the calling thread carries an impersonation token of the
// process's own context; then it carries again exactly the token it came with (a server
// thread impersonating a client stays that client), or none if it had none. The caller's
// token is set aside first: the check answers for the process, and ImpersonateSelf, which
// opens the process's token under the thread's, is not refused for want of a client's rights.
class SelfImpersonation {
public:
    SelfImpersonation() {
        if (!callerToken_.acquire(
                [](HANDLE* out) { return OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, out); }) &&
            GetLastError() != ERROR_NO_TOKEN)
            return;  // a token that could not be kept is not touched
        saved_ = true;
        if (callerToken_) SetThreadToken(nullptr, nullptr);
        ImpersonateSelf(SecurityImpersonation);
    }
    ~SelfImpersonation() {
        if (saved_) SetThreadToken(nullptr, callerToken_.get());
    }
    SelfImpersonation(const SelfImpersonation&) = delete;
    SelfImpersonation& operator=(const SelfImpersonation&) = delete;

    // False when the caller's token could not be kept: the check does not go on.
    bool started() const { return saved_; }

private:
    KernelHandle callerToken_;
    bool saved_ = false;
};

// The thread's token, or the process's when the thread has none.
bool openToken(KernelHandle& token) {
    if (token.acquire([](HANDLE* out) { return OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, out); }))
        return true;
    if (GetLastError() != ERROR_NO_TOKEN) return false;
    return token.acquire([](HANDLE* out) { return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, out); });
}

}  // namespace

bool checkAdministrator() {
    // Declared in the order of acquisition, released in the reverse order.
    const SelfImpersonation impersonation;
    if (!impersonation.started()) return false;
    KernelHandle token;
    if (!openToken(token)) return false;

    OwnedSid administrators;
    if (!administrators.acquire([](PSID* out) {
            SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
            return AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0,
                                            0, 0, 0, 0, out);
        }))
        return false;

    const LocalBlock descriptor(LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH));
    if (!descriptor || !InitializeSecurityDescriptor(descriptor.get(), SECURITY_DESCRIPTOR_REVISION)) return false;

    // The list header and one access-allowed entry, whose first identifier word is the
    // identifier's own.
    const DWORD listSize =
        GetLengthSid(administrators.get()) + sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD);
    const LocalBlock list(LocalAlloc(LPTR, listSize));
    if (!list) return false;
    const auto acl = static_cast<PACL>(list.get());
    if (!InitializeAcl(acl, listSize, ACL_REVISION2)) return false;
    if (!AddAccessAllowedAce(acl, ACL_REVISION2, kReadRight | kWriteRight, administrators.get())) return false;
    if (!SetSecurityDescriptorDacl(descriptor.get(), TRUE, acl, FALSE)) return false;
    // Not tested: a failure here shows in the validity test or in AccessCheck.
    SetSecurityDescriptorGroup(descriptor.get(), administrators.get(), FALSE);
    SetSecurityDescriptorOwner(descriptor.get(), administrators.get(), FALSE);
    if (!IsValidSecurityDescriptor(descriptor.get())) return false;

    GENERIC_MAPPING mapping = {kReadRight, kWriteRight, 0, kReadRight | kWriteRight};
    PRIVILEGE_SET privileges{};
    DWORD privilegesLength = sizeof privileges;
    DWORD granted = 0;
    BOOL accessStatus = FALSE;
    if (!AccessCheck(descriptor.get(), token.get(), kReadRight, &mapping, &privileges, &privilegesLength, &granted,
                     &accessStatus))
        return false;
    return accessStatus != FALSE;
}

}  // namespace kx

// The exports stay global and unmangled; the workers they call live in kx.
using namespace kx;

// Native method of kx.util.windows.KXWindows.

extern "C" {

JNIEXPORT jboolean JNICALL Java_kx_util_windows_KXWindows_isAdministratorNT(JNIEnv*, jclass) {
    return checkAdministrator() ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
