package com.example.consumer;

import java.io.BufferedReader;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.charset.StandardCharsets;

import kx.util.kxmedia.KXMediaNative;
import kx.util.load.KXNativeLoader;
import kx.util.windows.KXWindows;

/**
 * An application that depends on the artifact: what it sees of the classes, the DLLs and the
 * loader. It compiles for Java 8 too, so it asks for its module by reflection.
 */
public final class Consumer {
    private Consumer() {}

    public static void main(String[] args) throws Exception {
        System.out.println("module: " + moduleName(KXNativeLoader.class));
        int natives = 0;
        for (Class<?> c : new Class<?>[] {KXWindows.class, KXMediaNative.class}) {
            for (Method m : c.getDeclaredMethods()) natives += Modifier.isNative(m.getModifiers()) ? 1 : 0;
        }
        System.out.println("native methods: " + natives);
        try (InputStream list = KXNativeLoader.class.getResourceAsStream("/META-INF/native/natives.list")) {
            BufferedReader lines = new BufferedReader(new InputStreamReader(list, StandardCharsets.UTF_8));
            for (String line; (line = lines.readLine()) != null;) {
                if (!line.startsWith("#")) System.out.println("list: " + line);
            }
        }
        System.out.println("supported: " + KXNativeLoader.isSupported());
        try {
            System.out.println("loaded: " + KXNativeLoader.loadWindows());
        } catch (UnsatisfiedLinkError e) {
            System.out.println("not loaded: " + e.getMessage());
        }
    }

    /** The name of the class's module, null on the class path; "none" before Java 9. */
    private static String moduleName(Class<?> c) throws ReflectiveOperationException {
        Method getModule;
        try {
            getModule = Class.class.getMethod("getModule");
        } catch (NoSuchMethodException beforeJava9) {
            return "none";
        }
        Object module = getModule.invoke(c);
        return (String) module.getClass().getMethod("getName").invoke(module);
    }
}
