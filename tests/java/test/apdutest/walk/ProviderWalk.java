package apdutest.walk;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import apdutest.bridge.Deliverable;
import apdutest.bridge.Expect;
import apdutest.cards.SimulatedCard;
import java.io.FileNotFoundException;
import java.security.UnrecoverableKeyException;
import java.util.Arrays;
import java.util.List;
import javax.smartcardio.Card;

/**
 * The provider's way through a token, end to end: open and log in, create a key container
 * and store its seven files, read them back through a new token, change the PIN, empty and
 * remove the container, and block the PIN, through either library. The same steps run on a
 * stand-in card of tests/cards and on a card in a PC/SC reader: a {@link CardSource} gives
 * the card of each token.
 */
public final class ProviderWalk {
    /** The seven container files and their initial sizes. */
    private static final int[] FILES = {0xF001, 0xF002, 0xF003, 0xF004, 0xF005, 0xF006, 0xF007};
    private static final int[] INITIAL_SIZES = {64, 80, 2048, 64, 80, 96, 8};
    /** F007 is stored with more data than its initial size. */
    private static final int LARGER_FILE = 6;
    private static final int LARGER_SIZE = 40;

    /**
     * The card for each token of the walk, as the provider would have it in hand: the
     * stand-in card itself, or a new connection to the card in a reader, whose state the
     * tokens share through the card alone.
     */
    @FunctionalInterface
    public interface CardSource {
        Card connect() throws Exception;
    }

    private ProviderWalk() {}

    /** The bytes the walk stores in a container file. */
    public static byte[] data(int file, int size) {
        byte[] out = new byte[size];
        for (int i = 0; i < size; i++) {
            out[i] = (byte) (file * 7 + i * 13);
        }
        return out;
    }

    private static int sizeOf(int index) {
        return index == LARGER_FILE ? LARGER_SIZE : INITIAL_SIZES[index];
    }

    /**
     * A family's own checks look into the stand-in card (its transcript, its state); on a
     * card in a reader they are left out.
     */
    private static void run(WalkFamily family, WalkFamily.Step step, Card card, long handle)
            throws Exception {
        if (!(card instanceof SimulatedCard)) {
            return;
        }
        for (WalkFamily.Check check : family.checks.getOrDefault(step, List.of())) {
            check.run((SimulatedCard) card, handle);
        }
    }

    public static List<String> listed(Deliverable corvex, Card card, long handle)
            throws Exception {
        String list = corvex.getDirList(card, handle);
        return list.isEmpty() ? List.of() : Arrays.asList(list.split("\\\\"));
    }

    private static void wrongPin(Deliverable corvex, Card card, long handle, String pin) {
        Expect.fails(UnrecoverableKeyException.class, "Wrong pin",
                     () -> corvex.Login(card, handle, pin.toCharArray()));
    }

    /** Steps 1 and 2: a token logged in on a blank card, its container stored and read back. */
    public static long openAndStore(Deliverable corvex, WalkFamily family, Card card)
            throws Exception {
        // 1. Open, serial number, login; a blank card has no container folder yet.
        final long first = corvex.createToken(card);
        assertNotEquals(0L, first);
        String serial = corvex.getTokenSerial(card, first);
        if (family.serial != null) {
            assertEquals(family.serial, serial);
        } else {
            assertFalse(serial.isEmpty());
        }
        corvex.Login(card, first, family.userPin.toCharArray());
        WalkFamily.Failure blank = family.blankDirList;
        Expect.fails(blank.type, blank.message, () -> corvex.getDirList(card, first));
        run(family, WalkFamily.Step.OPENED, card, first);

        // 2. The container and its seven files, each read back at once.
        corvex.openDir(card, first, family.container, true);
        for (int i = 0; i < FILES.length; i++) {
            byte[] stored = data(FILES[i], sizeOf(i));
            corvex.storeFile(card, first, FILES[i], stored, false);
            assertEquals(sizeOf(i), corvex.getFileSize(card, first, FILES[i]), "size");
            byte[] back = new byte[sizeOf(i)];
            corvex.readFile(card, first, FILES[i], 0, back);
            assertArrayEquals(stored, back);
        }
        corvex.closeDir(card, first, false);
        run(family, WalkFamily.Step.STORED, card, first);
        return first;
    }

    /** The whole walk on the family's card, each token on the card the source gives. */
    public static void walk(Deliverable corvex, WalkFamily family, CardSource source)
            throws Exception {
        Card card = source.connect();
        corvex.destroyToken(card, openAndStore(corvex, family, card));

        // 3. A new token on the same card finds the container and every byte of it; a
        // file is never overwritten by more than it holds.
        Card again = source.connect();
        final long second = corvex.createToken(again);
        corvex.Login(again, second, family.userPin.toCharArray());
        assertEquals(List.of(family.container), listed(corvex, again, second));
        corvex.openDir(again, second, family.container, false);
        for (int i = 0; i < FILES.length; i++) {
            assertEquals(sizeOf(i), corvex.getFileSize(again, second, FILES[i]), "size");
            byte[] back = new byte[sizeOf(i)];
            corvex.readFile(again, second, FILES[i], 0, back);
            assertArrayEquals(data(FILES[i], sizeOf(i)), back);
        }
        Expect.fails(FileNotFoundException.class, "Not enough storage space",
                     () -> corvex.storeFile(again, second, FILES[0],
                                                new byte[INITIAL_SIZES[0] + 1], false));
        byte[] kept = new byte[INITIAL_SIZES[0]];
        corvex.readFile(again, second, FILES[0], 0, kept);
        assertArrayEquals(data(FILES[0], INITIAL_SIZES[0]), kept);
        run(family, WalkFamily.Step.REOPENED, again, second);

        // 4. PIN change: the old PIN is refused from then on, the new one accepted.
        corvex.changePin(again, second, family.userPin.toCharArray(),
                             family.newPin.toCharArray());
        corvex.Logout(again, second);
        wrongPin(corvex, again, second, family.userPin);
        corvex.Login(again, second, family.newPin.toCharArray());
        run(family, WalkFamily.Step.PIN_CHANGED, again, second);

        // 5. Emptying and removing the container.
        corvex.openDir(again, second, family.container, false);
        if (family.nonEmptyRemoval != null) {
            WalkFamily.Failure refusal = family.nonEmptyRemoval;
            Expect.fails(refusal.type, refusal.message,
                         () -> corvex.closeDir(again, second, true));
            assertEquals(List.of(family.container), listed(corvex, again, second));
        }
        for (int file : FILES) {
            corvex.deleteFile(again, second, file);
        }
        corvex.closeDir(again, second, true);
        assertFalse(listed(corvex, again, second).contains(family.container));
        run(family, WalkFamily.Step.EMPTIED, again, second);

        // 6. Wrong PINs until the card blocks the PIN, which then refuses the right one too.
        int wrong = 0;
        while (true) {
            Throwable thrown = assertThrows(
                UnrecoverableKeyException.class,
                () -> corvex.Login(again, second, family.wrongPin.toCharArray()));
            if (thrown.getMessage().equals("Pin blocked")) {
                break;
            }
            assertEquals("Wrong pin", thrown.getMessage());
            wrong++;
            assertTrue(wrong <= family.wrongTriesBound, "the PIN is never blocked");
        }
        assertTrue(wrong > 0, "blocked without a wrong PIN");
        Expect.fails(UnrecoverableKeyException.class, "Pin blocked",
                     () -> corvex.Login(again, second, family.newPin.toCharArray()));
        corvex.destroyToken(again, second);
    }
}
