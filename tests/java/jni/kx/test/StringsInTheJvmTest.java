package kx.test;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.Test;

// The Linux build's code page stands in for Windows-1252.
class StringsInTheJvmTest {
    @Test
    void eachCharBecomesItsCodePageByteOrAQuestionMark() {
        assertEquals("00", StringsProbe.ansiBytes(""));
        assertEquals("41e9803f00", StringsProbe.ansiBytes("A\u00e9\u20ac\u0141"));
        assertEquals("41004200", StringsProbe.ansiBytes("A\u0000B"));
    }

    @Test
    void eachByteBecomesTheCodePageChar() {
        assertEquals("", StringsProbe.fromAnsiBytes(""));
        assertEquals("\u20ac\u00e9\u00ff\u2019", StringsProbe.fromAnsiBytes("80e9ff92"));
    }

    @Test
    void roundTripsLoseOnlyWhatTheCodePageLacks() {
        assertEquals("caf\u00e9", StringsProbe.roundTrip("caf\u00e9"));
        assertEquals("l\u2019\u00e9t\u00e9 \u20ac", StringsProbe.roundTrip("l\u2019\u00e9t\u00e9 \u20ac"));
        assertEquals("??", StringsProbe.roundTrip("\u2215\uff41"), "no look-alike");
        assertEquals("A", StringsProbe.roundTrip("A\u0000B"), "U+0000 ends the 8-bit text");
    }

    @Test
    void windows1252MessageBytesArriveAsTheirChars() {
        // Windows-1252 bytes that would also read as valid UTF-8 sequences: "Ã©" and "é©©".
        Exception e = assertThrows(Exception.class, () -> StringsProbe.raise("636ce9e820c3a9e9a9a9"));
        assertEquals(Exception.class, e.getClass());
        assertEquals("cl\u00e9\u00e8 \u00c3\u00a9\u00e9\u00a9\u00a9", e.getMessage());
    }

    @Test
    void nullStringRaisesNullPointerExceptionNamingTheParameter() {
        NullPointerException e = assertThrows(NullPointerException.class, () -> StringsProbe.roundTrip(null));
        assertEquals("value is null", e.getMessage());
    }
}
