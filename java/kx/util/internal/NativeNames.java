package kx.util.internal;

import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.Comparator;
import java.util.HashMap;
import java.util.List;
import java.util.Map;

/**
 * The symbols a JVM looks up in a library for the native methods of a class, computed from
 * the class itself: the JNI short name, the long name with the mangled parameter signature,
 * and on 32-bit Windows each of them with the stdcall decoration ("_" before, "@" and the
 * argument bytes after), which the JVM tries before the plain names.
 */
public final class NativeNames {
    /** One native method and the names that bind it, the preferred one first. */
    public static final class Entry {
        public final String method;  // "name(int, String)", for the report
        public final String javaName;
        public final List<String> symbols;

        Entry(String method, String javaName, List<String> symbols) {
            this.method = method;
            this.javaName = javaName;
            this.symbols = Collections.unmodifiableList(symbols);
        }

        /** The name a library should export for this method. */
        public String expected() { return symbols.get(0); }
    }

    private NativeNames() {}

    /** Every native method declared by the class, in a stable order, for a JVM of the given bitness. */
    public static List<Entry> of(Class<?> type, int jvmBits) {
        List<Method> natives = new ArrayList<Method>();
        Map<String, Integer> overloads = new HashMap<String, Integer>();
        for (Method m : type.getDeclaredMethods()) {
            if (!Modifier.isNative(m.getModifiers())) continue;
            natives.add(m);
            Integer n = overloads.get(m.getName());
            overloads.put(m.getName(), n == null ? 1 : n + 1);
        }
        Collections.sort(natives, new Comparator<Method>() {
            @Override
            public int compare(Method a, Method b) { return describe(a).compareTo(describe(b)); }
        });
        List<Entry> result = new ArrayList<Entry>();
        for (Method m : natives) {
            String shortName = "Java_" + mangle(type.getName().replace('.', '/')) + "_" + mangle(m.getName());
            StringBuilder signature = new StringBuilder();
            for (Class<?> p : m.getParameterTypes()) signature.append(descriptor(p));
            String longName = shortName + "__" + mangle(signature.toString());
            List<String> symbols = new ArrayList<String>();
            // An overloaded method must be exported under its long name: the short one would
            // bind every overload to the same function.
            boolean overloaded = overloads.get(m.getName()) > 1;
            List<String> plain = overloaded ? Arrays.asList(longName, shortName) : Arrays.asList(shortName, longName);
            if (jvmBits == 32) {
                int bytes = argumentBytes(m);
                for (String name : plain) symbols.add("_" + name + "@" + bytes);
            }
            symbols.addAll(plain);
            result.add(new Entry(describe(m), m.getName(), symbols));
        }
        return result;
    }

    /** Bytes of arguments on a 32-bit stack: JNIEnv*, the class or object, 8 per long or double, 4 per other. */
    static int argumentBytes(Method m) {
        int bytes = 8;
        for (Class<?> p : m.getParameterTypes()) bytes += p == long.class || p == double.class ? 8 : 4;
        return bytes;
    }

    /** JNI's escape of a name or descriptor: "/" to "_", "_" "_1", ";" "_2", "[" "_3", others "_0xxxx". */
    static String mangle(String name) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < name.length(); i++) {
            char c = name.charAt(i);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                out.append(c);
            } else if (c == '/') {
                out.append('_');
            } else if (c == '_') {
                out.append("_1");
            } else if (c == ';') {
                out.append("_2");
            } else if (c == '[') {
                out.append("_3");
            } else {
                out.append(String.format("_0%04x", (int)c));
            }
        }
        return out.toString();
    }

    static String descriptor(Class<?> type) {
        if (type.isArray()) return type.getName().replace('.', '/');
        if (type == int.class) return "I";
        if (type == long.class) return "J";
        if (type == boolean.class) return "Z";
        if (type == byte.class) return "B";
        if (type == char.class) return "C";
        if (type == short.class) return "S";
        if (type == float.class) return "F";
        if (type == double.class) return "D";
        if (type == void.class) return "V";
        return "L" + type.getName().replace('.', '/') + ";";
    }

    private static String describe(Method m) {
        StringBuilder s = new StringBuilder(m.getName()).append('(');
        Class<?>[] parameters = m.getParameterTypes();
        for (int i = 0; i < parameters.length; i++) {
            if (i > 0) s.append(", ");
            s.append(parameters[i].getSimpleName());
        }
        return s.append(')').toString();
    }
}
