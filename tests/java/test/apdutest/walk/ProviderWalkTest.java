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
import java.util.stream.Stream;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/**
 * The provider's way through a token, end to end on each family's stateful simulated card
 * and through each of the two libraries: open and log in, create a key container and store
 * its seven files, read them back through a new token, change the PIN, empty and remove the
 * container, and block the PIN.
 */
class ProviderWalkTest {
    /** The seven container files and their initial sizes. */
    private static final int[] FILES = {0xF001, 0xF002, 0xF003, 0xF004, 0xF005, 0xF006, 0xF007};
    private static final int[] INITIAL_SIZES = {64, 80, 2048, 64, 80, 96, 8};
    /** F007 is stored with more data than its initial size. */
    private static final int LARGER_FILE = 6;
    private static final int LARGER_SIZE = 40;

    static Stream<Arguments> families() {
        return Deliverable.ALL.stream()
            .flatMap(corvex -> WalkFamilies.ALL.stream().map(f -> Arguments.of(corvex, f)));
    }

    private static byte[] data(int file, int size) {
        byte[] out = new byte[size];
        for (int i = 0; i < size; i++) {
            out[i] = (byte) (file * 7 + i * 13);
        }
        return out;
    }

    private static int sizeOf(int index) {
        return index == LARGER_FILE ? LARGER_SIZE : INITIAL_SIZES[index];
    }

    private static void run(WalkFamily family, WalkFamily.Step step, SimulatedCard card, long handle)
            throws Exception {
        for (WalkFamily.Check check : family.checks.getOrDefault(step, List.of())) {
            check.run(card, handle);
        }
    }

    private static List<String> listed(Deliverable corvex, SimulatedCard card, long handle)
            throws Exception {
        String list = corvex.getDirList(card, handle);
        return list.isEmpty() ? List.of() : Arrays.asList(list.split("\\\\"));
    }

    private static void wrongPin(Deliverable corvex, SimulatedCard card, long handle, String pin) {
        Expect.fails(UnrecoverableKeyException.class, "Wrong pin",
                     () -> corvex.Login(card, handle, pin.toCharArray()));
    }

    @ParameterizedTest(name = "{0} {1}")
    @MethodSource("families")
    void theProviderWalksTheToken(Deliverable corvex, WalkFamily family) throws Exception {
        org.junit.jupiter.api.Assumptions.assumeTrue(
            family.awaiting == null, () -> family + " awaits " + family.awaiting);
        try (SimulatedCard card = new SimulatedCard(family.cardFamily)) {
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
            corvex.destroyToken(card, first);

            // 3. A new token on the same card finds the container and every byte of it; a
            // file is never overwritten by more than it holds.
            final long second = corvex.createToken(card);
            corvex.Login(card, second, family.userPin.toCharArray());
            assertEquals(List.of(family.container), listed(corvex, card, second));
            corvex.openDir(card, second, family.container, false);
            for (int i = 0; i < FILES.length; i++) {
                assertEquals(sizeOf(i), corvex.getFileSize(card, second, FILES[i]), "size");
                byte[] back = new byte[sizeOf(i)];
                corvex.readFile(card, second, FILES[i], 0, back);
                assertArrayEquals(data(FILES[i], sizeOf(i)), back);
            }
            Expect.fails(FileNotFoundException.class, "Not enough storage space",
                         () -> corvex.storeFile(card, second, FILES[0],
                                                    new byte[INITIAL_SIZES[0] + 1], false));
            byte[] kept = new byte[INITIAL_SIZES[0]];
            corvex.readFile(card, second, FILES[0], 0, kept);
            assertArrayEquals(data(FILES[0], INITIAL_SIZES[0]), kept);
            run(family, WalkFamily.Step.REOPENED, card, second);

            // 4. PIN change: the old PIN is refused from then on, the new one accepted.
            corvex.changePin(card, second, family.userPin.toCharArray(),
                                 family.newPin.toCharArray());
            corvex.Logout(card, second);
            wrongPin(corvex, card, second, family.userPin);
            corvex.Login(card, second, family.newPin.toCharArray());
            run(family, WalkFamily.Step.PIN_CHANGED, card, second);

            // 5. Emptying and removing the container.
            corvex.openDir(card, second, family.container, false);
            if (family.nonEmptyRemoval != null) {
                WalkFamily.Failure refusal = family.nonEmptyRemoval;
                Expect.fails(refusal.type, refusal.message,
                             () -> corvex.closeDir(card, second, true));
                assertEquals(List.of(family.container), listed(corvex, card, second));
            }
            for (int file : FILES) {
                corvex.deleteFile(card, second, file);
            }
            corvex.closeDir(card, second, true);
            assertFalse(listed(corvex, card, second).contains(family.container));
            run(family, WalkFamily.Step.EMPTIED, card, second);

            // 6. Wrong PINs until the card blocks the PIN, which then refuses the right one too.
            int wrong = 0;
            while (true) {
                Throwable thrown = assertThrows(
                    UnrecoverableKeyException.class,
                    () -> corvex.Login(card, second, family.wrongPin.toCharArray()));
                if (thrown.getMessage().equals("Pin blocked")) {
                    break;
                }
                assertEquals("Wrong pin", thrown.getMessage());
                wrong++;
                assertTrue(wrong <= family.wrongTriesBound, "the PIN is never blocked");
            }
            assertTrue(wrong > 0, "blocked without a wrong PIN");
            Expect.fails(UnrecoverableKeyException.class, "Pin blocked",
                         () -> corvex.Login(card, second, family.newPin.toCharArray()));
            corvex.destroyToken(card, second);
        }
    }
}
