package apdutest.bridge;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import apdutest.walk.WalkFamilies;
import apdutest.walk.WalkFamily;
import java.util.Set;
import org.junit.jupiter.api.function.Executable;

/** Exceptions as the provider sees them: the exact class and the exact message. */
public final class Expect {
    public static final String UNKNOWN = "Unknown error";
    /**
     * Families whose file system stands but that do not walk the provider's way: a
     * first-generation Velt token in FIPS mode has no PIN change.
     */
    static final Set<String> FILE_SYSTEM_ONLY = Set.of("Velt16Fips");

    private Expect() {}

    public static <T extends Throwable> T fails(Class<T> type, String message, Executable call) {
        Throwable thrown = assertThrows(Throwable.class, call);
        assertEquals(type, thrown.getClass(), () -> "thrown: " + thrown);
        assertEquals(message, thrown.getMessage());
        return type.cast(thrown);
    }

    public static void fails(WalkFamily.Failure failure, Executable call) {
        fails(failure.type, failure.message, call);
    }

    /** The deliverable's exception of failures without a card error code. */
    public static void unknownError(Deliverable corvex, Executable call) {
        fails(corvex.unknownFailure, UNKNOWN, call);
    }

    /** "Unknown error" of libCorvexJ6CF's sources, as the bridge probe library raises it. */
    public static void unknownError(Executable call) {
        unknownError(Deliverable.CORVEX_J6CF, call);
    }

    /** createToken on a card where none of the probed applets answers. */
    public static void noApplet(Deliverable corvex, Executable call) {
        fails(corvex.noApplet, call);
    }

    /** An exchange whose Java side failed: the channel threw, or gave nothing. */
    public static void exchangeFailed(Deliverable corvex, Executable call) {
        cardError(corvex.exchangeFailure, call);
    }

    /** A failure that the card or the family's facet reported, whatever its code. */
    static void anyCardError(Executable call) {
        Throwable thrown = assertThrows(Throwable.class, call);
        assertEquals(java.io.IOException.class, thrown.getClass(), () -> "thrown: " + thrown);
        org.junit.jupiter.api.Assertions.assertTrue(
            thrown.getMessage().startsWith("Smart card error with code 0x"), thrown::getMessage);
    }

    /** java.io.IOException "Smart card error with code 0x..." for a code without its own row. */
    public static void cardError(int code, Executable call) {
        fails(java.io.IOException.class,
              "Smart card error with code 0x" + Integer.toHexString(code), call);
    }

    /**
     * getDirList on a blank card of the family: the family's not-found error when it walks
     * the provider's way (WalkFamilies) or its file system stands, 0xFACE while it is not built.
     */
    public static void blankDirList(String cardFamily, Executable call) {
        java.util.Optional<WalkFamily> family = WalkFamilies.forCard(cardFamily);
        if (family.isPresent()) {
            WalkFamily.Failure failure = family.get().blankDirListFailure();
            fails(failure.type, failure.message, call);
        } else if (FILE_SYSTEM_ONLY.contains(cardFamily)) {
            fails(java.io.FileNotFoundException.class, "File not found", call);
        } else {
            cardError(0xFACE, call);
        }
    }
}
