package kx.util.internal;

import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeSet;

/**
 * What the Windows loader reads of a DLL: its machine and bitness, its exports (names and
 * ordinals), its imports (by name and by ordinal, per DLL) and the file version of its
 * VERSIONINFO resource. Every read is bounded by the file: a damaged or foreign file ends in
 * {@link Invalid}, never in another exception.
 */
public final class PeFile {
    public static final int MACHINE_I386 = 0x14c;
    public static final int MACHINE_AMD64 = 0x8664;
    public static final int MACHINE_ARM64 = 0xaa64;

    /** Larger than any DLL this check looks at; a bigger file is not read. */
    static final long MAX_FILE_BYTES = 256L << 20;
    // Bounds on the tables, far above what a linker writes, so that damage cannot make a
    // loop run for long.
    private static final int MAX_EXPORTS = 1 << 16;
    private static final int MAX_IMPORTED_DLLS = 4096;
    private static final int MAX_IMPORTS_PER_DLL = 1 << 16;
    private static final int MAX_NAME = 1024;
    private static final int MAX_SECTIONS = 96;
    private static final int MAX_RESOURCE_ENTRIES = 4096;
    private static final int RT_VERSION = 16;
    private static final long FIXED_FILE_INFO_SIGNATURE = 0xfeef04bdL;
    private static final int WIN_CERT_TYPE_PKCS_SIGNED_DATA = 2;
    private static final int MAX_CERTIFICATE_ENTRIES = 64;

    /** The file is not a PE file, or a table it holds points outside it. */
    public static final class Invalid extends Exception {
        private static final long serialVersionUID = 1L;

        Invalid(String why) { super("not a valid PE file: " + why); }
    }

    /** What one DLL is asked for by the file that imports from it. */
    public static final class Import {
        public final String dll;
        public final List<String> names = new ArrayList<String>();
        public final TreeSet<Integer> ordinals = new TreeSet<Integer>();

        Import(String dll) { this.dll = dll; }
    }

    public final int machine;
    /** 32 or 64, from the optional header's magic (PE32 or PE32+). */
    public final int bits;
    public final boolean isDll;
    /** Exported name to its ordinal. */
    public final Map<String, Integer> exportedNames;
    /** Every ordinal that leads to code (a name or not). */
    public final TreeSet<Integer> exportedOrdinals;
    public final List<Import> imports;
    /** "major.minor.build.revision" of VS_FIXEDFILEINFO, or null when the file has none. */
    public final String fileVersion;
    /** Where the export directory starts in the file, -1 when there is none. */
    public final long exportDirectoryOffset;
    /** The file has a certificate table (the security directory): it carries a signature. */
    public final boolean signed;
    /**
     * The Authenticode signature: the PKCS#7 SignedData of the first WIN_CERTIFICATE entry of the
     * certificate table (which holds file offsets, not addresses); null when there is none or
     * the table is damaged (then {@link #signatureDamage} says how).
     */
    public final byte[] signature;
    /** Why a certificate table present yields no signature, or null. */
    public final String signatureDamage;

    private final byte[] bytes;
    private final long[][] sections;  // virtual address, virtual size, raw offset, raw size
    private final long sizeOfHeaders;

    public static PeFile read(Path file) throws IOException, Invalid {
        long size = Files.size(file);
        if (size > MAX_FILE_BYTES) throw new Invalid(size + " bytes, larger than any DLL");
        try (InputStream in = Files.newInputStream(file)) {
            byte[] bytes = new byte[(int)size];
            int done = 0;
            while (done < bytes.length) {
                int n = in.read(bytes, done, bytes.length - done);
                if (n < 0) break;
                done += n;
            }
            return parse(done == bytes.length ? bytes : Arrays.copyOf(bytes, done));
        }
    }

    public static PeFile parse(byte[] bytes) throws Invalid { return new PeFile(bytes); }

