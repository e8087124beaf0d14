package kx.util.load;

import java.io.InputStream;

/** One JVM that extracts the DLLs into the folder given and prints where KXWindows.dll landed. */
public final class ExtractOnce {
    private ExtractOnce() {}

    public static void main(String[] args) {
        String base = args[0];
        String osArch = args[1];
        Platform windows = new Platform() {
            @Override
            public String property(String name) {
                if (name.equals("os.name")) return "Windows 10";
                if (name.equals("os.arch")) return osArch;
                if (name.equals(KXNativeLoader.EXTRACT_DIR)) return base;
                return null;
            }

            @Override
            public String environment(String name) { return null; }

            @Override
            public InputStream resource(String name) { return SYSTEM.resource(name); }

            @Override
            public void load(String path) {}
        };
        System.out.println(new Loading(windows).windows().path());
    }
}
