package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import org.junit.jupiter.api.function.Executable;

/** Exceptions as the provider sees them: the exact class and the exact message. */
final class Expect {
    static final String UNKNOWN = "Unknown error";

    private Expect() {}

    static <T extends Throwable> T fails(Class<T> type, String message, Executable call) {
        Throwable thrown = assertThrows(Throwable.class, call);
        assertEquals(type, thrown.getClass(), () -> "thrown: " + thrown);
        assertEquals(message, thrown.getMessage());
        return type.cast(thrown);
    }

    static void unknownError(Executable call) {
        fails(java.io.IOException.class, UNKNOWN, call);
    }

    /**
     * A call that needs the container folder on a blank card: "File not found" where the
     * family's file system is built, 0xFACE where it is not yet.
     */
    static void noContainerYet(Executable call) {
        Throwable thrown = assertThrows(Throwable.class, call);
        if (thrown instanceof java.io.FileNotFoundException) {
            assertEquals("File not found", thrown.getMessage());
        } else {
            assertEquals(java.io.IOException.class, thrown.getClass(), () -> "thrown: " + thrown);
            assertEquals("Smart card error with code 0xface", thrown.getMessage());
        }
    }

    /** A failure that the card or the family's facet reported, whatever its code. */
    static void anyCardError(Executable call) {
        Throwable thrown = assertThrows(Throwable.class, call);
        assertEquals(java.io.IOException.class, thrown.getClass(), () -> "thrown: " + thrown);
        org.junit.jupiter.api.Assertions.assertTrue(
            thrown.getMessage().startsWith("Smart card error with code 0x"), thrown::getMessage);
    }

    /** java.io.IOException "Smart card error with code 0x..." for a code without its own row. */
    static void cardError(int code, Executable call) {
        fails(java.io.IOException.class,
              "Smart card error with code 0x" + Integer.toHexString(code), call);
    }
}
