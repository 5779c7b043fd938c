package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.Set;
import org.junit.jupiter.api.function.Executable;

/** Exceptions as the provider sees them: the exact class and the exact message. */
final class Expect {
    static final String UNKNOWN = "Unknown error";
    /** Families whose file system stands; the others' facets still answer 0xFACE. */
    static final Set<String> FILE_SYSTEM_BUILT = Set.of("Vuvizoduv");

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

    /** java.io.IOException "Smart card error with code 0x..." for a code without its own row. */
    static void cardError(int code, Executable call) {
        fails(java.io.IOException.class,
              "Smart card error with code 0x" + Integer.toHexString(code), call);
    }

    /** getDirList on a blank card: the family's not-found error, or 0xFACE while unbuilt. */
    static void blankDirList(String family, Executable call) {
        if (FILE_SYSTEM_BUILT.contains(family)) {
            fails(java.io.FileNotFoundException.class, "File not found", call);
        } else {
            cardError(0xFACE, call);
        }
    }
}