    private PeFile(byte[] bytes) throws Invalid {
        this.bytes = bytes;
        if (bytes.length < 64 || u16(0) != 0x5a4d) throw new Invalid("no MZ header");
        long pe = u32(0x3c);
        if (u32(pe) != 0x4550) throw new Invalid("no PE signature at offset " + pe);
        long coff = pe + 4;
        machine = u16(coff);
        int sectionCount = u16(coff + 2);
        int optionalSize = u16(coff + 16);
        int characteristics = u16(coff + 18);
        isDll = (characteristics & 0x2000) != 0;
        long optional = coff + 20;
        int magic = u16(optional);
        if (magic == 0x10b) {
            bits = 32;
        } else if (magic == 0x20b) {
            bits = 64;
        } else {
            throw new Invalid(String.format("unknown optional header magic 0x%x", magic));
        }
        sizeOfHeaders = u32(optional + 60);
        long directories = optional + (bits == 64 ? 112 : 96);
        long directoryCount = u32(directories - 4);
        if (sectionCount > MAX_SECTIONS) throw new Invalid(sectionCount + " sections");
        long sectionTable = optional + optionalSize;
        sections = new long[sectionCount][];
        for (int i = 0; i < sectionCount; i++) {
            long s = sectionTable + 40L * i;
            sections[i] = new long[] {u32(s + 12), u32(s + 8), u32(s + 20), u32(s + 16)};
            // The loader maps each section's bytes from the file: a file cut short (a copy or a
            // download that stopped) fails there, whatever the headers still say.
            long end = sections[i][2] + sections[i][3];
            if (sections[i][3] != 0 && end > bytes.length) {
                throw new Invalid("the file is truncated: its section " + sectionName(s) + " ends at offset " + end
                                  + ", the file at " + bytes.length + " bytes");
            }
        }
        long[] exportDir = directory(directories, directoryCount, 0);
        long[] importDir = directory(directories, directoryCount, 1);
        long[] resourceDir = directory(directories, directoryCount, 2);
        long[] certificateTable = directory(directories, directoryCount, 4);

        Map<String, Integer> names = new LinkedHashMap<String, Integer>();
        TreeSet<Integer> ordinals = new TreeSet<Integer>();
        exportDirectoryOffset = exportDir[0] != 0 ? offset(exportDir[0]) : -1;
        if (exportDir[0] != 0) readExports(exportDirectoryOffset, names, ordinals);
        exportedNames = Collections.unmodifiableMap(names);
        exportedOrdinals = ordinals;
        imports = Collections.unmodifiableList(importDir[0] != 0 ? readImports(importDir[0]) : new ArrayList<Import>());
        fileVersion = resourceDir[0] != 0 ? readFileVersion(resourceDir[0]) : null;
        // A damaged table does not stop the Windows loader (only a signature policy reads it),
        // so it is reported, never taken for a damaged file.
        signed = certificateTable[0] != 0;
        byte[] found = null;
        String damage = null;
        if (signed) {
            try {
                found = readSignature(certificateTable[0], certificateTable[1]);
            } catch (Invalid e) {
                damage = e.getMessage().replace("not a valid PE file: ", "");
            }
        }
        signature = found;
        signatureDamage = damage;
    }

    // The certificate table: WIN_CERTIFICATE entries (length, revision, type, data), each
    // starting on an 8-byte boundary; the first PKCS#7 SignedData is the signature Windows checks.
    private byte[] readSignature(long offset, long size) throws Invalid {
        if (size < 8 || offset + size > bytes.length) {
            throw new Invalid("a certificate table of " + size + " bytes at offset " + offset + " in a file of "
                              + bytes.length);
        }
        long end = offset + size;
        long at = offset;
        for (int n = 0; at + 8 <= end; n++) {
            if (n == MAX_CERTIFICATE_ENTRIES) throw new Invalid("certificate table too large");
            long length = u32(at);
            int type = u16(at + 6);
            if (length < 8 || at + length > end) throw new Invalid("a certificate entry runs past its table");
            if (type == WIN_CERT_TYPE_PKCS_SIGNED_DATA) {
                return Arrays.copyOfRange(bytes, (int)at + 8, (int)(at + length));
            }
            at += (length + 7) & ~7L;
        }
        throw new Invalid("a certificate table without an Authenticode signature");
    }

    /** "x64 (64-bit)", "x86 (32-bit)" and so on: the architecture as a Windows user names it. */
    public String describe() { return machineName(machine) + " (" + bits + "-bit)"; }

    public static String machineName(int machine) {
        switch (machine) {
            case MACHINE_I386: return "x86";
            case MACHINE_AMD64: return "x64";
            case MACHINE_ARM64: return "ARM64";
            default: return String.format("machine 0x%04x", machine);
        }
    }

    /** The import entry for a DLL name, compared as Windows compares file names, or null. */
    public Import importOf(String dll) {
        for (Import i : imports) {
            if (i.dll.equalsIgnoreCase(dll)) return i;
        }
        return null;
    }

    private long[] directory(long directories, long count, int index) throws Invalid {
        if (index >= count) return new long[] {0, 0};
        return new long[] {u32(directories + 8L * index), u32(directories + 8L * index + 4)};
    }

    private void readExports(long dir, Map<String, Integer> names, TreeSet<Integer> ordinals) throws Invalid {
        long base = u32(dir + 16);
        long functionCount = u32(dir + 20);
        long nameCount = u32(dir + 24);
        if (functionCount > MAX_EXPORTS || nameCount > MAX_EXPORTS) throw new Invalid("export table too large");
        long functions = functionCount == 0 ? 0 : offset(u32(dir + 28));
        for (long i = 0; i < functionCount; i++) {
            if (u32(functions + 4 * i) != 0) ordinals.add((int)(base + i));
        }
        if (nameCount == 0) return;
        long nameTable = offset(u32(dir + 32));
        long ordinalTable = offset(u32(dir + 36));
        for (long i = 0; i < nameCount; i++) {
            int index = u16(ordinalTable + 2 * i);
            if (index >= functionCount) throw new Invalid("an export name points past the export table");
            names.put(text(offset(u32(nameTable + 4 * i))), (int)(base + index));
        }
    }

