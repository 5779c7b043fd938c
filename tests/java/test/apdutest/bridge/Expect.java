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
     * A call that went past the bridge's lookups to the family's facets: whatever the card or
     * the facet made of it, the failure is a card error, never the bridge's own.
     */
    static void reachesTheFacets(Executable call) {
        java.io.IOException thrown = assertThrows(java.io.IOException.class, call);
        org.junit.jupiter.api.Assertions.assertNotEquals(UNKNOWN, thrown.getMessage());
    }

    /** java.io.IOException "Smart card error with code 0x..." for a code without its own row. */
    static void cardError(int code, Executable call) {
        fails(java.io.IOException.class,
              "Smart card error with code 0x" + Integer.toHexString(code), call);
    }
}
