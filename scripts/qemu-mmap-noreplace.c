/* Preloaded into 32-bit Wine where it runs through qemu-user (scripts/wine-run builds it).

   At its start Wine reserves the 32-bit address space it keeps for Windows by mmap with
   MAP_FIXED_NOREPLACE, halving an area that is taken until the halves fit. The kernel fails
   such a call when the area is taken; qemu-user (7.2, Debian 12) takes the flag for a hint
   and maps elsewhere. Wine then keeps the misplaced areas above 2 GB as its own reservations,
   which fills the top of the space, and halves every later area there down to 64 KB: some
   65,000 mmap calls, each of which makes qemu search the guest's space, a minute of CPU per
   32-bit process. Here the call fails as the kernel's does, and Wine reserves its areas as on
   a 32-bit kernel, in a few calls.

   Freestanding (no libc headers: the machine has no 32-bit development files); what it needs
   of the C library, syscall and errno, it finds in the process. */

typedef unsigned int size_t;

#define MAP_FIXED_NOREPLACE 0x100000
#define EEXIST 17
#define EINVAL 22
#define SYS_munmap 91
#define SYS_mmap2 192
#define PAGE_MASK 0xfffULL

extern int* __errno_location(void);
extern long syscall(long number, ...);

static void* mapNoReplace(void* address, size_t length, int protection, int flags, int fd, unsigned long long offset) {
    // mmap2 takes the offset in pages, in 32 bits.
    if ((offset & PAGE_MASK) || (offset >> 44) != 0) {
        *__errno_location() = EINVAL;
        return (void*)-1;
    }
    void* mapped = (void*)syscall(SYS_mmap2, address, length, protection, flags, fd, (unsigned long)(offset >> 12));
    if (mapped != (void*)-1 && (flags & MAP_FIXED_NOREPLACE) && mapped != address) {
        syscall(SYS_munmap, mapped, length);
        *__errno_location() = EEXIST;
        return (void*)-1;
    }
    return mapped;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, long offset) {
    return mapNoReplace(address, length, protection, flags, fd, (unsigned long)offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, long long offset) {
    return mapNoReplace(address, length, protection, flags, fd, (unsigned long long)offset);
}