    private List<Import> readImports(long rva) throws Invalid {
        List<Import> result = new ArrayList<Import>();
        long descriptor = offset(rva);
        for (int n = 0;; n++, descriptor += 20) {
            if (n == MAX_IMPORTED_DLLS) throw new Invalid("import table too large");
            long lookup = u32(descriptor);
            long nameRva = u32(descriptor + 12);
            long addresses = u32(descriptor + 16);
            if (nameRva == 0 && addresses == 0) break;
            Import entry = new Import(text(offset(nameRva)));
            long thunk = offset(lookup != 0 ? lookup : addresses);
            int width = bits / 8;
            for (int i = 0;; i++, thunk += width) {
                if (i == MAX_IMPORTS_PER_DLL) throw new Invalid("import list of " + entry.dll + " too long");
                long value = width == 8 ? u64(thunk) : u32(thunk);
                if (value == 0) break;
                boolean byOrdinal = width == 8 ? value < 0 : (value & 0x80000000L) != 0;
                if (byOrdinal) {
                    entry.ordinals.add((int)(value & 0xffff));
                } else {
                    entry.names.add(text(offset((value & 0x7fffffffL) + 2)));
                }
            }
            result.add(entry);
        }
        return result;
    }

    // VERSIONINFO: resource type 16, its first name and first language; the fixed file info
    // follows the "VS_VERSION_INFO" key, found by its signature at a 32-bit boundary.
    private String readFileVersion(long rva) throws Invalid {
        long root = offset(rva);
        long typeDir = child(root, root, RT_VERSION);
        if (typeDir < 0) return null;
        long nameDir = child(root, typeDir, -1);
        if (nameDir < 0) return null;
        long leaf = child(root, nameDir, -1);
        if (leaf < 0) return null;
        long data = offset(u32(leaf));
        long size = Math.min(u32(leaf + 4), 512);
        for (long at = data; at + 52 <= data + size; at += 4) {
            if (u32(at) == FIXED_FILE_INFO_SIGNATURE) {
                long ms = u32(at + 8);
                long ls = u32(at + 12);
                return (ms >>> 16) + "." + (ms & 0xffff) + "." + (ls >>> 16) + "." + (ls & 0xffff);
            }
        }
        return null;
    }

    /** The entry of a resource directory with the given id (or the first entry, for -1). */
    private long child(long root, long dir, int id) throws Invalid {
        int count = u16(dir + 12) + u16(dir + 14);
        if (count > MAX_RESOURCE_ENTRIES) throw new Invalid("resource directory too large");
        for (int i = 0; i < count; i++) {
            long entry = dir + 16 + 8L * i;
            long name = u32(entry);
            if (id == -1 || name == id) {
                long target = u32(entry + 4);
                long at = root + (target & 0x7fffffffL);
                if (at >= bytes.length) throw new Invalid("a resource entry points past the end of the file");
                return at;
            }
        }
        return -1;
    }

    /** File offset of a relative virtual address. */
    private long offset(long rva) throws Invalid {
        for (long[] s : sections) {
            long size = Math.max(s[1], s[3]);
            if (rva >= s[0] && rva < s[0] + size) {
                long into = rva - s[0];
                if (into >= s[3]) throw new Invalid(String.format("address 0x%x has no bytes in the file", rva));
                return s[2] + into;
            }
        }
        if (rva < sizeOfHeaders && rva < bytes.length) return rva;
        throw new Invalid(String.format("address 0x%x lies in no section", rva));
    }

    private String text(long at) throws Invalid {
        StringBuilder s = new StringBuilder();
        for (long i = at;; i++) {
            if (i - at == MAX_NAME) throw new Invalid("a name runs on for more than " + MAX_NAME + " bytes");
            int c = u8(i);
            if (c == 0) return s.toString();
            s.append((char)c);
        }
    }

    private String sectionName(long header) throws Invalid {
        need(header, 8);
        int length = 0;
        while (length < 8 && bytes[(int)header + length] != 0) length++;
        return new String(bytes, (int)header, length, StandardCharsets.US_ASCII);
    }

    private void need(long at, int length) throws Invalid {
        if (at < 0 || at + length > bytes.length) {
            throw new Invalid("the file ends at " + bytes.length + " bytes, before offset " + (at + length));
        }
    }

    private int u8(long at) throws Invalid {
        need(at, 1);
        return bytes[(int)at] & 0xff;
    }

    private int u16(long at) throws Invalid {
        need(at, 2);
        return (bytes[(int)at] & 0xff) | (bytes[(int)at + 1] & 0xff) << 8;
    }

    private long u32(long at) throws Invalid {
        need(at, 4);
        return (long)u16(at) | (long)u16(at + 2) << 16;
    }

    private long u64(long at) throws Invalid { return u32(at) | u32(at + 4) << 32; }
}
